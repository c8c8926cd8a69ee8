#pragma once
// The X server's screen seen as the monitor interface sees a desktop: a desktop monitor per active CRTC, named
// \\.\DISPLAY<n> after its first output's place among the server's outputs (so unplugging one monitor renames no
// other), and a display target per output it drives, with the identity from the output's EDID, the connection
// and the I2C adapter of its DDC channel from the kernel's DRM connector that drives it.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/monitor/linux/display/drm_sysfs.hpp"
#include "platform/monitor/linux/display/randr_screen.hpp"

namespace sorivane {

// Why a target that chose among its connector's adapters, or searched the display adapters, has no bus: an adapter
// it could not open or whose lock another program held (`edid_unread` false), or one of its connector's own that
// was opened and did not give the monitor's EDID (true).
struct AdapterFailure {
  int code = 0;
  int bus = 0;
  bool edid_unread = false;
  bool operator==(const AdapterFailure&) const = default;
};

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
  // Set where it chose or searched and has no bus for it.
  std::optional<AdapterFailure> failure;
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

// Whether the target still searches for its bus or chooses among its connector's adapters.
bool chooses_bus(const LayoutTarget& target);
// Whether some target does, so that the adapters are worth looking at.
bool needs_bus_search(const DesktopLayout& layout);

// The adapters a target searches for its EDID (`LayoutTarget::search`): those of its card, or (an empty path) of the
// display controllers whose connectors link no adapter; never a connector's own.
std::vector<int> searched_buses(const std::filesystem::path& card, std::span<const DrmConnector> connectors,
                                std::span<const DisplayAdapter> adapters);

// The EDID's base block, which names the monitor: what an adapter is asked for at 0x50.
std::vector<std::uint8_t> base_block(const std::vector<std::uint8_t>& edid);

// The refresh rate of a mode as a fraction; 0/0 when the mode does not tell.
std::pair<std::uint32_t, std::uint32_t> refresh_of(const RandrMode& mode);

}  // namespace sorivane
