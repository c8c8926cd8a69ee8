/*
 * Holds zones built from the Windows zone rules to the same 2026 table as other implementations,
 * and checks that an unknown name fails and that the machine's zone reads the system clock.
 */
#include "platform/win32/local_time_win32.hpp"

#include "real_zone_checks.hpp"

namespace sorivane::test {
namespace {

TEST(LocalTimeWin32Test, TheSystemZoneRulesKnowThe2026Transitions) {
  auto zone = named_time_zone(L"W. Europe Standard Time");
  // The zone is dereferenced below, so a failed lookup has to end the test here.
  ASSERT_TRUE(zone.has_value()) << zone.error();
  expect_central_european_2026(**zone);
}

TEST(LocalTimeWin32Test, AnUnknownZoneIsAFailureAndTheMachineZoneReadsTheSystemClock) {
  EXPECT_FALSE(named_time_zone(L"Atlantis Standard Time").has_value());
  const auto before = std::chrono::system_clock::now();
  const WallClockTime now = system_local_time_zone().now();
  EXPECT_GE(now, before);
  EXPECT_LE(now, std::chrono::system_clock::now());
}

}  // namespace
}  // namespace sorivane::test
