#pragma once
// Where the run-time windows go, in physical pixels. The inputs are 32-bit, but every sum is taken in 64
// bits and the result saturated, so no monitor rectangle or window size can overflow.
#include <cstdint>

#include "desktop/windows/placement.hpp"
#include "shell/geometry.hpp"

namespace sorivane {

// Centred on the rectangle, each halving truncated toward zero.
PhysPoint centred_in(const PhysRect& area, PhysSize outer);

// Centred across the monitor's full rectangle with the bottom edge 72 logical pixels above its bottom.
PhysPoint osd_position(const MonitorArea& monitor, PhysSize outer);

}  // namespace sorivane
