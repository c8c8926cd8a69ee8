// Local time through the Win32 time-zone calls, which know each year's daylight-saving rules.
#include <windows.h>

#include <optional>
#include <string>

#include "platform/win32/local_time_win32.hpp"

namespace sorivane {
namespace {

using namespace std::chrono;

// FILETIME counts 100 ns from 1601-01-01 UTC.
using FileTicks = duration<std::int64_t, std::ratio<1, 10'000'000>>;
constexpr sys_days kFileTimeEpoch = sys_days{year{1601} / January / 1};

std::optional<SYSTEMTIME> to_system_time(WallClockTime instant) {
  // In ticks before adding the centuries since 1601, which overflow a count of nanoseconds.
  constexpr auto kUnixEpochTicks = duration_cast<FileTicks>(sys_days{year{1970} / January / 1} - kFileTimeEpoch);
  const auto ticks = (floor<FileTicks>(instant.time_since_epoch()) + kUnixEpochTicks).count();
  if (ticks < 0) return std::nullopt;
  FILETIME file{static_cast<DWORD>(ticks & 0xFFFFFFFF), static_cast<DWORD>(ticks >> 32)};
  SYSTEMTIME time{};
  if (!FileTimeToSystemTime(&file, &time)) return std::nullopt;
  return time;
}

// The wall-clock reading as if it were UTC, to the second.
WallClockTime reading_of(const SYSTEMTIME& time) {
  const sys_days date{year{time.wYear} / month{time.wMonth} / day{time.wDay}};
  return WallClockTime{date + hours{time.wHour} + minutes{time.wMinute} + seconds{time.wSecond}};
}

class Win32Zone final : public LocalTimeZone {
 public:
  // No zone: the one the machine is set to, read again at every use so a change takes effect at once.
  explicit Win32Zone(std::optional<DYNAMIC_TIME_ZONE_INFORMATION> zone) : zone_(zone) {}

  WallClockTime now() const override { return system_clock::now(); }

  year_month_day local_date(WallClockTime instant) const override {
    const auto local = local_reading(instant);
    return year_month_day{floor<days>(local.value_or(instant))};
  }

  std::vector<WallClockTime> resolve_local(year_month_day date, minutes time_of_day) const override {
    // Each offset the zone uses that year gives a candidate; it counts when the clock really shows the
    // wanted reading at that instant.
    DYNAMIC_TIME_ZONE_INFORMATION dynamic = zone();
    TIME_ZONE_INFORMATION rules{};
    const WallClockTime wanted{sys_days{date}.time_since_epoch() + time_of_day};
    if (!GetTimeZoneInformationForYear(static_cast<USHORT>(static_cast<int>(date.year())), &dynamic, &rules)) {
      return {wanted};
    }
    std::vector<WallClockTime> instants;
    for (const LONG bias : {rules.Bias + rules.StandardBias, rules.Bias + rules.DaylightBias}) {
      const WallClockTime candidate = wanted + minutes{bias};
      if (local_reading(candidate) == wanted && (instants.empty() || instants.front() != candidate)) {
        instants.push_back(candidate);
      }
    }
    if (instants.size() == 2 && instants[1] < instants[0]) std::swap(instants[0], instants[1]);
    return instants;
  }

 private:
  DYNAMIC_TIME_ZONE_INFORMATION zone() const {
    if (zone_) return *zone_;
    DYNAMIC_TIME_ZONE_INFORMATION current{};
    GetDynamicTimeZoneInformation(&current);
    return current;
  }

  // With the rules of the instant's year, which the dynamic zone may change from year to year.
  std::optional<WallClockTime> local_reading(WallClockTime instant) const {
    const auto universal = to_system_time(instant);
    if (!universal) return std::nullopt;
    DYNAMIC_TIME_ZONE_INFORMATION dynamic = zone();
    TIME_ZONE_INFORMATION rules{};
    SYSTEMTIME local{};
    if (!GetTimeZoneInformationForYear(universal->wYear, &dynamic, &rules) ||
        !SystemTimeToTzSpecificLocalTime(&rules, &*universal, &local)) {
      return std::nullopt;
    }
    return reading_of(local);
  }

  std::optional<DYNAMIC_TIME_ZONE_INFORMATION> zone_;
};

}  // namespace

Result<std::unique_ptr<LocalTimeZone>> named_time_zone(std::wstring_view key) {
  DYNAMIC_TIME_ZONE_INFORMATION zone{};
  for (DWORD index = 0; EnumDynamicTimeZoneInformation(index, &zone) == ERROR_SUCCESS; ++index) {
    if (key == zone.TimeZoneKeyName) return std::make_unique<Win32Zone>(zone);
  }
  return fail("no such time zone");
}

const LocalTimeZone& system_local_time_zone() {
  static const auto* zone = new Win32Zone(std::nullopt);  // never destroyed: detached threads read it
  return *zone;
}

}  // namespace sorivane
