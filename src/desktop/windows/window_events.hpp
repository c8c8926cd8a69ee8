#pragma once
// What the program does with the shell's window events: a window that gains the focus refreshes every page
// with the control state, the quick panel losing it starts its focus check, and a close request on the
// settings window or the quick panel hides it instead.
#include "shell/shell.hpp"

namespace sorivane {

void handle_window_event(Shell& shell, Window& window, WindowEvent& event);

}  // namespace sorivane
