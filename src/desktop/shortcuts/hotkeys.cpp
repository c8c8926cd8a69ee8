/*
 * Carries shortcut presses from the event callback to a worker thread that runs them on the
 * controller, and repeats a held one. A press sets or clears the repeat entry and puts an action
 * in the channel. The timer thread sends one repeat when the entry's deadline passes; the worker
 * takes everything queued as one batch, runs it under the hardware lock and only then re-arms the
 * entry. A slow batch therefore slows the repeating instead of filling the channel. Generation
 * numbers tie each repeat to the press that armed it.
 */
#include "desktop/shortcuts/hotkeys.hpp"

#include <exception>
#include <limits>

#include "controller/controller.hpp"
#include "controller/hardware_control_lock.hpp"
#include "desktop/pages/page_contract.hpp"
#include "desktop/shortcuts/held_keys.hpp"
#include "desktop/thread_start.hpp"
#include "shell/shell.hpp"

namespace sorivane {
namespace {

std::optional<ScreenPoint> screen_point(const std::optional<PhysPoint>& point) {
  if (!point) return std::nullopt;
  return ScreenPoint{point->x, point->y};
}

}  // namespace

// Marks the repeat state poisoned when its holder unwinds, like the project's other poisonable locks.
class Hotkeys::RepeatLock {
 public:
  explicit RepeatLock(Hotkeys& owner)
      : owner_(owner), lock_(owner.repeat_mutex_), exceptions_(std::uncaught_exceptions()) {}
  ~RepeatLock() {
    // Comparing with the count at construction means that only an exception thrown while this lock
    // is held poisons the state, not one already unwinding when it was taken. The mutex member is
    // released after this body, so the flag is written under it.
    if (std::uncaught_exceptions() > exceptions_) owner_.repeat_poisoned_ = true;
  }
  RepeatLock(const RepeatLock&) = delete;
  RepeatLock& operator=(const RepeatLock&) = delete;

  std::unique_lock<std::mutex>& lock() { return lock_; }
  bool poisoned() const { return owner_.repeat_poisoned_; }
  std::optional<RepeatEntry>& armed() { return owner_.armed_; }

