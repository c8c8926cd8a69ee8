#pragma once
// `identify_monitor`: a small window with the display number, centred on the monitor for 3 s.
#include <chrono>
#include <string>

#include "controller/monitor_access.hpp"
#include "desktop/commands/command_scope.hpp"

namespace sorivane {

inline constexpr std::chrono::seconds kIdentifyShownFor{3};

// The identify lookup as the shared state holds it; it reaches the monitors without any lock.
struct MonitorLocator {
  MonitorAccess& monitors;
};

WindowSpec identify_window_spec(std::uint32_t number);

Result<AsyncPlan> identify_monitor_command(CommandScope& scope);

}  // namespace sorivane
