/*
 * Runs one fixed set of questions against any LocalTimeZone, in both directions: local time to
 * instants, and instant to local date. The expected offsets are one hour in winter and two in
 * summer, with both changes at 01:00 UTC.
 */
#pragma once
// What a real zone with Central European rules must answer for 2026, whichever facility implements it.
#include <gtest/gtest.h>

#include "platform/local_time.hpp"

namespace sorivane::test {

inline WallClockTime at_utc(int y, unsigned m, unsigned d, int h, int min) {
  using namespace std::chrono;
  return WallClockTime{sys_days{year{y} / month{m} / day{d}}} + hours{h} + minutes{min};
}

inline void expect_central_european_2026(const LocalTimeZone& zone) {
  using namespace std::chrono;
  using Instants = std::vector<WallClockTime>;
  const auto resolve = [&](unsigned m, unsigned d, int h, int min) {
    return zone.resolve_local(year{2026} / month{m} / day{d}, hours{h} + minutes{min});
  };
  EXPECT_EQ(resolve(1, 15, 12, 0), Instants{at_utc(2026, 1, 15, 11, 0)});
  EXPECT_EQ(resolve(7, 1, 12, 0), Instants{at_utc(2026, 7, 1, 10, 0)});
  // The last minute before the jump still has the winter offset, and 03:00 follows it directly:
  // 00:59 UTC, then 01:00 UTC.
  EXPECT_EQ(resolve(3, 29, 1, 59), Instants{at_utc(2026, 3, 29, 0, 59)});
  EXPECT_EQ(resolve(3, 29, 2, 30), Instants{}) << "skipped when the clocks go forward";
  EXPECT_EQ(resolve(3, 29, 3, 0), Instants{at_utc(2026, 3, 29, 1, 0)});
  // The earlier instant, still in summer time, has to come first.
  EXPECT_EQ(resolve(10, 25, 2, 30), (Instants{at_utc(2026, 10, 25, 0, 30), at_utc(2026, 10, 25, 1, 30)}))
      << "shown twice when the clocks go back";
  // 23:30 UTC plus one hour is 00:30 on the next day. In July the date turns at 22:00 UTC instead.
  EXPECT_EQ(zone.local_date(at_utc(2026, 3, 28, 23, 30)), year{2026} / March / 29);
  EXPECT_EQ(zone.local_date(at_utc(2026, 7, 1, 21, 59)), year{2026} / July / 1);
  EXPECT_EQ(zone.local_date(at_utc(2026, 7, 1, 22, 0)), year{2026} / July / 2);
}

}  // namespace sorivane::test
