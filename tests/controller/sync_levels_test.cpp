/*
 * Runs sync_targets over a table of levels. In relative mode, the distance from the reference
 * level to the requested percent shifts every level, cut short where one would leave 0 to 100; in
 * absolute mode, all take the percent, capped at 100.
 */
#include "controller/sync_levels.hpp"

#include <gtest/gtest.h>

namespace sorivane {
namespace {

struct SyncCase {
  std::vector<std::uint32_t> levels;
  // An index into `levels`; for {20, 50} with reference 0 and percent 30, both move by +10.
  std::size_t reference;
  std::uint32_t percent;
  SyncMode mode;
  std::vector<std::uint32_t> expected;
};

TEST(SyncTargets, KeepDifferencesWithinBoundsOrTakeOneLevel) {
  const std::vector<SyncCase> cases = {
      {{20, 50, 90}, 1, 80, SyncMode::relative, {30, 60, 100}},  // +30 stops at +10
      {{20, 50}, 1, 0, SyncMode::relative, {0, 30}},             // -50 stops at -20
      {{20, 50}, 0, 30, SyncMode::relative, {30, 60}},
      {{70, 10}, 0, 40, SyncMode::relative, {60, 0}},  // moving down stops where the lowest reaches 0
      {{40}, 0, 150, SyncMode::relative, {100}},
      {{0, 100}, 0, 60, SyncMode::relative, {0, 100}},  // no room either way
      {{20, 50, 90}, 2, 150, SyncMode::absolute, {100, 100, 100}},
      {{20, 50}, 0, 35, SyncMode::absolute, {35, 35}},
  };
  for (const SyncCase& c : cases) {
    EXPECT_EQ(sync_targets(c.levels, c.reference, c.percent, c.mode), c.expected)
        << "reference " << c.reference << ", percent " << c.percent;
  }
}

}  // namespace
}  // namespace sorivane
