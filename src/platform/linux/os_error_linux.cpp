#include <cstring>

#include "platform/os_error.hpp"

namespace sorivane {

std::string os_error_message(std::int32_t code) {
  char buffer[256];
  // GNU strerror_r returns the text, which may or may not live in the buffer.
  return strerror_r(code, buffer, sizeof buffer);
}

}  // namespace sorivane
