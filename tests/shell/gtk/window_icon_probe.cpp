/*
 * Reads the start of an icon property over an X connection of its own, and gives back an empty
 * vector when the display cannot be opened or the property is absent.
 */
#include "window_icon_probe.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdk.h>

namespace sorivane {

std::vector<unsigned long> window_icon_header(std::uintptr_t window) {
  // What the shell's own connection has set must reach the server before another connection reads it.
  gdk_display_flush(gdk_display_get_default());
  Display* display = XOpenDisplay(nullptr);
  if (!display) return {};
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> header;
  const Atom icon = XInternAtom(display, "_NET_WM_ICON", False);
  if (XGetWindowProperty(display, window, icon, 0, 2, False, XA_CARDINAL, &type, &format, &count, &remaining, &data) ==
          Success &&
      data && format == 32) {
    // Xlib hands out format 32 items as longs, eight bytes each on 64-bit Linux, so they cannot be
    // read as 32-bit integers.
    const auto* values = reinterpret_cast<const unsigned long*>(data);
    header.assign(values, values + count);
  }
  if (data) XFree(data);
  XCloseDisplay(display);
  return header;
}

}  // namespace sorivane
