#pragma once
// Setup's start of the background ticker on a thread of its own.
#include <functional>
#include <memory>

#include "controller/background_ticker.hpp"
#include "controller/controller.hpp"
#include "shell/shell.hpp"

namespace sorivane {

// The shortcut machinery as the ticker sees it while the program registers no shortcuts: nothing is ever
// busy and no capture is ever armed.
class IdleShortcutMachinery final : public ShortcutMachinery {
 public:
  bool is_busy() override { return false; }
  bool end_expired_capture() override { return false; }
  std::optional<std::string> register_shortcuts(bool, const Bindings&) override { return std::nullopt; }
};

using TickerStart = std::function<void(Shell&, std::shared_ptr<Controller>)>;

// A detached thread that sleeps on the shell's clock and holds the process-wide hardware-control lock for
// each tick. A thread the system refuses stops the program with "failed to spawn thread".
void start_background_ticker(Shell& shell, std::shared_ptr<Controller> controller);

}  // namespace sorivane
