#pragma once
// One web-view window of the shell, found by its label. Every request may come from any thread: the shell
// carries it out on its UI thread, in the order the caller made them, and answers when it is done.
#include <cstdint>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "shell/geometry.hpp"

namespace sorivane {

enum class Theme { none, light, dark };

// How a window is built. The defaults are the shell's own; run-time windows switch off what they must.
struct WindowSpec {
  std::string label;
  std::string page;  // path and query on the application origin, e.g. "index.html?quick=1"
  std::string title;
  LogicalSize inner_size{800, 600};
  std::optional<LogicalSize> min_inner_size;
  bool visible = true;
  bool focused = true;  // takes the focus when first shown
  bool focusable = true;
  bool resizable = true;
  bool decorations = true;
  bool always_on_top = false;
  bool skip_taskbar = false;
};

class Window {
 public:
  virtual ~Window() = default;

  virtual const std::string& label() const = 0;

  virtual Status show() = 0;
  virtual Status hide() = 0;
  virtual Status minimize() = 0;
  virtual Status unminimize() = 0;
  virtual Status set_focus() = 0;
  // Removes the window at once; not a close request, so no handler can hold it back.
  virtual Status destroy() = 0;

  virtual Result<bool> is_visible() = 0;
  virtual Status set_size(LogicalSize inner) = 0;
  // Frame included, read back after the last resize.
  virtual Result<PhysSize> outer_size() = 0;
  // Top-left corner of the frame.
  virtual Status set_position(PhysPoint position) = 0;
  virtual Status set_theme(Theme theme) = 0;
  virtual Status set_ignore_cursor_events(bool ignore) = 0;
  // The windowing system's id of the top-level window (an X11 window id, an HWND).
  virtual Result<std::uintptr_t> native_handle() = 0;
};

// What a window reports to the program's window-event handlers.
class WindowEvent {
 public:
  enum class Kind { focus_changed, close_requested };

  static WindowEvent focus(bool gained) { return WindowEvent(Kind::focus_changed, gained); }
  static WindowEvent close_request() { return WindowEvent(Kind::close_requested, false); }

  Kind kind() const { return kind_; }
  // For focus_changed: true when the window gained the focus.
  bool focused() const { return focused_; }

  // For close_requested: the window stays.
  void prevent_close() { close_prevented_ = true; }
  bool close_prevented() const { return close_prevented_; }

 private:
  WindowEvent(Kind kind, bool focused) : kind_(kind), focused_(focused) {}
  Kind kind_;
  bool focused_;
  bool close_prevented_ = false;
};

}  // namespace sorivane
