#pragma once
// Where the run-time windows go, in physical pixels. The inputs are 32-bit, but every sum is taken in 64
// bits and the result saturated, so no monitor rectangle or window size can overflow.
#include <cstdint>

#include "shell/geometry.hpp"

namespace sorivane {

// Truncated toward zero and held to the 32-bit range; NaN gives 0.
std::int32_t sat_i32(double value);
std::int32_t saturate_i32(std::int64_t value);

// Centred on the rectangle, each halving truncated toward zero.
PhysPoint centred_in(const PhysRect& area, PhysSize outer);

// Centred across the monitor's full rectangle with the bottom edge 72 logical pixels above its bottom.
PhysPoint osd_position(const MonitorArea& monitor, PhysSize outer);

}  // namespace sorivane
