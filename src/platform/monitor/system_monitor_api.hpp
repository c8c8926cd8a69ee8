#pragma once
// The program's monitor layer: the real one. On Linux, SORIVANE_SIMULATED_MONITORS chooses the simulated rig
// instead: the JSON file it names, or the built-in set of three monitors when it says "builtin".
#include <memory>

#include "base/result.hpp"
#include "platform/monitor/monitor_api.hpp"

namespace sorivane {

inline constexpr const char* kSimulatedMonitorsVariable = "SORIVANE_SIMULATED_MONITORS";
inline constexpr const char* kBuiltInSimulatedMonitors = "builtin";

Result<std::unique_ptr<MonitorApi>> open_system_monitor_api();

}  // namespace sorivane
