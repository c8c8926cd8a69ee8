#pragma once
// The pointer and the focus as the X server sees them, over a connection of its own, so any thread may ask
// without waiting for the UI thread.
#include <optional>

#include "base/result.hpp"
#include "shell/shell.hpp"

namespace sorivane {

// Root-window coordinates, which are physical pixels.
Result<PhysPoint> x11_cursor_position();
// The window manager's active window, or where the input focus is when it names none (the root window when
// nothing holds it), with the top-level window holding it; nothing only without an X server.
std::optional<ForegroundWindow> x11_foreground_window();

}  // namespace sorivane
