#pragma once
// The X server's screen seen as the monitor interface sees a desktop: a desktop monitor per active CRTC, named
// \\.\DISPLAY<n> after its first output's place among the server's outputs (so unplugging one monitor renames no
// other), and a display target per output it drives, with the identity from the output's EDID, the connection
// and the I2C adapter of its DDC channel from the kernel's DRM connector that drives it.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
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
  // A laptop's own panel (eDP, LVDS, DSI): it has no DDC/CI, so nothing ever goes to its adapter.
  bool internal = false;
  std::optional<int> bus;
  // Its connector's own adapters where it has more than one (amdgpu's and radeon's DisplayPort: the ddc link and
  // the AUX adapter): the one that answers the monitor's EDID at 0x50 is its bus.
  std::vector<int> own_adapters;
  // Where the display adapters are searched for its EDID, when no connector gave it a bus: only the adapters of
  // this card's device, or (empty) those of the display controllers whose connectors link no adapter (none shown,
  // or NVIDIA's).
  std::optional<std::filesystem::path> search;
  // Another active output or connector shows its EDID, so which adapter is its own cannot be told.
  bool twin = false;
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

// Whether some target still searches for its bus or chooses among its connector's adapters, so that the
// adapters are worth looking at.
bool needs_bus_search(const DesktopLayout& layout);

// Gives a bus to the targets that search for one: the one adapter among those it searches whose EDID base block
// at 0x50 is the target's (two that answer it leave it a twin). An adapter that is a connector's own is never
// read; each other is read at most once, through `read_edid`.
using EdidOverBus = std::function<std::optional<std::vector<std::uint8_t>>(int bus)>;
void find_buses_by_edid(DesktopLayout& layout, std::span<const DrmConnector> connectors,
                        std::span<const DisplayAdapter> adapters, const EdidOverBus& read_edid);

// Gives each target that chooses among its connector's own adapters the first, in the connector's order (the ddc
// link first), whose EDID base block at 0x50 is the target's; leaves it without a bus where none answers it.
void choose_own_adapters(DesktopLayout& layout, const EdidOverBus& read_edid);

// Gives a target that chose no adapter of its own the first of them, as a connector with one adapter gives it;
// but not where one of them is in `unopened` (this search could not open it, or another program held its lock):
// that target keeps no bus, so that this cause is told rather than the silence of a bus that does not reach it.
void fall_back_to_first_adapters(DesktopLayout& layout, const std::set<int>& unopened);

// The refresh rate of a mode as a fraction; 0/0 when the mode does not tell.
std::pair<std::uint32_t, std::uint32_t> refresh_of(const RandrMode& mode);

}  // namespace sorivane
