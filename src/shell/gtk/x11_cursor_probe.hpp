#pragma once
// The pointer and the monitor under it on X11, read on a display connection of the probe's own.
#include <memory>

#include "shell/cursor.hpp"

namespace sorivane {

// Without an X server every reading is empty.
std::shared_ptr<CursorProbe> open_x11_cursor_probe();

}  // namespace sorivane
