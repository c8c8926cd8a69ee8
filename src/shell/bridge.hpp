#pragma once
// The shell's side of the page bridge, the same for every backend: it answers the shell's own commands
// (event listen and unlisten, the version query) within the permissions of the calling window, hands every
// other call to the program's router, and keeps the event listeners of each page.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "shell/command_call.hpp"
#include "shell/shell.hpp"

namespace sorivane {

enum class ShellOperation { app_version, event_listen, event_unlisten };

// Whether the window with this label may use the shell operation.
using ShellPermissionCheck = std::function<bool(ShellOperation, std::string_view window_label)>;

inline constexpr std::string_view kShellCommandPrefix = "shell:";

struct BridgeConfig {
  std::string version;
  ShellPermissionCheck allows;
};

// One event on its way to one listener of one page.
struct PageDelivery {
  std::string window_label;
  std::uint64_t listener_id = 0;
  std::uint64_t handler = 0;  // the page's callback id
};

class Bridge {
 public:
  using Router = std::function<bool(Shell&, CommandCall&)>;

  Bridge(BridgeConfig config, Router router);

  // Answers the call, now or (through the router) later; exactly once either way.
  void handle(Shell& shell, CommandCall call);

  // The listeners that an event sent to every page reaches, in the order they were registered.
  std::vector<PageDelivery> deliveries(std::string_view event) const;

  // The page of the window was replaced or the window is gone: its listeners go with it.
  void forget_page(std::string_view window_label);

 private:
  struct Listener {
    std::string window_label;
    std::string event;
    std::uint64_t id;
    std::uint64_t handler;
  };

  void dispatch(Shell& shell, CommandCall& call);
  Result<std::string> run_shell_command(const CommandCall& call);
  Result<std::string> listen(const CommandCall& call);
  Result<std::string> unlisten(const CommandCall& call);

  BridgeConfig config_;
  Router router_;
  mutable std::mutex mutex_;
  std::vector<Listener> listeners_;
  std::uint64_t next_listener_id_ = 1;
};

}  // namespace sorivane
