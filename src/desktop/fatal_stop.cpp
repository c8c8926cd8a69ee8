/*
 * Prints the failure as one line, then leaves through _Exit, which skips atexit handlers as well
 * as destructors.
 */
#include "desktop/fatal_stop.hpp"

#include <cstdio>
#include <cstdlib>

#include "shell/shell.hpp"

namespace sorivane {

void end_process(int code) {
  std::fflush(stderr);
  std::_Exit(code);
}

void stop_fatally(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  end_process(kFatalExitCode);
}

}  // namespace sorivane
