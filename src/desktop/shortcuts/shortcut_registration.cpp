/*
 * Registers the bindings with the shortcut service as a whole set and pauses them while a page
 * records a new combination. A registration validates, ends any held repeat, releases every
 * shortcut and then registers each binding. A capture releases them the same way and sets a
 * numbered deadline; it ends through capture_shortcuts or through register_after_capture, which
 * gives way to a newer capture. The service's events go on to Hotkeys, with each press checked
 * against the current settings.
 */
#include "desktop/shortcuts/shortcut_registration.hpp"

#include <mutex>

#include "base/message.hpp"
#include "controller/controller.hpp"
#include "desktop/shortcuts/hotkeys.hpp"

namespace sorivane {
namespace {

// What every registration says when the shortcut service could not start.
constexpr const char* kNoServiceText = "無法使用全域快捷鍵服務";

// Held for a whole registration, and by a capture's start from its unregister to its deadline, so calls
// from the UI thread, the async threads and the ticker never interleave; the service never waits for the
// UI thread, so holding it there cannot deadlock.
std::mutex& registration_mutex() {
  static auto* mutex = new std::mutex();  // never destroyed: detached threads may register
  return *mutex;
}

// Used both to register and to recognise a press, so the two compare equal for the same binding.
Shortcut shortcut_of(const ParsedBinding& binding) { return Shortcut{binding.modifiers, binding.key, binding.id}; }

Status unregister_every_shortcut(Shell& shell) {
  auto service = shell.state().get<ShortcutService>();
  if (!service) return fail(kNoServiceText);
  return service->unregister_all();
}

// Reads the settings anew at each press. A failed lookup here only means no hold-repeat; the press
// itself is still handed on.
bool repeatable_press(Shell& shell, const Shortcut& shortcut) {
  auto controller = shell.state().get<Controller>();
  if (!controller) return false;
  auto snapshot = controller->snapshot();
  if (!snapshot || !snapshot->settings.shortcuts_enabled) return false;
  auto parsed = validate_bindings(snapshot->settings.bindings);
  if (!parsed) return false;
  for (const ParsedBinding& binding : *parsed)
    if (shortcut_of(binding) == shortcut)
      return binding.action == BindingAction::increase || binding.action == BindingAction::decrease;
  return false;
}

// The body of register_shortcuts, with the registration lock held.
Status register_while_locked(Shell& shell, bool enabled, const Bindings& bindings) {
  // Validation and the service lookup come before any change, so a failure in either leaves the
  // old shortcuts registered.
  auto parsed = validate_bindings(bindings);
  if (!parsed) return fail(std::move(parsed.error()));
  auto service = shell.state().get<ShortcutService>();
  if (!service) return fail(kNoServiceText);
  disarm_repeat(shell);
  if (auto released = service->unregister_all(); !released) return released;
  if (!enabled) return {};
  for (const ParsedBinding& binding : *parsed) {
    // With three bindings and the second one taken, the first is released again and the third is
    // never tried. The text comes from the refused registration, whatever the clean-up returns.
    if (auto registered = service->register_shortcut(shortcut_of(binding)); !registered) {
      (void)service->unregister_all();
      return fail(format_message(kShortcutTakenTemplate, registered.error()));
    }
  }
  return {};
}

std::optional<std::string> failure_of(const Status& outcome) {
  return outcome ? std::nullopt : std::optional<std::string>(outcome.error());
}

}  // namespace

Status ShortcutCapture::set_deadline(Clock::TimePoint deadline) {
  auto held = mutex_.lock();
  if (!held) return fail(held.error());
  deadline_ = deadline;
  // Raised together with the deadline under one lock; clear leaves the number alone, so it still
  // names the last capture begun.
  ++latest_;
  return {};
}

Status ShortcutCapture::clear() {
  auto held = mutex_.lock();
  if (!held) return fail(held.error());
  deadline_.reset();
  return {};
}

std::optional<CaptureNumber> ShortcutCapture::end_if_expired(Clock::TimePoint now) {
  auto held = mutex_.lock();
  // A deadline equal to `now` counts as reached. Clearing it below lets only one call report the
  // expiry.
  if (!held || !deadline_ || now < *deadline_) return std::nullopt;
  deadline_.reset();
  return latest_;
}

bool ShortcutCapture::began_since(CaptureNumber capture) {
  auto held = mutex_.lock();
  // If capture 4 expired and another has begun, the latest number is 5 and 4 no longer matches.
  return !held || latest_ != capture;
}

std::optional<Clock::TimePoint> ShortcutCapture::deadline() {
  auto held = mutex_.lock();
  if (!held) return std::nullopt;
  return deadline_;
}

Status register_shortcuts(Shell& shell, bool enabled, const Bindings& bindings) {
  std::lock_guard whole_call(registration_mutex());
  // The mutex is not recursive, so code already holding it calls the body directly, as
  // register_after_capture does.
  return register_while_locked(shell, enabled, bindings);
}

Reregistration register_after_capture(Shell& shell, CaptureNumber expired, bool enabled, const Bindings& bindings) {
  auto capture = shell.state().get<ShortcutCapture>();
  // A capture's start unregisters and takes its number within this lock, so it either comes after this
  // registration or is seen here.
  std::lock_guard whole_call(registration_mutex());
  if (capture && capture->began_since(expired)) return Reregistration{.superseded = true, .failure = std::nullopt};
  return Reregistration{.failure = failure_of(register_while_locked(shell, enabled, bindings))};
}

void record_shortcuts_outcome(Controller& controller, const Status& outcome) {
  controller.set_shortcuts_error(failure_of(outcome));
}

Status capture_shortcuts(Shell& shell, Controller& controller, bool suspended) {
  auto capture = shell.state().get<ShortcutCapture>();
  if (!capture) return fail("state not managed for command capture_shortcuts: ShortcutCapture is not registered");
  if (suspended) {
    disarm_repeat(shell);
    std::lock_guard whole_call(registration_mutex());
    // A failure here returns before the deadline is set, so no capture is numbered.
    if (auto released = unregister_every_shortcut(shell); !released) return released;
    return capture->set_deadline(shell.clock().now() + kCaptureLength);
  }
  auto snapshot = controller.snapshot();
  if (!snapshot) return fail(std::move(snapshot.error()));
  const Status outcome = register_shortcuts(shell, snapshot->settings.shortcuts_enabled, snapshot->settings.bindings);
  // The outcome is recorded and the capture cleared even when registering failed; if clearing
  // fails too, the caller sees that failure instead.
  record_shortcuts_outcome(controller, outcome);
  if (auto cleared = capture->clear(); !cleared) return cleared;
  return outcome;
}

bool shortcuts_busy(Shell& shell) {
  auto hotkeys = shell.state().get<Hotkeys>();
  return hotkeys && hotkeys->is_busy();
}

void shortcut_event_handler(Shell& shell, const Shortcut& shortcut, ShortcutState state) {
  auto hotkeys = shell.state().get<Hotkeys>();
  if (!hotkeys) return;
  if (state == ShortcutState::released) {
    hotkeys->on_hotkey_released(shortcut);
    return;
  }
  hotkeys->on_hotkey_pressed(shortcut, repeatable_press(shell, shortcut));
}

}  // namespace sorivane
