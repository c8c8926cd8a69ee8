#pragma once
// The simulated rig of the benchmarks: any number of DDC/CI monitors side by side, as slow as real ones
// when asked.
#include <cstddef>
#include <memory>
#include <string>

#include "bench_monitors.hpp"
#include "platform/monitor/sim/sim_rig.hpp"

namespace sorivane::bench {

// Real monitors keep a DDC/CI read waiting about 40 ms and a write about 50 ms.
inline constexpr SimLatency kRealisticLatency{std::chrono::milliseconds{40}, std::chrono::milliseconds{50}};

// `monitors` desktop monitors side by side, one DDC/CI physical monitor each, every one with its own
// stable key.
SimRig bench_rig(std::size_t monitors, SimLatency latency = {});
std::string monitor_id(std::size_t index);
std::string monitor_key(std::size_t index);

// The rig's monitors; they take only their latency, with no rest between commands.
std::unique_ptr<BenchMonitors> rig_monitors(std::size_t count, SimLatency latency = {});

}  // namespace sorivane::bench
