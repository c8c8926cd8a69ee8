/*
 * Picks the monitor layer once, from an environment variable: the real one when it is unset or
 * empty, otherwise a simulator over the built-in rig or a JSON file.
 */
#include <cstdlib>
#include <string_view>

#include "platform/files.hpp"
#include "platform/monitor/linux/linux_monitor_api.hpp"
#include "platform/monitor/sim/default_sim_rig.hpp"
#include "platform/monitor/sim/sim_monitor_api.hpp"
#include "platform/monitor/sim/sim_rig_json.hpp"
#include "platform/monitor/system_monitor_api.hpp"

namespace sorivane {

Result<std::unique_ptr<MonitorApi>> open_system_monitor_api() {
  const char* file = std::getenv(kSimulatedMonitorsVariable);
  if (!file || !*file) return std::make_unique<LinuxMonitorApi>();
  auto rig = std::string_view(file) == kBuiltInSimulatedMonitors ? Result<SimRig>(default_sim_rig())
                                                                 : load_sim_rig_file(path_from_utf8(file));
  // A rig that cannot be loaded fails the open; it does not fall back to the real monitors.
  if (!rig) return fail(rig.error());
  auto api = std::make_unique<SimMonitorApi>(std::move(*rig));
  api->keep_call_log(false);
  return api;
}

}  // namespace sorivane
