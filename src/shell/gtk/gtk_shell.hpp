#pragma once
// The shell on Linux: GTK 3 windows with one WebKit web view each, on X11.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "shell/bridge.hpp"
#include "shell/shell.hpp"

namespace sorivane {

// What the shell needs of the application before it starts.
struct GtkShellContext {
  // Names the per-user application-data folder.
  std::string identifier;
  std::string version;
  // Built, and shown when visible, before setup runs.
  std::vector<WindowSpec> windows;
  // Sent with every response of the application origin, with the script hashes of the path added.
  std::string content_security_policy;
  // The plain bytes of the asset at an exact path ("/index.html"), or nothing.
  std::function<std::optional<std::string>(std::string_view path)> asset;
  std::function<std::vector<std::string>(std::string_view path)> script_hashes;
  ShellPermissionCheck allows;
  // Every window's icon, square, straight-alpha RGBA rows top to bottom; empty for none.
  std::vector<std::uint8_t> window_icon_rgba;
  std::uint32_t window_icon_side = 0;
  // Lets WebKitWebDriver drive the windows (a test build only): every web view is created under
  // automation, and a new automation session is handed the first configured window.
  bool automation_allowed = false;
};

// Builds the application and runs its event loop on this thread, which becomes the UI thread. The text of
// the failure when the application cannot be built; otherwise, once the loop has ended, the exit code to
// end the process with: the one given to Shell::exit, or 101 after a failed setup (whose message has been
// written to the standard error stream).
Result<int> run_gtk_shell(GtkShellContext context, ShellHandlers handlers);

}  // namespace sorivane
