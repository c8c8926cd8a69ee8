#pragma once
// The pointer and the focus as the X server sees them, over a connection of its own, so any thread may ask
// without waiting for the UI thread.
#include <optional>

#include "base/result.hpp"
#include "shell/shell.hpp"

namespace sorivane {

// Root-window coordinates, which are physical pixels.
Result<PhysPoint> x11_cursor_position();
// The window manager's active window and its ancestor just below the root; nothing when it names none.
std::optional<ForegroundWindow> x11_foreground_window();

}  // namespace sorivane
