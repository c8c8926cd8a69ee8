#include "platform/monitor/linux/display/desktop_layout.hpp"

#include <algorithm>
#include <limits>
#include <numeric>

#include "platform/monitor/linux/display/connector_kinds.hpp"
#include "platform/monitor/linux/display/edid.hpp"
#include "platform/monitor/linux/display/monitor_identity.hpp"
#include "platform/monitor/linux/display/output_pairing.hpp"

namespace sorivane {
namespace {

constexpr std::string_view kDevicePrefix = "\\\\.\\DISPLAY";

const RandrCrtc* active_crtc(const RandrScreen& screen, std::uint32_t id) {
  const auto found = std::ranges::find(screen.crtcs, id, &RandrCrtc::id);
  return (id != 0 && found != screen.crtcs.end() && found->mode != 0) ? &*found : nullptr;
}

const RandrMode* mode_of(const RandrScreen& screen, std::uint32_t id) {
  const auto found = std::ranges::find(screen.modes, id, &RandrMode::id);
  return found == screen.modes.end() ? nullptr : &*found;
}

// The outputs that drive an active CRTC, in the server's order, each with its place among all outputs.
std::vector<std::size_t> active_outputs(const RandrScreen& screen) {
  std::vector<std::size_t> active;
  for (std::size_t i = 0; i < screen.outputs.size(); ++i) {
    if (active_crtc(screen, screen.outputs[i].crtc)) active.push_back(i);
  }
  return active;
}

template <class Items>
std::size_t count_showing(const Items& items, const std::vector<std::uint8_t>& edid) {
  return static_cast<std::size_t>(std::ranges::count_if(items, [&](const auto& item) { return item.edid == edid; }));
}

// A target that no connector gave a bus searches the display adapters only where its EDID tells it from every
// other monitor: shown by no other active output and by no other connector (a connected twin that the X server
// does not light counts), and only on the card whose connector shows it, unless that card has no I2C at all.
void plan_search(LayoutTarget& target, const DrmConnector* partner, std::span<const LayoutTarget> targets,
                 std::span<const DrmConnector> connectors) {
  if (target.edid.empty()) return;
  const std::size_t other_connectors = count_showing(connectors, target.edid) - (partner ? 1 : 0);
  if (count_showing(targets, target.edid) > 1 || other_connectors > 0) {
    target.twin = true;
  } else if (!partner) {
    target.search = std::filesystem::path();
  } else if (partner->card_is_display_controller) {
    target.search = partner->card_device;
  }
}

std::vector<LayoutTarget> targets_of(const RandrScreen& screen, std::span<const std::size_t> outputs,
                                     std::span<const DrmConnector> connectors) {
  std::vector<LayoutTarget> targets;
  std::vector<OutputIdentity> identities;
  std::vector<PairingOutput> pairing;
  for (const std::size_t i : outputs) {
    const RandrOutput& output = screen.outputs[i];
    const auto edid = read_edid_identity(output.edid);
    LayoutTarget target;
    target.connector = output.name;
    if (edid) {
      target.edid = output.edid;
      target.friendly_name = edid->name;
    }
    pairing.push_back({output.name, target.edid, output.connector_id, names_outputs_as_kernel(output.provider)});
    targets.push_back(std::move(target));
    identities.push_back({output.name, edid});
  }
  const auto paths = monitor_device_paths(identities);
  const auto partners = pair_outputs(pairing, connectors);
  for (std::size_t t = 0; t < targets.size(); ++t) {
    LayoutTarget& target = targets[t];
    target.device_path = paths[t];
    const DrmConnector* partner = partners[t] ? &connectors[*partners[t]] : nullptr;
    target.output_technology =
        output_technology_of(partner ? without_card(partner->name) : std::string_view(target.connector));
    // A laptop's panel has no DDC/CI: nothing goes to its adapter, and no other adapter is read for it.
    target.internal = is_internal_panel(target.output_technology);
    if (target.internal) continue;
    if (partner && partner->adapters.size() == 1) {
      target.bus = partner->adapters.front();
    } else if (partner && partner->adapters.size() > 1) {
      target.own_adapters = partner->adapters;
    } else {
      plan_search(target, partner, targets, connectors);
    }
  }
  return targets;
}

}  // namespace

std::pair<std::uint32_t, std::uint32_t> refresh_of(const RandrMode& mode) {
  std::uint64_t numerator = mode.dot_clock;
  std::uint64_t denominator = std::uint64_t{mode.htotal} * mode.vtotal;
  if (numerator == 0 || denominator == 0) return {0, 0};
  // An interlaced mode shows two fields per frame; a double-scanned one draws every line twice.
  if (mode.flags & kRandrInterlace) numerator *= 2;
  if (mode.flags & kRandrDoubleScan) denominator *= 2;
  const std::uint64_t common = std::gcd(numerator, denominator);
  numerator /= common;
  denominator /= common;
  while (std::max(numerator, denominator) > std::numeric_limits<std::uint32_t>::max()) {
    numerator = (numerator + 1) / 2;
    denominator = (denominator + 1) / 2;
  }
  return {static_cast<std::uint32_t>(numerator), static_cast<std::uint32_t>(denominator)};
}

DesktopLayout build_desktop_layout(const RandrScreen& screen, std::span<const DrmConnector> connectors) {
  const auto outputs = active_outputs(screen);
  DesktopLayout layout;
  layout.targets = targets_of(screen, outputs, connectors);
  for (std::size_t t = 0; t < outputs.size(); ++t) {
    const RandrOutput& output = screen.outputs[outputs[t]];
    const auto same_crtc = std::ranges::find_if(layout.monitors, [&](const LayoutMonitor& monitor) {
      return screen.outputs[outputs[monitor.targets.front()]].crtc == output.crtc;
    });
    if (same_crtc != layout.monitors.end()) {
      same_crtc->targets.push_back(t);
      continue;
    }
    const RandrCrtc& crtc = *active_crtc(screen, output.crtc);
    LayoutMonitor monitor;
    monitor.device = std::string(kDevicePrefix) + std::to_string(outputs[t] + 1);
    monitor.left = crtc.x;
    monitor.top = crtc.y;
    monitor.width = crtc.width;
    monitor.height = crtc.height;
    monitor.targets = {t};
    if (const RandrMode* mode = mode_of(screen, crtc.mode)) {
      std::tie(monitor.refresh_numerator, monitor.refresh_denominator) = refresh_of(*mode);
    }
    layout.monitors.push_back(std::move(monitor));
  }
  const auto primary = std::ranges::find_if(layout.monitors, [&](const LayoutMonitor& monitor) {
    return std::ranges::any_of(monitor.targets,
                               [&](std::size_t t) { return screen.outputs[outputs[t]].id == screen.primary_output; });
  });
  // A server without a primary output puts the first monitor first, as desktops then do.
  if (!layout.monitors.empty()) (primary != layout.monitors.end() ? *primary : layout.monitors.front()).primary = true;
  return layout;
}

bool chooses_bus(const LayoutTarget& target) { return (target.search || !target.own_adapters.empty()) && !target.bus; }

bool needs_bus_search(const DesktopLayout& layout) { return std::ranges::any_of(layout.targets, chooses_bus); }

namespace {

bool is_connectors_own(std::span<const DrmConnector> connectors, int bus) {
  return std::ranges::any_of(
      connectors, [&](const DrmConnector& c) { return std::ranges::find(c.adapters, bus) != c.adapters.end(); });
}

// No connector of the controller has an adapter of its own: it shows none (a driver without DRM), or its driver
// links none (NVIDIA's).
bool links_no_adapter(std::span<const DrmConnector> connectors, const std::filesystem::path& controller) {
  return std::ranges::none_of(
      connectors, [&](const DrmConnector& c) { return c.card_device == controller && !c.adapters.empty(); });
}

}  // namespace

std::vector<int> searched_buses(const std::filesystem::path& card, std::span<const DrmConnector> connectors,
                                std::span<const DisplayAdapter> adapters) {
  std::vector<int> buses;
  for (const DisplayAdapter& adapter : adapters) {
    const bool on_card = card.empty() ? links_no_adapter(connectors, adapter.controller) : adapter.controller == card;
    if (on_card && !is_connectors_own(connectors, adapter.bus)) buses.push_back(adapter.bus);
  }
  return buses;
}

std::vector<std::uint8_t> base_block(const std::vector<std::uint8_t>& edid) {
  return {edid.begin(), edid.begin() + static_cast<std::ptrdiff_t>(std::min(edid.size(), kEdidBaseBlockSize))};
}

}  // namespace sorivane
