/*
 * Connects the ticker loop to the running shell. A detached thread builds the shortcut adapter on
 * its own stack and hands it to the loop with the controller, the lock and the clock. The adapter
 * holds no state beyond the shell reference, so the current capture is looked up again on each
 * call.
 */
#include "desktop/background_ticker_start.hpp"

#include "controller/hardware_control_lock.hpp"
#include "desktop/shortcuts/shortcut_registration.hpp"
#include "desktop/thread_start.hpp"
#include "shell/shell.hpp"

namespace sorivane {

bool ShellShortcutMachinery::is_busy() { return shortcuts_busy(shell_); }

std::optional<CaptureNumber> ShellShortcutMachinery::end_expired_capture() {
  auto capture = shell_.state().get<ShortcutCapture>();
  if (!capture) return std::nullopt;
  return capture->end_if_expired(shell_.clock().now());
}

Reregistration ShellShortcutMachinery::register_after_capture(CaptureNumber expired, bool enabled,
                                                              const Bindings& bindings) {
  return sorivane::register_after_capture(shell_, expired, enabled, bindings);
}

void start_background_ticker(Shell& shell, std::shared_ptr<Controller> controller) {
  // The shell is captured by reference and must outlive the detached thread; the shared pointer
  // keeps the controller alive for it.
  spawn_detached_or_stop([&shell, controller = std::move(controller)] {
    ShellShortcutMachinery shortcuts(shell);
    background_ticker(*controller, shortcuts, hardware_control_lock(), shell.clock());
  });
}

}  // namespace sorivane
