/*
 * Reads the decimal number at the end of a device name; without the marker the whole name is
 * tried, so "7" gives 7.
 */
#include "monitors/display_number.hpp"

#include <charconv>

namespace sorivane {

std::uint32_t display_number(std::string_view device_name) {
  constexpr std::string_view kMarker = "DISPLAY";
  constexpr std::uint32_t kNoNumber = 1;
  std::string_view digits = device_name;
  if (const auto at = device_name.rfind(kMarker); at != std::string_view::npos) {
    digits = device_name.substr(at + kMarker.size());
  }
  if (digits.starts_with('+')) digits.remove_prefix(1);
  // from_chars alone would accept a leading "-"; only digits may remain.
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return kNoNumber;
  std::uint32_t number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  // A number too large for 32 bits, such as 4294967296, ends here with an out-of-range error and
  // yields 1.
  if (error != std::errc{} || end != digits.data() + digits.size()) return kNoNumber;
  return number;
}

}  // namespace sorivane
