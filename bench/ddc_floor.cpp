/*
 * Replays the commands on a virtual clock that starts at 0, with a ready time for each bus, and
 * returns the clock after the last one.
 */
#include "ddc_floor.hpp"

#include <algorithm>
#include <map>

namespace sorivane::bench {
namespace {

double duration_ms(DdcKind kind, const DdcTiming& timing) {
  switch (kind) {
    case DdcKind::get_vcp:
      return timing.get_vcp_ms;
    case DdcKind::set_vcp:
      return timing.set_vcp_ms;
    case DdcKind::capabilities:
      return timing.capabilities_ms;
  }
  return 0;
}

}  // namespace

bool is_read(DdcKind kind) { return kind != DdcKind::set_vcp; }

double floor_ms(std::span<const DdcCommand> commands, const DdcTiming& timing) {
  double now = 0;
  std::map<int, double> bus_ready;
  for (const DdcCommand& command : commands) {
    // A bus not seen before is ready at 0, the value operator[] inserts. Two standard reads on one
    // bus: 40, then max(40, 90) + 40 = 130.
    now = std::max(now, bus_ready[command.bus]) + duration_ms(command.kind, timing);
    // A set's own 50 ms is its rest.
    bus_ready[command.bus] = is_read(command.kind) ? now + timing.rest_after_reply_ms : now;
  }
  return now;
}

}  // namespace sorivane::bench
