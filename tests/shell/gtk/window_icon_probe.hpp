#pragma once
// Reads a window's icon property from the X server; kept apart because the X11 headers' macros clash with
// the program's names.
#include <cstdint>
#include <vector>

namespace sorivane {

// The first two numbers of the window's _NET_WM_ICON (the width and height of its first image), or nothing.
std::vector<unsigned long> window_icon_header(std::uintptr_t window);

}  // namespace sorivane
