/*
 * Builds error texts by looking up the system message and wrapping it, so code 5 ends in "(os
 * error 5)".
 */
#include "platform/os_error.hpp"

#include "base/message.hpp"

namespace sorivane {

std::string OsError::text() const { return os_error_text(code); }

std::string os_error_text(std::int32_t code) { return os_error_text(os_error_message(code), code); }

std::string os_error_text(std::string_view message, std::int32_t code) {
  return format_message("{} (os error {})", message, code);
}

}  // namespace sorivane
