#pragma once
// The monitor layer's error texts on Linux: what went wrong and with which device, in the program's language.
// Like GetLastError on Windows, the device of a failure is kept for the thread that saw it, until its text is
// asked for right after the failed call.
#include <string>

namespace sorivane {

void note_device_failure(int code, std::string device);

std::string device_error_message(int code);

// The X server, named by the display the program was started on.
std::string x_server_name();

// Code of a screen layout that kept changing while it was read.
inline constexpr int kLayoutChanging = 115;  // EINPROGRESS

}  // namespace sorivane
