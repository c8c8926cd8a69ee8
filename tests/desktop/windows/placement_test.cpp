/*
 * Checks the pixel arithmetic of window placement with tables of inputs and worked results.
 * sat_i32 brings doubles and 64-bit sums into the 32-bit range, and osd_position and centred_in
 * are tried on ordinary monitors and then on rectangles at the ends of that range, where plain
 * 32-bit sums would overflow.
 */
#include "desktop/windows/placement.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace sorivane {
namespace {

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(SatI32, TruncatesSaturatesAndMapsNaNToZero) {
  const std::vector<std::pair<double, std::int32_t>> cases{
      {2.9, 2}, {-1.9, -1}, {kNaN, 0}, {1e20, kMax}, {-1e20, kMin}, {2147483647.5, kMax}, {-2147483648.0, kMin}};
  for (const auto& [input, expected] : cases) EXPECT_EQ(sat_i32(input), expected) << input;
}

TEST(WindowPlacement, SaturatesConversionsAndSums) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<std::pair<double, std::int32_t>> conversions{{72 * 1.5, 108}, {8 * 1.25, 10}, {-7.9, -7},
                                                                 {7.9, 7},        {nan, 0},       {inf, kMax},
                                                                 {-inf, kMin},    {3e9, kMax},    {-3e9, kMin}};
  for (const auto& [value, expected] : conversions) EXPECT_EQ(sat_i32(value), expected) << value;
  // The sum is made in 64 bits, so 2147483648 reaches the call intact and comes back as
  // 2147483647.
  EXPECT_EQ(sat_i32(std::int64_t{kMax} + 1), kMax);
  EXPECT_EQ(sat_i32(std::int64_t{kMin} - 1), kMin);
}

TEST(WindowPlacement, PlacesTheWorkedExamplesAndNeverOverflows) {
  struct Case {
    const char* what;
    PhysPoint got;
    PhysPoint expected;
  };
  const MonitorArea primary{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.0};
  const MonitorArea primary_at_one_and_a_half{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.5};
  const MonitorArea huge{{kMax, kMax, kMax, kMax}, {}, 1e300};
  const PhysRect left{-1920, 0, 1920, 1080};
  // The OSD is centred across and sits 72 pixels times the scale above the bottom of the full
  // monitor, not of the work area: (1920 - 360) / 2 = 780 and 1080 - 72 - 132 = 876. Half of a
  // negative difference is cut towards zero: 1920 - 1923 = -3 gives -1, so x is -1921, not -1922.
  const std::vector<Case> cases{
      {"osd 360x132", osd_position(primary, {360, 132}), {780, 876}},
      {"osd gap at 1.5", osd_position(primary_at_one_and_a_half, {360, 132}), {780, 1080 - 108 - 132}},
      {"osd saturated", osd_position(huge, {kMin, kMin}), {kMax, kMax}},
      {"identify 220x160", centred_in(left, {220, 160}), {-1070, 460}},
      {"identify 330x240", centred_in(left, {330, 240}), {-1125, 420}},
      {"width difference -3", centred_in(left, {1923, 1080}), {-1921, 0}},
      {"identify saturated", centred_in({kMin, kMin, kMin, kMin}, {kMax, kMax}), {kMin, kMin}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
}

}  // namespace
}  // namespace sorivane
