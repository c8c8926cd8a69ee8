/*
 * Caps the wanted percent at 100, then either gives it to each member or works out one shift for
 * the whole group, so that the differences between members are kept.
 */
#include "controller/sync_levels.hpp"

#include <algorithm>

namespace sorivane {
namespace {

std::vector<std::uint32_t> shifted_levels(const std::vector<std::uint32_t>& levels, std::size_t reference,
                                          std::uint32_t target) {
  // The levels must not be empty, as both iterators are dereferenced below.
  const auto [lowest, highest] = std::minmax_element(levels.begin(), levels.end());
  // Signed: a member above the target moves down.
  const std::int64_t wanted = std::int64_t{target} - std::int64_t{levels[reference]};
  // With levels 30 and 80 and the first moved to 60, the wanted shift is 30, but 80 leaves room
  // for 20, so the result is 50 and 100.
  const std::int64_t delta = std::clamp<std::int64_t>(wanted, -std::int64_t{*lowest}, 100 - std::int64_t{*highest});
  std::vector<std::uint32_t> out;
  out.reserve(levels.size());
  for (const std::uint32_t level : levels) out.push_back(static_cast<std::uint32_t>(std::int64_t{level} + delta));
  return out;
}

}  // namespace

std::vector<std::uint32_t> sync_targets(const std::vector<std::uint32_t>& levels, std::size_t reference,
                                        std::uint32_t percent, SyncMode mode) {
  const std::uint32_t target = std::min<std::uint32_t>(percent, 100);
  if (mode == SyncMode::absolute) return std::vector<std::uint32_t>(levels.size(), target);
  return shifted_levels(levels, reference, target);
}

}  // namespace sorivane
