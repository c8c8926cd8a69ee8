#pragma once
// The application context in plain types, as the shell is handed it.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "shell/bridge.hpp"

namespace sorivane {

struct MainWindowParts {
  std::string label;
  std::string page;
  std::string title;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
};

struct ApplicationParts {
  std::string identifier;
  std::string version;
  std::string security_policy;
  MainWindowParts main_window;
  std::function<std::optional<std::string>(std::string_view path)> asset;
  std::function<std::vector<std::string>(std::string_view path)> script_hashes;
  ShellPermissionCheck allows;
};

// Builds the application context on a thread with an 8 MiB stack, from the compiled-in assets, and keeps
// it for the rest of the process. The failure text when the thread cannot start or the build fails.
Result<ApplicationParts> build_application_parts();

}  // namespace sorivane
