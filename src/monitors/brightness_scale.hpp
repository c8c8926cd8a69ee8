#pragma once
// Percent <-> raw DDC/CI brightness on a monitor's own scale, in 64-bit arithmetic.
#include <algorithm>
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

// An increase or decrease: the level (0-100) it starts from and how many steps it is.
struct BrightnessStep {
  std::uint32_t from = 0;
  std::uint32_t count = 1;
};

// The raw value for a step to `percent` (0-100). On a coarse scale the nearest value can lie fewer raw values
// from `from`'s than the step has steps, even none, and the monitor would not follow each step: it then moves
// `count` raw values towards `percent`, within the range. On a scale of fewer than 100 raw steps a level
// converts back to the raw value it was read from; on a finer one two levels never share their nearest raw value.
inline std::uint32_t raw_for_step(const BrightnessRange& range, const BrightnessStep& step, std::uint32_t percent) {
  const std::uint32_t raw = raw_from_percent(range, percent);
  const std::uint32_t start = raw_from_percent(range, step.from);
  if (percent > step.from) return std::max(raw, start + std::min(step.count, range.maximum - start));
  if (percent < step.from) return std::min(raw, start - std::min(step.count, start - range.minimum));
  return raw;
}

}  // namespace sorivane
