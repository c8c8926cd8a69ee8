#pragma once
// Screen geometry as the windowing layer reports it: physical pixels are device pixels, logical pixels are
// physical pixels divided by the monitor's scale factor.
#include <cstdint>

namespace sorivane {

struct PhysPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const PhysPoint&) const = default;
};

struct PhysSize {
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool operator==(const PhysSize&) const = default;
};

struct PhysRect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool operator==(const PhysRect&) const = default;

  bool contains(double x, double y) const {
    return x >= left && y >= top && x < static_cast<double>(left) + width && y < static_cast<double>(top) + height;
  }
};

struct LogicalSize {
  double width = 0;
  double height = 0;
  bool operator==(const LogicalSize&) const = default;
};

// A desktop monitor: its full rectangle, the part left free of task bars, and its scale factor.
struct MonitorArea {
  PhysRect full;
  PhysRect work;
  double scale = 1.0;
  bool operator==(const MonitorArea&) const = default;
};

}  // namespace sorivane
