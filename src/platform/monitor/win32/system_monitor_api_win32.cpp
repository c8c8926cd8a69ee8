/*
 * Builds a new Win32MonitorApi on each call, without consulting SORIVANE_SIMULATED_MONITORS.
 */
#include "platform/monitor/system_monitor_api.hpp"
#include "platform/monitor/win32/win32_monitor_api.hpp"

namespace sorivane {

Result<std::unique_ptr<MonitorApi>> open_system_monitor_api() { return std::make_unique<Win32MonitorApi>(); }

}  // namespace sorivane
