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

EdidReader edid_reader(BusLocks& buses, Clock& clock) {
  return [&buses, &clock](int bus) {
    auto device = I2cDevice::open(i2c_device_path(bus), clock);
    if (!device) return EdidReading{.open_error = device.error(), .edid = std::unexpected(device.error())};
    return EdidReading{.open_error = 0, .edid = read_edid_over_bus(buses, bus, std::move(*device), kEdidBaseBlockSize)};
  };
}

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
    adapters_ = list_();
    answers_.clear();
    kept_for_ = configuration;
  }
  std::optional<UnopenedAdapter> unopened;
  find_buses_by_edid(layout, connectors, adapters_, [&](int bus) { return edid_on(bus, unopened); });
  return unopened;
}

std::optional<std::vector<std::uint8_t>> AdapterSearch::edid_on(int bus, std::optional<UnopenedAdapter>& unopened) {
  if (const auto kept = answers_.find(bus); kept != answers_.end()) return kept->second;
  EdidReading reading = read_(bus);
  if (reading.open_error) {
    // Not kept: access may be given meanwhile, and an open asks nothing of the bus.
    if (!unopened) unopened = UnopenedAdapter{reading.open_error, i2c_device_path(bus)};
    return std::nullopt;
  }
  if (!reading.edid && may_answer_later(reading.edid.error())) {
    // Another program's lock is as much a reason as a device that cannot be opened.
    if (!unopened && reading.edid.error() == EWOULDBLOCK) unopened = UnopenedAdapter{EWOULDBLOCK, i2c_device_path(bus)};
    return std::nullopt;
  }
  return answers_[bus] = reading.edid ? std::optional(std::move(*reading.edid)) : std::nullopt;
}

}  // namespace sorivane
