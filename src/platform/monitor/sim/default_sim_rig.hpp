#pragma once
// The monitors the Linux program shows when no rig file is named: one DDC/CI monitor with an input source
// and colour presets, one on a coarse raw brightness scale, and a built-in panel that does not answer DDC/CI.
#include <string_view>

#include "platform/monitor/sim/sim_rig.hpp"

namespace sorivane {

// The JSON description, also an example of the rig file format.
std::string_view default_sim_rig_json();
SimRig default_sim_rig();

}  // namespace sorivane
