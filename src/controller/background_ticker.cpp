#include "controller/background_ticker.hpp"

#include "controller/controller.hpp"

namespace sorivane {
namespace {

// Runs whatever the hotkey state: a capture must end even while shortcuts are being used.
void end_expired_capture(Controller& controller, ShortcutMachinery& shortcuts) {
  const auto expired = shortcuts.end_expired_capture();
  if (!expired) return;
  auto snapshot = controller.snapshot();
  if (!snapshot) return;
  Reregistration outcome =
      shortcuts.register_after_capture(*expired, snapshot->settings.shortcuts_enabled, snapshot->settings.bindings);
  // The newer capture's own end records the outcome of its registration.
  if (outcome.superseded) return;
  controller.set_shortcuts_error(std::move(outcome.failure));
}

}  // namespace

void ticker_cycle(Controller& controller, ShortcutMachinery& shortcuts, PoisonMutex& hardware_lock) {
  end_expired_capture(controller, shortcuts);
  // Hotkeys come first; a busy or poisoned lock skips this cycle's tick without a word.
  if (shortcuts.is_busy()) return;
  auto held = hardware_lock.try_lock();
  if (!held) return;
  if (auto ticked = controller.automation_tick(); !ticked) controller.push_notice(std::move(ticked.error()));
}

void background_ticker(Controller& controller, ShortcutMachinery& shortcuts, PoisonMutex& hardware_lock, Clock& clock) {
  for (;;) {
    clock.sleep_for(kTickerPeriod);
    try {
      ticker_cycle(controller, shortcuts, hardware_lock);
    } catch (...) {
      // The thread must not end the process; the guard has poisoned the lock if the tick was running.
    }
  }
}

}  // namespace sorivane
