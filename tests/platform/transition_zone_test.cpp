// The scripted zone the schedule tests stand on: it must resolve like a real one.
#include "platform/fake/transition_zone.hpp"

#include "real_zone_checks.hpp"

namespace sorivane::test {
namespace {

using std::chrono::minutes;

TEST(TransitionZoneTest, ResolvesLikeARealZoneWithTheSameRules) {
  const TransitionZone zone(minutes{60},
                            {{at_utc(2026, 10, 25, 1, 0), minutes{60}}, {at_utc(2026, 3, 29, 1, 0), minutes{120}}},
                            WallClockTime{});
  expect_central_european_2026(zone);
}

TEST(TransitionZoneTest, ItsClockMovesOnlyWhenTold) {
  TransitionZone zone(minutes{0}, {}, at_utc(2026, 1, 1, 0, 0));
  EXPECT_EQ(zone.now(), at_utc(2026, 1, 1, 0, 0));
  zone.advance(minutes{90});
  EXPECT_EQ(zone.now(), at_utc(2026, 1, 1, 1, 30));
  zone.set_now(at_utc(2025, 1, 1, 0, 0));
  EXPECT_EQ(zone.now(), at_utc(2025, 1, 1, 0, 0));
}

}  // namespace
}  // namespace sorivane::test
