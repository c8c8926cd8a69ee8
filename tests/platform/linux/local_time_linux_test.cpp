#include "platform/linux/local_time_linux.hpp"

#include "real_zone_checks.hpp"

namespace sorivane::test {
namespace {

TEST(LocalTimeLinuxTest, TheTzDatabaseKnowsThe2026Transitions) {
  auto zone = named_time_zone("Europe/Berlin");
  ASSERT_TRUE(zone.has_value()) << zone.error();
  expect_central_european_2026(**zone);
}

TEST(LocalTimeLinuxTest, AnUnknownZoneIsAFailureAndTheMachineZoneReadsTheSystemClock) {
  EXPECT_FALSE(named_time_zone("Nowhere/Atlantis").has_value());
  const auto before = std::chrono::system_clock::now();
  const WallClockTime now = system_local_time_zone().now();
  EXPECT_GE(now, before);
  EXPECT_LE(now, std::chrono::system_clock::now());
}

}  // namespace
}  // namespace sorivane::test
