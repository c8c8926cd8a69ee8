/*
 * Reads the pointer position from the X server and looks up the monitor containing it. Each
 * reading asks the server anew under a mutex, so threads sharing the probe take turns on its one
 * connection. Without a connection, or when the pointer query fails, the reading is empty.
 */
#include "shell/gtk/x11_cursor_probe.hpp"

#include <mutex>

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#undef Status

namespace sorivane {
namespace {

class X11CursorProbe final : public CursorProbe {
 public:
  explicit X11CursorProbe(Display* display) : display_(display) {}

  CursorReading read_cursor() override {
    std::lock_guard lock(mutex_);
    if (display_ == nullptr) return {};
    ::Window root = DefaultRootWindow(display_);
    ::Window root_return = 0;
    ::Window child = 0;
    int x = 0;
    int y = 0;
    int window_x = 0;
    int window_y = 0;
    unsigned mask = 0;
    // False means the pointer is on another screen, not the one this root belongs to.
    if (!XQueryPointer(display_, root, &root_return, &child, &x, &y, &window_x, &window_y, &mask)) return {};
    CursorReading reading{PhysPoint{x, y}, std::nullopt};
    int count = 0;
    XRRMonitorInfo* monitors = XRRGetMonitors(display_, root, True, &count);
    for (int i = 0; i < count; ++i) {
      const XRRMonitorInfo& m = monitors[i];
      // Right and bottom edges are exclusive: a 1920-wide monitor at 0 ends at x 1919. Counting
      // from 1 keeps 0 from standing for a monitor.
      if (x >= m.x && y >= m.y && x < m.x + m.width && y < m.y + m.height) {
        // The monitor's place in the server's list stands for its handle.
        reading.monitor = static_cast<std::uintptr_t>(i) + 1;
        break;
      }
    }
    if (monitors) XRRFreeMonitors(monitors);
    return reading;
  }

 private:
  std::mutex mutex_;
  Display* display_;
};

}  // namespace

std::shared_ptr<CursorProbe> open_x11_cursor_probe() { return std::make_shared<X11CursorProbe>(XOpenDisplay(nullptr)); }

}  // namespace sorivane
