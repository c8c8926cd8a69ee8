/*
 * Parses the version text and supplies the package facts. parse_semantic_version cuts the text at
 * its first two dots, and read_version_number must accept each of the three pieces.
 */
#include "app/identity.hpp"

#include <charconv>

namespace sorivane {
namespace {

// One dot-separated number: digits only, no leading zero unless it is "0".
std::optional<unsigned> read_version_number(std::string_view text) {
  // from_chars would read "01" as 1, so leading zeros are refused beforehand.
  if (text.empty() || (text.size() > 1 && text.front() == '0')) return std::nullopt;
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Refuses numbers too large for unsigned as well as characters left after the digits.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<SemanticVersion> parse_semantic_version(std::string_view text) {
  unsigned parts[3] = {};
  for (int index = 0; index < 3; ++index) {
    const auto dot = index < 2 ? text.find('.') : std::string_view::npos;
    if (index < 2 && dot == std::string_view::npos) return std::nullopt;
    const auto number = read_version_number(text.substr(0, dot));
    if (!number) return std::nullopt;
    parts[index] = *number;
    text = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
  }
  return SemanticVersion{parts[0], parts[1], parts[2]};
}

PackageInfo package_info() {
  // The parse result is dereferenced unchecked, so kVersionText must stay a valid version.
  return PackageInfo{
      .name = kProductName,
      .version = *parse_semantic_version(kVersionText),
      .authors = "",
      .description = "",
      .internal_name = kPackageInternalName,
  };
}

}  // namespace sorivane
