#include "desktop/background_ticker_start.hpp"

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "controller/hardware_control_lock.hpp"
#include "desktop/shortcuts/shortcut_registration.hpp"
#include "shell/shell.hpp"

namespace sorivane {
namespace {

constexpr int kFatalExitCode = 101;

[[noreturn]] void spawn_failed(const std::system_error& error) {
  std::fprintf(stderr, "failed to spawn thread: %s\n", error.what());
  std::fflush(stderr);
  std::_Exit(kFatalExitCode);
}

}  // namespace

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
  try {
    std::thread([&shell, controller = std::move(controller)] {
      ShellShortcutMachinery shortcuts(shell);
      background_ticker(*controller, shortcuts, hardware_control_lock(), shell.clock());
    }).detach();
  } catch (const std::system_error& error) {
    spawn_failed(error);
  }
}

}  // namespace sorivane
