// The file named by SORIVANE_SIMULATED_MONITORS. A rig that loads is then enumerated as the program's
// monitor layer does at start, so what the file describes cannot break the layers above it either.
#include "monitors/monitors.hpp"
#include "platform/monitor/sim/sim_monitor_api.hpp"
#include "platform/monitor/sim/sim_rig_json.hpp"
#include "scratch_folder.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace sorivane;
  const auto path = scratch_folder() / "rig.json";
  write_scratch_file(path, data, size);
  auto rig = load_sim_rig_file(path);
  if (!rig) return 0;
  SimMonitorApi api(std::move(*rig));
  api.keep_call_log(false);
  (void)enumerate_monitors(api);
  return 0;
}
