#pragma once
// The program's one way out when its start cannot go on: the message on the standard error stream, then
// the end of the process with the fatal exit code. Detached threads may still run, so no destructor of the
// process may follow.
#include <string>

namespace sorivane {

[[noreturn]] void stop_fatally(const std::string& message);

}  // namespace sorivane