 private:
  Hotkeys& owner_;
  std::unique_lock<std::mutex> lock_;
  int exceptions_;
};

// One second back lies outside the 600 ms busy window, so a new object does not report itself
// busy.
Hotkeys::Hotkeys(HotkeyDevices devices)
    : devices_(devices), last_activity_(devices.clock.now() - std::chrono::seconds(1)) {}

Hotkeys::~Hotkeys() { stop(); }

void Hotkeys::on_hotkey_pressed(const Shortcut& shortcut, bool repeatable) {
  {
    RepeatLock lock(*this);
    if (lock.poisoned()) {
      lock.lock().unlock();
      repeat_signal_.notify_one();
      return;
    }
    // Wraps from the largest value to 1, so no press is numbered 0.
    generation_ = generation_ == std::numeric_limits<std::uint64_t>::max() ? 1 : generation_ + 1;
    if (repeatable)
      lock.armed() = RepeatEntry{devices_.clock.now() + kFirstRepeatDelay, generation_, shortcut, false};
    else
      lock.armed().reset();
  }
  repeat_signal_.notify_one();
  publish_hotkey_action(shortcut, std::nullopt);
}

void Hotkeys::on_hotkey_released(const Shortcut& shortcut) {
  // A release reported while the keys still read as down changes nothing; the timer or
  // repeat_still_valid clears the entry once they read as up.
  if (shortcut_still_down(shortcut, devices_.keys)) return;
  {
    RepeatLock lock(*this);
    if (!lock.poisoned() && lock.armed() && lock.armed()->shortcut == shortcut) lock.armed().reset();
  }
  repeat_signal_.notify_one();
}

void Hotkeys::disarm_repeat() {
  {
    RepeatLock lock(*this);
    if (!lock.poisoned()) lock.armed().reset();
  }
  repeat_signal_.notify_one();
}

bool Hotkeys::is_busy() {
  {
    RepeatLock lock(*this);
    if (!lock.poisoned() && lock.armed()) return true;
  }
  if (pending_.load() != 0) return true;
  auto activity = activity_mutex_.lock();
  if (!activity) return false;
  return devices_.clock.now() - last_activity_ < kBusyWindow;
}

void Hotkeys::publish_hotkey_action(const Shortcut& shortcut, std::optional<std::uint64_t> repeat_generation) {
  if (auto activity = activity_mutex_.lock()) last_activity_ = devices_.clock.now();
  // Counted before sending: the worker may take the action at once, and subtracting first would
  // wrap the unsigned count below zero.
  pending_.fetch_add(1);
  HotkeyAction action{shortcut, repeat_generation, std::nullopt, std::nullopt};
  if (devices_.cursor) {
    const CursorReading reading = devices_.cursor->read_cursor();
    action.cursor = reading.point;
    if (reading.point) action.cursor_monitor = reading.monitor;
  }
  if (!send(std::move(action))) pending_.fetch_sub(1);
}

bool Hotkeys::repeat_still_valid(const Shortcut& shortcut, std::uint64_t generation) {
  bool disarmed = false;
  {
    RepeatLock lock(*this);
    if (lock.poisoned()) return false;
    auto& armed = lock.armed();
    // The generation catches a second press of the same shortcut: with 6 armed, a queued repeat
    // from press 5 is refused and leaves the entry alone.
    if (!armed || armed->shortcut != shortcut || armed->generation != generation) return false;
    if (shortcut_still_down(shortcut, devices_.keys)) return true;
    armed.reset();
    disarmed = true;
  }
  if (disarmed) repeat_signal_.notify_one();
  return false;
}

void Hotkeys::rearm_repeats(const std::vector<std::uint64_t>& generations) {
  for (const std::uint64_t generation : generations) {
    {
      RepeatLock lock(*this);
      auto& armed = lock.armed();
      // A newer press keeps its own deadline. The 120 ms run from here, so a batch finished 400 ms
      // after the press makes the next repeat due at 520 ms.
      if (!lock.poisoned() && armed && armed->generation == generation) {
        armed->fired = false;
        armed->deadline = devices_.clock.now() + kRepeatRearmDelay;
      }
    }
    repeat_signal_.notify_one();
  }
}

void Hotkeys::hotkey_repeat_timer() {
  for (;;) {
    std::optional<RepeatOrigin> repeat;
    {
      RepeatLock lock(*this);
      for (;;) {
        // Every wake-up starts the checks again, because the entry may have been cleared, replaced
        // or re-armed meanwhile. The break is reached only with an unfired, due entry and the lock
        // held, so the entry exists below.
        if (lock.poisoned() || stopping_) return;
        auto& armed = lock.armed();
        if (!armed || armed->fired) {
          repeat_signal_.wait(lock.lock());
          continue;
        }
        if (devices_.clock.now() < armed->deadline) {
          devices_.clock.wait_until(lock.lock(), repeat_signal_, armed->deadline);
          continue;
        }
        break;
      }
      auto& armed = lock.armed();
      if (shortcut_still_down(armed->shortcut, devices_.keys)) {
        // Keeps the timer waiting until the worker re-arms the entry or a new press replaces it,
        // so one arming has at most one repeat in the channel.
        armed->fired = true;
        repeat = RepeatOrigin{armed->shortcut, armed->generation};
      } else {
        armed.reset();
      }
    }
    // Never sent while the repeat state is held.
    if (repeat) publish_hotkey_action(repeat->shortcut, repeat->generation);
  }
}

std::optional<RepeatEntry> Hotkeys::armed_repeat() {
  RepeatLock lock(*this);
  return lock.armed();
}

void Hotkeys::set_press_counter(std::uint64_t generation) {
  RepeatLock lock(*this);
  generation_ = generation;
}

bool Hotkeys::send(HotkeyAction action) {
  {
    std::lock_guard lock(channel_mutex_);
    if (closed_) return false;
    channel_.push_back(std::move(action));
  }
  channel_signal_.notify_one();
  return true;
}

std::optional<HotkeyAction> Hotkeys::receive() {
  std::unique_lock lock(channel_mutex_);
  channel_signal_.wait(lock, [&] { return closed_ || !channel_.empty(); });
  // Closing does not discard what is queued: the worker still gets it, and nothing is returned
  // only when closed and empty.
  if (channel_.empty()) return std::nullopt;
  HotkeyAction action = std::move(channel_.front());
  channel_.pop_front();
  return action;
}

std::vector<HotkeyAction> Hotkeys::drain_after(HotkeyAction first) {
  std::vector<HotkeyAction> batch{std::move(first)};
  std::lock_guard lock(channel_mutex_);
  for (; !channel_.empty(); channel_.pop_front()) batch.push_back(std::move(channel_.front()));
  return batch;
}

std::optional<std::string> Hotkeys::run_batch(Controller& controller, const std::vector<HotkeyAction>& batch) {
  auto snapshot = controller.snapshot();
  if (!snapshot) return snapshot.error();
  const Settings& settings = snapshot->settings;
  if (!settings.shortcuts_enabled) return std::nullopt;
  auto parsed = validate_bindings(settings.bindings);
  if (!parsed) return parsed.error();
  for (const HotkeyStep& step : match_hotkey_actions(batch, *parsed, settings.bindings.target)) {
    // Checked right before each step, since the key may have been released while the batch waited
    // or earlier steps ran; a stale repeat skips only its own step.
    if (step.repeat && !repeat_still_valid(step.repeat->shortcut, step.repeat->generation)) continue;
    if (auto done = controller.run_hotkey_action(step.action, step.count, screen_point(step.cursor)); !done)
      return done.error();
  }
  return std::nullopt;
}

bool Hotkeys::run_next_batch(Shell& shell, Controller& controller, PoisonMutex& hardware_lock) {
  // Waiting comes before the hardware lock, so an idle worker does not keep others from it.
  auto first = receive();
  if (!first) return false;
  auto held = hardware_lock.lock();
  // Drained only now, so what arrived while the monitors were busy joins this batch.
  const std::vector<HotkeyAction> batch = drain_after(std::move(*first));
  const std::vector<std::uint64_t> generations = collect_repeat_generations(batch);
  pending_.fetch_sub(batch.size());
  if (!held) {
    disarm_repeat();
    controller.push_notice(kHardwareLockLostText);
    rearm_repeats(generations);
    return true;
  }
  if (auto error = run_batch(controller, batch)) {
    // Cleared first, so the re-arm below finds no entry of these generations and a held key does
    // not repeat the failure.
    disarm_repeat();
    controller.push_notice(std::move(*error));
  }
  rearm_repeats(generations);
  if (auto snapshot = controller.snapshot())
    (void)shell.emit_all(kControlUpdatedEvent, serialize_control_snapshot(*snapshot));
  return true;
}

void Hotkeys::start_threads(Shell& shell, std::shared_ptr<Controller> controller, PoisonMutex& hardware_lock) {
  threads_.emplace_back([this] {
    try {
      hotkey_repeat_timer();
    } catch (...) {  // nothing may escape a thread; the timer simply ends
    }
  });
  // The shell and the hardware lock are captured by reference and must outlive this thread; the
  // shared pointer keeps the controller alive.
  threads_.emplace_back([this, &shell, controller = std::move(controller), &hardware_lock] {
    for (;;) {
      try {
        if (!run_next_batch(shell, *controller, hardware_lock)) return;
      } catch (...) {  // a batch that throws leaves the hardware lock poisoned; the next batch reports it
      }
    }
  });
}

void Hotkeys::stop() {
  {
    // Each flag is set under the mutex its waiter checks it with, so the wake-up cannot fall
    // between that check and the wait.
    std::lock_guard lock(channel_mutex_);
    closed_ = true;
  }
  channel_signal_.notify_all();
  {
    std::lock_guard lock(repeat_mutex_);
    stopping_ = true;
  }
  repeat_signal_.notify_all();
  for (std::thread& thread : threads_)
    if (thread.joinable() && thread.get_id() != std::this_thread::get_id()) thread.join();
  threads_.clear();
}

void start_hotkeys(Shell& shell, std::shared_ptr<Controller> controller) {
  auto* keys = shell.state().get<KeyStateSource>().get();
  auto cursor = shell.state().get<CursorProbe>();
  auto hotkeys = std::make_shared<Hotkeys>(
      HotkeyDevices{shell.clock(), keys ? *keys : system_key_state(), cursor ? cursor.get() : nullptr});
  shell.state().manage(hotkeys);
  shell.state().manage<HoldRepeat>(hotkeys);  // the colour restore stops a held repeat first
  start_or_stop([&] { hotkeys->start_threads(shell, std::move(controller), hardware_control_lock()); });
}

void disarm_repeat(Shell& shell) {
  if (auto hotkeys = shell.state().get<Hotkeys>()) hotkeys->disarm_repeat();
}

}  // namespace sorivane
