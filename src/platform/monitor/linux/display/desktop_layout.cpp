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

std::vector<EdidHolder> holders(const auto& items, auto name, auto edid) {
  std::vector<EdidHolder> result;
  for (const auto& item : items) result.push_back({std::invoke(name, item), std::invoke(edid, item)});
  return result;
}

// The outputs that drive an active CRTC, in the server's order, each with its place among all outputs.
std::vector<std::size_t> active_outputs(const RandrScreen& screen) {
  std::vector<std::size_t> active;
  for (std::size_t i = 0; i < screen.outputs.size(); ++i) {
    if (active_crtc(screen, screen.outputs[i].crtc)) active.push_back(i);
  }
  return active;
}

std::vector<LayoutTarget> targets_of(const RandrScreen& screen, std::span<const std::size_t> outputs,
                                     std::span<const DrmConnector> connectors) {
  std::vector<LayoutTarget> targets;
  std::vector<OutputIdentity> identities;
  for (const std::size_t i : outputs) {
    const RandrOutput& output = screen.outputs[i];
    const auto edid = read_edid_identity(output.edid);
    LayoutTarget target;
    target.connector = output.name;
    if (edid) {
      target.edid = output.edid;
      target.friendly_name = edid->name;
    }
    targets.push_back(std::move(target));
    identities.push_back({output.name, edid});
  }
  const auto paths = monitor_device_paths(identities);
  const auto partners = pair_by_edid(holders(targets, &LayoutTarget::connector, &LayoutTarget::edid),
                                     holders(connectors, &DrmConnector::name, &DrmConnector::edid));
  for (std::size_t t = 0; t < targets.size(); ++t) {
    targets[t].device_path = paths[t];
    const DrmConnector* partner = partners[t] ? &connectors[*partners[t]] : nullptr;
    targets[t].output_technology =
        output_technology_of(partner ? without_card(partner->name) : std::string_view(targets[t].connector));
    if (partner && partner->bus) {
      targets[t].bus = partner->bus;
      targets[t].bus_from_connector = true;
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

bool needs_bus_search(const DesktopLayout& layout) {
  return std::ranges::any_of(layout.targets, [](const LayoutTarget& t) { return !t.bus && !t.edid.empty(); });
}

void find_buses_by_edid(DesktopLayout& layout, std::span<const DrmConnector> connectors,
                        std::span<const int> display_buses, const EdidOverBus& read_edid) {
  std::vector<std::size_t> searching;
  for (std::size_t t = 0; t < layout.targets.size(); ++t) {
    if (!layout.targets[t].bus && !layout.targets[t].edid.empty()) searching.push_back(t);
  }
  if (searching.empty()) return;
  std::vector<EdidHolder> adapters;
  std::vector<int> adapter_buses;
  for (const int bus : display_buses) {
    const bool named =
        std::ranges::any_of(connectors, [&](const DrmConnector& c) { return c.bus == bus && !c.edid.empty(); });
    const bool taken = std::ranges::any_of(layout.targets, [&](const LayoutTarget& t) { return t.bus == bus; });
    if (named || taken) continue;
    if (auto edid = read_edid(bus)) {
      adapters.push_back({"", std::move(*edid)});
      adapter_buses.push_back(bus);
    }
  }
  // The base block names the monitor; an adapter is asked for that much.
  std::vector<EdidHolder> wanted;
  for (const std::size_t t : searching) {
    const auto& edid = layout.targets[t].edid;
    wanted.push_back({layout.targets[t].connector, {edid.begin(), edid.begin() + kEdidBaseBlockSize}});
  }
  const auto partners = pair_by_edid(wanted, adapters);
  for (std::size_t w = 0; w < searching.size(); ++w) {
    if (partners[w]) layout.targets[searching[w]].bus = adapter_buses[*partners[w]];
  }
}

}  // namespace sorivane
