#pragma once
// The identify window: a small window with the display number, centred on the monitor for 3 s.
#include <chrono>
#include <cstdint>

#include "base/result.hpp"
#include "controller/monitor_access.hpp"
#include "shell/shell.hpp"

namespace sorivane {

inline constexpr std::chrono::seconds kIdentifyShownFor{3};

// The identify lookup as the shared state holds it; it reaches the monitors without any lock.
struct MonitorLocator {
  MonitorAccess& monitors;
};

WindowSpec identify_window_spec(std::uint32_t number);

// Builds, places and shows the window and has it closed 3 s later; nothing while the monitor's window of an
// earlier call is still up. A window that fails after its build is destroyed again.
Status show_identify_window(Shell& shell, const MonitorPlacement& monitor);

}  // namespace sorivane
