#pragma once
// The program's way out. Detached threads may still run, so no destructor of the process may follow: the
// standard error stream is flushed and the process ends at once.
#include <string>

namespace sorivane {

[[noreturn]] void end_process(int code);

// When the start cannot go on: the message on the standard error stream, then the fatal exit code.
[[noreturn]] void stop_fatally(const std::string& message);

}  // namespace sorivane
