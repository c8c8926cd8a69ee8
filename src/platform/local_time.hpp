#pragma once
// Wall-clock time and the machine's time zone: what schedules need to turn "22:00 on Mondays" into
// instants. Behind a seam so tests script the clock and the daylight-saving transitions.
#include <chrono>
#include <vector>

namespace sorivane {

using WallClockTime = std::chrono::system_clock::time_point;

class LocalTimeZone {
 public:
  virtual ~LocalTimeZone() = default;
  virtual WallClockTime now() const = 0;
  // The calendar date that the local clock shows at the instant.
  virtual std::chrono::year_month_day local_date(WallClockTime instant) const = 0;
  // The instants at which the local clock shows this date and time of day, earliest first: none when the
  // clocks skip it (set forward), two when they show it twice (set back).
  virtual std::vector<WallClockTime> resolve_local(std::chrono::year_month_day date,
                                                   std::chrono::minutes time_of_day) const = 0;
};

// The system clock in the machine's own zone; lives for the whole run.
const LocalTimeZone& system_local_time_zone();

}  // namespace sorivane
