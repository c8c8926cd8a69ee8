#pragma once
// Percent <-> raw DDC/CI brightness on a monitor's own scale, in 64-bit arithmetic.
#include <cstdint>

#include "platform/monitor/monitor_api.hpp"

namespace sorivane {

struct BrightnessRange {
  std::uint32_t minimum = 0;
  std::uint32_t maximum = 0;  // greater than minimum in every range produced here
  bool operator==(const BrightnessRange&) const = default;
};

inline bool is_valid_reading(const BrightnessReading& r) {
  return r.maximum > r.minimum && r.minimum <= r.current && r.current <= r.maximum;
}

// The nearest percent, a half going up; needs maximum > minimum and minimum <= current <= maximum.
inline std::uint32_t percent_from_raw(std::uint32_t minimum, std::uint32_t current, std::uint32_t maximum) {
  const std::uint64_t span = std::uint64_t{maximum} - minimum;
  return static_cast<std::uint32_t>(((std::uint64_t{current} - minimum) * 100 + span / 2) / span);
}

// The raw value for a percent of 0-100 on the range.
inline std::uint32_t raw_from_percent(const BrightnessRange& range, std::uint32_t percent) {
  const std::uint64_t span = std::uint64_t{range.maximum} - range.minimum;
  return static_cast<std::uint32_t>(range.minimum + (span * percent + 50) / 100);
}

// The raw value for a step from the level `from` to `percent` (both 0-100). On a coarse scale the nearest
// value can be the one `from` already has, and the step would never move: it then takes the next raw value
// towards `percent`, within the range. On a scale of fewer than 100 raw steps a level converts back to the raw
// value it was read from; on a finer one two levels never share their nearest raw value.
inline std::uint32_t raw_for_step(const BrightnessRange& range, std::uint32_t from, std::uint32_t percent) {
  const std::uint32_t raw = raw_from_percent(range, percent);
  if (raw != raw_from_percent(range, from)) return raw;
  if (percent > from && raw < range.maximum) return raw + 1;
  if (percent < from && raw > range.minimum) return raw - 1;
  return raw;
}

}  // namespace sorivane
