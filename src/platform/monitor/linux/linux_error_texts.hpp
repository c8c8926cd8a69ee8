#pragma once
// The monitor layer's error texts on Linux: what went wrong and with which device, in the program's language.
// Like GetLastError on Windows, the device of a failure is kept for the thread that saw it, until its text is
// asked for right after the failed call.
#include <cerrno>
#include <string>

namespace sorivane {

void note_device_failure(int code, std::string device);
// A failure of reading a monitor's EDID over the device, which is told as that: it says nothing of DDC/CI.
void note_edid_read_failure(int code, std::string device);

std::string device_error_message(int code);

// Code of a monitor whose EDID another one shows too, so that which adapter is its own cannot be told.
inline constexpr int kIdentityShared = ENOTUNIQ;
// Code of a read that gave bytes which are no EDID base block.
inline constexpr int kBrokenEdid = EBADMSG;

// The X server, named by the display the program was started on.
std::string x_server_name();

}  // namespace sorivane
