#pragma once
// Where the run-time windows go, in physical pixels. Inputs saturate into 32 bits and sums are made in 64
// bits, so no monitor rectangle or window size, however large or NaN, can overflow.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "shell/geometry.hpp"

namespace sorivane {

// Truncates toward zero, saturating at the 32-bit limits; NaN gives 0.
constexpr std::int32_t sat_i32(double value) {
  constexpr double kMin = std::numeric_limits<std::int32_t>::min();
  constexpr double kMax = std::numeric_limits<std::int32_t>::max();
  if (!(value == value)) return 0;
  if (value <= kMin) return std::numeric_limits<std::int32_t>::min();
  if (value >= kMax) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(value);
}

constexpr std::int32_t sat_i32(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

// A scale the windowing layer may report as zero, negative or NaN counts as 1.
constexpr double usable_scale(double scale) { return scale > 0 ? scale : 1.0; }

// v kept in [lo, max(lo, hi)], so a window larger than the area aligns with its start.
constexpr std::int64_t clamp_into(std::int64_t v, std::int64_t lo, std::int64_t hi) {
  return std::clamp(v, lo, std::max(lo, hi));
}

// Centred on the rectangle, each halving truncated toward zero.
PhysPoint centred_in(const PhysRect& area, PhysSize outer);

// Centred across the monitor's full rectangle with the bottom edge 72 logical pixels above its bottom.
PhysPoint osd_position(const MonitorArea& monitor, PhysSize outer);

}  // namespace sorivane
