#pragma once
// Who the application is: the names the shell, the package and the data folder use.
#include <optional>
#include <string_view>

namespace sorivane {

inline constexpr std::string_view kProductName = "Sorivane";
inline constexpr std::string_view kVersionText = "0.1.0";
inline constexpr std::string_view kIdentifier = "com.sorivane.desktop";
inline constexpr std::string_view kPackageInternalName = "sorivane";

struct SemanticVersion {
  unsigned major = 0;
  unsigned minor = 0;
  unsigned patch = 0;
  friend bool operator==(const SemanticVersion&, const SemanticVersion&) = default;
};

// "MAJOR.MINOR.PATCH" in plain decimal digits, without leading zeros; nothing for any other text.
std::optional<SemanticVersion> parse_semantic_version(std::string_view text);

struct PackageInfo {
  std::string_view name;
  SemanticVersion version;
  std::string_view authors;
  std::string_view description;
  std::string_view internal_name;
};

PackageInfo package_info();

}  // namespace sorivane
