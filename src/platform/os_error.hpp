#pragma once
// The operating system's error text: "{system message} (os error {code})".
#include <cstdint>
#include <string>
#include <string_view>

namespace sorivane {

struct OsError {
  std::int32_t code = 0;
  std::string text() const;
};

// The message the system gives for the code, without the " (os error N)" suffix.
std::string os_error_message(std::int32_t code);

// "{message} (os error {code as signed 32-bit})".
std::string os_error_text(std::int32_t code);

// The same form around a message obtained elsewhere, such as from the monitor layer.
std::string os_error_text(std::string_view message, std::int32_t code);

}  // namespace sorivane
