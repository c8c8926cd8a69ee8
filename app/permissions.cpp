/*
 * Decides from a fixed table whether a window may use a shell operation. Each row pairs an
 * operation with label patterns, and one matching pattern is enough. An operation without a row is
 * refused to every window.
 */
#include "app/permissions.hpp"

#include <array>
#include <span>

#include "base/window_labels.hpp"

namespace sorivane {
namespace {

constexpr std::array<std::string_view, 4> kEventWindows{kOsdWindowLabel, kIdentifyLabelPattern, kMainWindowLabel,
                                                        kQuickPanelLabel};
constexpr std::array<std::string_view, 1> kVersionWindows{kMainWindowLabel};

struct Grant {
  ShellOperationKind operation;
  // A view into the pattern arrays above, whose static storage keeps it valid.
  std::span<const std::string_view> patterns;
};

const std::array<Grant, 3> kGrants{{
    {ShellOperationKind::app_version, kVersionWindows},
    {ShellOperationKind::event_listen, kEventWindows},
    {ShellOperationKind::event_unlisten, kEventWindows},
}};

}  // namespace

bool label_matches(std::string_view pattern, std::string_view label) {
  // Classic backtracking glob: remember the last star and how much of the label it has taken.
  std::size_t p = 0, l = 0, star = std::string_view::npos, star_label = 0;
  while (l < label.size()) {
    // Tested before the literal comparison, so a star in the pattern is a wildcard even where the
    // label itself has a star.
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_label = l;
    } else if (p < pattern.size() && pattern[p] == label[l]) {
      ++p;
      ++l;
    } else if (star != std::string_view::npos) {
      // On a mismatch the last star takes one more character and matching resumes after it. With
      // "a*c" and "abcc" the star first takes "b", then "bc", and the final "c" matches.
      p = star + 1;
      l = ++star_label;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Any pattern text left besides trailing stars means the label was too short.
  return p == pattern.size();
}

bool shell_operation_granted(ShellOperationKind operation, std::string_view window_label) {
  for (const auto& grant : kGrants) {
    if (grant.operation != operation) continue;
    for (const auto pattern : grant.patterns)
      if (label_matches(pattern, window_label)) return true;
  }
  return false;
}

}  // namespace sorivane
