/*
 * Works out top-left corners for centred windows and for the OSD, adding in 64 bits and narrowing
 * through sat_i32 at the end.
 */
#include "desktop/windows/placement.hpp"

namespace sorivane {
namespace {

constexpr double kOsdGapLogical = 72.0;

}  // namespace

PhysPoint centred_in(const PhysRect& area, PhysSize outer) {
  const std::int64_t x = std::int64_t{area.left} + (std::int64_t{area.width} - outer.width) / 2;
  const std::int64_t y = std::int64_t{area.top} + (std::int64_t{area.height} - outer.height) / 2;
  return PhysPoint{sat_i32(x), sat_i32(y)};
}

PhysPoint osd_position(const MonitorArea& monitor, PhysSize outer) {
  const PhysRect& full = monitor.full;
  const std::int64_t gap = sat_i32(kOsdGapLogical * monitor.scale);
  const std::int64_t x = std::int64_t{full.left} + (std::int64_t{full.width} - outer.width) / 2;
  // With top 0, height 1080, scale 1.5 and an outer height of 144, the gap is 108 and y is 828.
  const std::int64_t y = std::int64_t{full.top} + full.height - gap - outer.height;
  return PhysPoint{sat_i32(x), sat_i32(y)};
}

}  // namespace sorivane
