#include "shell/gtk/x11_desktop.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
// Xlib's macros would shadow the project's names.
#undef Status
#undef None

#include <atomic>
#include <mutex>

namespace sorivane {
namespace {

constexpr ::Window kNoWindow = 0L;
constexpr Atom kNoAtom = 0L;
// Deeper nesting than any window manager builds; ends a walk through a tree that changes underneath.
constexpr int kMaxDepth = 64;

std::atomic<Display*> own_display{nullptr};
XErrorHandler previous_handler = nullptr;

// Errors on this connection (a window gone between two requests) fail the one request; others go to
// whoever handled them before.
int on_x_error(Display* display, XErrorEvent* error) {
  if (display == own_display.load()) return 0;
  return previous_handler ? previous_handler(display, error) : 0;
}

// Opened at first use and kept for the process; null when no X server answers.
Display* connection(std::unique_lock<std::mutex>& lock) {
  static std::mutex mutex;
  static bool opened = false;
  lock = std::unique_lock(mutex);
  if (!opened) {
    opened = true;
    if (Display* display = XOpenDisplay(nullptr)) {
      own_display = display;
      previous_handler = XSetErrorHandler(on_x_error);
    }
  }
  return own_display.load();
}

::Window active_window(Display* display) {
  const Atom property = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* data = nullptr;
  const int read = XGetWindowProperty(display, DefaultRootWindow(display), property, 0, 1, False, XA_WINDOW, &type,
                                      &format, &count, &remaining, &data);
  ::Window window = kNoWindow;
  // Format 32 items arrive as longs.
  if (read == Success && data && type == XA_WINDOW && format == 32 && count == 1)
    window = static_cast<::Window>(*reinterpret_cast<unsigned long*>(data));
  if (data) XFree(data);
  return window;
}

// Where the keyboard goes; the root window when nothing holds it (None) or it follows the pointer.
::Window input_focus(Display* display) {
  ::Window focus = kNoWindow;
  int revert_to = 0;
  XGetInputFocus(display, &focus, &revert_to);
  if (focus == kNoWindow || focus == PointerRoot) return DefaultRootWindow(display);
  return focus;
}

bool is_client(Display* display, ::Window window) {
  const Atom wm_state = XInternAtom(display, "WM_STATE", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* data = nullptr;
  const int read = XGetWindowProperty(display, window, wm_state, 0, 0, False, AnyPropertyType, &type, &format, &count,
                                      &remaining, &data);
  if (data) XFree(data);
  return read == Success && type != kNoAtom;
}

// The application's top-level window holding the given one: the nearest that the window manager marked as
// a client (WM_STATE), else, without a window manager, the child of the root.
::Window top_level_of(Display* display, ::Window window) {
  ::Window current = window;
  for (int depth = 0; depth < kMaxDepth; ++depth) {
    if (is_client(display, current)) return current;
    ::Window root = kNoWindow, parent = kNoWindow;
    ::Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, current, &root, &parent, &children, &count)) break;
    if (children) XFree(children);
    if (parent == kNoWindow || parent == root) break;
    current = parent;
  }
  return current;
}

}  // namespace

Result<PhysPoint> x11_cursor_position() {
  std::unique_lock<std::mutex> lock;
  Display* display = connection(lock);
  if (!display) return fail("cannot open the X11 display");
  ::Window root = kNoWindow, child = kNoWindow;
  int root_x = 0, root_y = 0, window_x = 0, window_y = 0;
  unsigned int buttons = 0;
  if (!XQueryPointer(display, DefaultRootWindow(display), &root, &child, &root_x, &root_y, &window_x, &window_y,
                     &buttons))
    return fail("the pointer is on another screen");
  return PhysPoint{root_x, root_y};
}

std::optional<ForegroundWindow> x11_foreground_window() {
  std::unique_lock<std::mutex> lock;
  Display* display = connection(lock);
  if (!display) return std::nullopt;
  ::Window window = active_window(display);
  // No active window is what a click on the desktop leaves under some window managers: the panel has lost
  // the keyboard unless the input focus is still in it.
  if (window == kNoWindow) window = input_focus(display);
  return ForegroundWindow{window, top_level_of(display, window)};
}

}  // namespace sorivane
