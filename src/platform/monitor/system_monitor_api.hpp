#pragma once
// The program's monitor layer: the real one on Windows; on Linux, which has no DDC/CI API, the simulated rig,
// from the JSON file named by SORIVANE_SIMULATED_MONITORS or else the built-in default.
#include <memory>

#include "base/result.hpp"
#include "platform/monitor/monitor_api.hpp"

namespace sorivane {

inline constexpr const char* kSimulatedMonitorsVariable = "SORIVANE_SIMULATED_MONITORS";

Result<std::unique_ptr<MonitorApi>> open_system_monitor_api();

}  // namespace sorivane
