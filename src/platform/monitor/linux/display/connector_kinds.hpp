#pragma once
// The output technology codes of the monitor interface for a connector, named as the kernel names its DRM
// connectors ("DP-1", "HDMI-A-1") or as X drivers name their outputs ("DisplayPort-0", "HDMI-1", "DVI-D-0").
#include <cstdint>
#include <string>
#include <string_view>

namespace sorivane {

inline constexpr std::uint32_t kOutputTechnologyOther = 0xFFFFFFFF;

std::uint32_t output_technology_of(std::string_view connector_name);

// Whether the technology is a laptop's own panel (LVDS, embedded DisplayPort, DSI), which has no DDC/CI.
bool is_internal_panel(std::uint32_t output_technology);

// The kernel's connector name without its card ("card0-DP-1" gives "DP-1").
std::string_view without_card(std::string_view drm_connector);

// Whether an X output name and a kernel connector name name one connector: equal, or the same but for the
// "-A" of an HDMI type A connector, which some drivers leave out ("HDMI-1" and "HDMI-A-1").
bool names_one_connector(std::string_view output_name, std::string_view drm_connector);

}  // namespace sorivane
