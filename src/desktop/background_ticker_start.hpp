#pragma once
// Setup's start of the background ticker on a thread of its own.
#include <memory>

#include "controller/background_ticker.hpp"
#include "controller/controller.hpp"
#include "shell/shell.hpp"

namespace sorivane {

// The shortcut machinery as the ticker reaches it: what setup registered in the shell's state.
class ShellShortcutMachinery final : public ShortcutMachinery {
 public:
  explicit ShellShortcutMachinery(Shell& shell) : shell_(shell) {}
  bool is_busy() override;
  std::optional<CaptureNumber> end_expired_capture() override;
  Reregistration register_after_capture(CaptureNumber expired, bool enabled, const Bindings& bindings) override;

 private:
  Shell& shell_;
};

// A detached thread that sleeps on the shell's clock and holds the process-wide hardware-control lock for
// each tick. A thread the system refuses stops the program with "failed to spawn thread".
void start_background_ticker(Shell& shell, std::shared_ptr<Controller> controller);

}  // namespace sorivane
