#include "desktop/fatal_stop.hpp"

#include <cstdio>
#include <cstdlib>

#include "shell/shell.hpp"

namespace sorivane {

void stop_fatally(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  std::_Exit(kFatalExitCode);
}

}  // namespace sorivane
