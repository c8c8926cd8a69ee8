#pragma once
// The X server's screen seen as the monitor interface sees a desktop: a desktop monitor per active CRTC, named
// \\.\DISPLAY<n> after its first output's place among the server's outputs (so unplugging one monitor renames no
// other), and a display target per output it drives, with the identity from the output's EDID, the connection
// and the I2C adapter of its DDC channel from the kernel's DRM connector that shows the same EDID.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/monitor/linux/display/drm_sysfs.hpp"
#include "platform/monitor/linux/display/randr_screen.hpp"

namespace sorivane {

struct LayoutTarget {
  std::string connector;  // the X output's name
  std::vector<std::uint8_t> edid;
  std::string friendly_name;  // the EDID's monitor name; empty without one
  std::string device_path;    // empty without an EDID
  std::uint32_t output_technology = 0;
  std::optional<int> bus;
  bool bus_from_connector = false;  // told by a DRM connector, so no EDID needs to be read over an adapter
};

struct LayoutMonitor {
  std::string device;
  std::int32_t left = 0, top = 0;
  std::uint32_t width = 0, height = 0;
  bool primary = false;
  std::uint32_t refresh_numerator = 0, refresh_denominator = 0;
  std::vector<std::size_t> targets;  // indices into DesktopLayout::targets
};

struct DesktopLayout {
  std::vector<LayoutMonitor> monitors;
  std::vector<LayoutTarget> targets;
};

DesktopLayout build_desktop_layout(const RandrScreen& screen, std::span<const DrmConnector> connectors);

// Whether some target with an EDID has no bus yet, so that the display adapters are worth looking at.
bool needs_bus_search(const DesktopLayout& layout);

// Gives a bus to the targets that no DRM connector gave one: the display adapter whose EDID base block at 0x50
// is the target's. Only adapters that no connector already names are read, each at most once.
using EdidOverBus = std::function<std::optional<std::vector<std::uint8_t>>(int bus)>;
void find_buses_by_edid(DesktopLayout& layout, std::span<const DrmConnector> connectors,
                        std::span<const int> display_buses, const EdidOverBus& read_edid);

// The refresh rate of a mode as a fraction; 0/0 when the mode does not tell.
std::pair<std::uint32_t, std::uint32_t> refresh_of(const RandrMode& mode);

}  // namespace sorivane
