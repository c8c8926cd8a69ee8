#include "platform/monitor/linux/adapter_search.hpp"

#include <cerrno>

#include "platform/monitor/linux/ddc/ddc_channel.hpp"
#include "platform/monitor/linux/display/edid.hpp"

namespace sorivane {
namespace {

// A bus another program holds, or one that lost arbitration, may answer next time; any other failure is the
// answer of a port with nothing at 0x50.
bool may_answer_later(int error) { return error == EWOULDBLOCK || error == EAGAIN || error == EINTR; }

}  // namespace

SearchConfiguration search_configuration(const RandrScreen& screen, std::span<const DrmConnector> connectors) {
  SearchConfiguration configuration{.config_timestamp = screen.config_timestamp, .connectors = {}, .outputs = {}};
  for (const DrmConnector& connector : connectors) {
    configuration.connectors.emplace_back(connector.name, connector.status, connector.edid);
  }
  for (const RandrOutput& output : screen.outputs) configuration.outputs.push_back(output.edid);
  return configuration;
}

std::optional<UnopenedAdapter> AdapterSearch::find_buses(DesktopLayout& layout,
                                                         std::span<const DrmConnector> connectors,
                                                         const SearchConfiguration& configuration) {
  const std::lock_guard lock(mutex_);
  if (kept_for_ != configuration) {
    adapters_ = read_display_adapters();
    answers_.clear();
    kept_for_ = configuration;
  }
  std::optional<UnopenedAdapter> unopened;
  find_buses_by_edid(layout, connectors, adapters_, [&](int bus) { return edid_on(bus, unopened); });
  return unopened;
}

std::optional<std::vector<std::uint8_t>> AdapterSearch::edid_on(int bus, std::optional<UnopenedAdapter>& unopened) {
  if (const auto kept = answers_.find(bus); kept != answers_.end()) return kept->second;
  const std::string path = i2c_device_path(bus);
  auto device = I2cDevice::open(path, clock_);
  if (!device) {
    // Not kept: access may be given meanwhile, and an open asks nothing of the bus.
    if (!unopened) unopened = UnopenedAdapter{device.error(), path};
    return std::nullopt;
  }
  auto edid = read_edid_over_bus(buses_, bus, std::move(*device), kEdidBaseBlockSize);
  if (!edid && may_answer_later(edid.error())) return std::nullopt;
  return answers_[bus] = edid ? std::optional(std::move(*edid)) : std::nullopt;
}

}  // namespace sorivane
