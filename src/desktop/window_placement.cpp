/*
 * Works out the top-left corner of a window from a monitor rectangle and the window's outer size,
 * either centred or near the bottom edge. Both position functions widen to 64 bits before the
 * first addition and narrow through saturate_i32 at the end, so no intermediate sum wraps.
 */
#include "desktop/window_placement.hpp"

#include <cmath>
#include <limits>

namespace sorivane {
namespace {

using Limits = std::numeric_limits<std::int32_t>;

constexpr double kOsdGapLogical = 72.0;

}  // namespace

std::int32_t sat_i32(double value) {
  // NaN compares false with both limits, so without this test it would reach the cast, which is
  // undefined for it.
  if (std::isnan(value)) return 0;
  if (value <= static_cast<double>(Limits::min())) return Limits::min();
  if (value >= static_cast<double>(Limits::max())) return Limits::max();
  return static_cast<std::int32_t>(value);
}

std::int32_t saturate_i32(std::int64_t value) {
  if (value < Limits::min()) return Limits::min();
  if (value > Limits::max()) return Limits::max();
  return static_cast<std::int32_t>(value);
}

PhysPoint centred_in(const PhysRect& area, PhysSize outer) {
  const std::int64_t x = std::int64_t{area.left} + (std::int64_t{area.width} - outer.width) / 2;
  const std::int64_t y = std::int64_t{area.top} + (std::int64_t{area.height} - outer.height) / 2;
  return PhysPoint{saturate_i32(x), saturate_i32(y)};
}

PhysPoint osd_position(const MonitorArea& monitor, PhysSize outer) {
  const PhysRect& full = monitor.full;
  const std::int64_t gap = sat_i32(kOsdGapLogical * monitor.scale);
  const std::int64_t x = std::int64_t{full.left} + (std::int64_t{full.width} - outer.width) / 2;
  const std::int64_t y = std::int64_t{full.top} + full.height - gap - outer.height;
  return PhysPoint{saturate_i32(x), saturate_i32(y)};
}

}  // namespace sorivane
