#pragma once
// The device path that stands for a monitor in the display configuration, made from its EDID so that it stays
// the same across restarts, re-plugging and a changed layout, and differs for two monitors of one model.
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/monitor/linux/display/edid.hpp"

namespace sorivane {

struct OutputIdentity {
  std::string connector;  // the X output's name
  std::optional<EdidIdentity> edid;
};

// One path per output, in the same order: "\\?\DISPLAY#<maker><product>#<unit>#{...}" where the unit is the
// serial, the serial text or, when neither tells this monitor apart, the connector; empty without an EDID.
std::vector<std::string> monitor_device_paths(std::span<const OutputIdentity> outputs);

}  // namespace sorivane
