#pragma once
// Which of the shell's own script operations each window may use. The application's named commands are
// not subject to these grants: every page may call every one of them.
#include <string_view>

namespace sorivane {

// The shell operations a page can ask for. Only the first three are ever granted.
enum class ShellOperationKind {
  app_version,
  event_listen,
  event_unlisten,
  event_emit,
  window,
  webview,
  menu,
  tray,
  path,
  image,
  resource,
  global_shortcut,
};

// True when the window label is granted the operation.
bool shell_operation_granted(ShellOperationKind operation, std::string_view window_label);

// Glob match on a whole label: "*" stands for any run of characters, every other character for itself.
bool label_matches(std::string_view pattern, std::string_view label);

}  // namespace sorivane
