#include "platform/monitor/linux/adapter_search.hpp"

#include <cerrno>

#include "platform/monitor/linux/ddc/ddc_channel.hpp"
#include "platform/monitor/linux/display/edid.hpp"

namespace sorivane {
namespace {

// A bus another program holds, or one that lost arbitration, may answer next time.
bool may_answer_later(int error) { return error == EWOULDBLOCK || error == EAGAIN || error == EINTR; }

// Nothing acknowledged at 0x50: an empty port, whose answer stays until the configuration changes.
bool is_no_answer(const EdidReading& reading) { return !reading.edid && reading.edid.error() == ENXIO; }

// Any other failure, or bytes that are no EDID base block, may pass: a DisplayPort monitor slow to wake its AUX
// channel, a noisy read.
bool is_whole_edid(const EdidReading& reading) {
  return reading.edid && reading.edid->size() >= kEdidBaseBlockSize && read_edid_identity(*reading.edid);
}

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
    chosen_.clear();
    failed_once_.clear();
    kept_for_ = configuration;
  }
  Unopened unopened;
  const auto read = [&](int bus) { return edid_on(bus, unopened); };
  choose_kept_own_adapters(layout);
  choose_own_adapters(layout, read);
  keep_own_adapter_choices(layout);
  fall_back_to_first_adapters(layout, unopened.buses);
  find_buses_by_edid(layout, connectors, adapters_, read);
  return unopened.first;
}

// A connector's adapter once found answers for all its adapters: the others are not read again, even where their
// reads would be tried again.
void AdapterSearch::choose_kept_own_adapters(DesktopLayout& layout) const {
  for (LayoutTarget& target : layout.targets) {
    const auto kept = chosen_.find(target.own_adapters);
    if (!target.bus && kept != chosen_.end()) target.bus = kept->second;
  }
}

void AdapterSearch::keep_own_adapter_choices(const DesktopLayout& layout) {
  for (const LayoutTarget& target : layout.targets) {
    if (target.bus && !target.own_adapters.empty()) chosen_.emplace(target.own_adapters, *target.bus);
  }
}

void AdapterSearch::Unopened::note(int code, int bus) {
  buses.insert(bus);
  if (!first) first = UnopenedAdapter{code, i2c_device_path(bus)};
}

std::optional<std::vector<std::uint8_t>> AdapterSearch::edid_on(int bus, Unopened& unopened) {
  if (const auto kept = answers_.find(bus); kept != answers_.end()) return kept->second;
  EdidReading reading = read_(bus);
  if (reading.open_error) {
    // Not kept: access may be given meanwhile, and an open asks nothing of the bus.
    unopened.note(reading.open_error, bus);
    return std::nullopt;
  }
  if (!reading.edid && may_answer_later(reading.edid.error())) {
    // Another program's lock is as much a reason as a device that cannot be opened.
    if (reading.edid.error() == EWOULDBLOCK) unopened.note(EWOULDBLOCK, bus);
    return std::nullopt;
  }
  if (is_whole_edid(reading)) {
    failed_once_.erase(bus);
    return answers_[bus] = std::move(*reading.edid);
  }
  // A failure that may pass is read again at the next detection; a second one in a row is kept.
  if (!is_no_answer(reading) && failed_once_.insert(bus).second) return std::nullopt;
  return answers_[bus] = std::nullopt;
}

}  // namespace sorivane
