#pragma once
// Which kernel connector drives which X output. Two monitors of one model often show the same EDID, serial
// included, so the EDID alone tells them apart only when it is shown once; the kernel's connector id tells them
// apart exactly, and an output's name is the kernel's only where its driver names outputs so. A monitor that
// nothing tells apart gets no partner: a guess could write to the wrong screen.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/monitor/linux/display/drm_sysfs.hpp"

namespace sorivane {

// An active X output as the pairing sees it.
struct PairingOutput {
  std::string name;
  std::vector<std::uint8_t> edid;
  std::optional<std::uint32_t> connector_id;  // from its CONNECTOR_ID property
  bool named_as_kernel = false;               // its driver names outputs after the kernel's connectors
};

// Whether a RandR provider's outputs carry the kernel's connector names. Only the X server's modesetting driver
// names them so ("DP-1", "HDMI-1" for the kernel's HDMI-A-1); amdgpu's and radeon's count from 0 ("DisplayPort-0"
// is the kernel's DP-1), NVIDIA's follow their own order, intel's leave out the dash ("HDMI1").
bool names_outputs_as_kernel(std::string_view provider);

// For each output, the index of its connector, or nothing: the one connector with its connector id where both
// give one; else the one connector that shows its EDID when exactly one output shows it; else, for an output
// named as the kernel names it, the one connector of that name among those that show its EDID.
std::vector<std::optional<std::size_t>> pair_outputs(std::span<const PairingOutput> outputs,
                                                     std::span<const DrmConnector> connectors);

}  // namespace sorivane
