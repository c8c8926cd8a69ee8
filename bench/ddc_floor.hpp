#pragma once
// The DDC/CI floor of a step: the time its commands cannot take less than, sent one after another with the
// waits the monitors' timing asks for. Each bus keeps its own waits, so time spent on another bus counts
// towards them.
#include <span>

namespace sorivane::bench {

enum class DdcKind { get_vcp, set_vcp, capabilities };

struct DdcCommand {
  int bus = 0;
  DdcKind kind = DdcKind::get_vcp;
};

struct DdcTiming {
  double get_vcp_ms = 0;           // request to reply
  double set_vcp_ms = 0;           // the set and the monitor's time to apply it
  double capabilities_ms = 0;      // one fragment's request to reply
  double rest_after_reply_ms = 0;  // from a reply to the next command on its bus
};

// The standard's timing: a Get VCP Feature's reply comes 40 ms after the request, a Set VCP Feature takes
// 50 ms to apply, a capabilities fragment's reply 50 ms, and the bus rests 50 ms after a reply.
inline constexpr DdcTiming kStandardTiming{40, 50, 50, 50};

// Whether the command asks the monitor for a reply.
bool is_read(DdcKind kind);

// When the last command ends if each starts as soon as the one before it has ended and its bus is ready.
double floor_ms(std::span<const DdcCommand> commands, const DdcTiming& timing);

}  // namespace sorivane::bench
