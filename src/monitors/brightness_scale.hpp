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

}  // namespace sorivane
