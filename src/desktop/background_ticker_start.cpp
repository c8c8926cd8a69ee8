#include "desktop/background_ticker_start.hpp"

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "controller/hardware_control_lock.hpp"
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

void start_background_ticker(Shell& shell, std::shared_ptr<Controller> controller) {
  static auto* shortcuts = new IdleShortcutMachinery();  // never destroyed: the thread outlives every scope
  try {
    std::thread([&shell, controller = std::move(controller)] {
      background_ticker(*controller, *shortcuts, hardware_control_lock(), shell.clock());
    }).detach();
  } catch (const std::system_error& error) {
    spawn_failed(error);
  }
}

}  // namespace sorivane
