#include "platform/monitor/linux/adapter_search.hpp"

#include <algorithm>
#include <cerrno>

#include "platform/monitor/linux/ddc/ddc_channel.hpp"
#include "platform/monitor/linux/display/edid.hpp"
#include "platform/monitor/linux/linux_error_texts.hpp"

namespace sorivane {
namespace {

// Bytes that are a whole EDID base block; anything else may pass: a DisplayPort monitor slow to wake its AUX
// channel, a noisy read.
bool is_whole_edid(const EdidReading& reading) {
  return reading.edid && reading.edid->size() >= kEdidBaseBlockSize && read_edid_identity(*reading.edid);
}

// How much a failure of one of a connector's own adapters tells of its monitor. An adapter that could not be opened
// or that another program held says why it was not read. amdgpu's adapter that does not reach the monitor fails
// every transfer with EIO (amdgpu_dm.c amdgpu_dm_i2c_xfer for the hw bus of a native DisplayPort port; the AUX
// channel of a DP++ dongle's port alike), so any other read failure says more.
int telling(const AdapterFailure& failure) {
  if (!failure.edid_unread) return 2;
  return failure.code == EIO ? 0 : 1;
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

void AdapterSearch::find_buses(DesktopLayout& layout, std::span<const std::size_t> targets,
                               std::span<const DrmConnector> connectors, const SearchConfiguration& configuration,
                               SearchRound& round) {
  const std::lock_guard lock(mutex_);
  if (kept_for_ != configuration) {
    adapters_ = list_();
    answers_.clear();
    chosen_.clear();
    found_.clear();
    failed_once_.clear();
    kept_for_ = configuration;
  }
  for (const std::size_t t : targets) {
    LayoutTarget& target = layout.targets[t];
    if (!chooses_bus(target)) continue;
    if (target.own_adapters.empty()) {
      search_for(target, connectors, round);
    } else {
      choose_own_adapter(target, round);
    }
  }
}

// The first of the connector's adapters, the ddc link first, that answers the target's EDID. Where none does and
// one of them failed, the target keeps no bus and that failure is told, not the silence of a bus that does not reach
// the monitor; where each answered another EDID, the target takes the ddc link, as a connector with one gives it.
void AdapterSearch::choose_own_adapter(LayoutTarget& target, SearchRound& round) {
  if (const auto kept = chosen_.find(target.own_adapters); kept != chosen_.end()) {
    target.bus = kept->second;
    return;
  }
  // Without an EDID no answer can be the monitor's.
  if (target.edid.empty()) {
    target.bus = target.own_adapters.front();
    return;
  }
  const auto base = base_block(target.edid);
  std::vector<AdapterFailure> failures;
  for (const int bus : target.own_adapters) {
    const Answer& answer = answer_of(bus, true, round);
    if (answer.edid == base) {
      target.bus = chosen_[target.own_adapters] = bus;
      return;
    }
    if (answer.failure) failures.push_back(*answer.failure);
  }
  if (failures.empty()) {
    target.bus = target.own_adapters.front();
  } else {
    target.failure = *std::ranges::max_element(failures, {}, telling);
  }
}

// The one searched adapter whose EDID base block is the target's; two leave it a twin, none without a bus, with
// the first adapter this round could not open or found held as the reason.
void AdapterSearch::search_for(LayoutTarget& target, std::span<const DrmConnector> connectors, SearchRound& round) {
  const auto base = base_block(target.edid);
  if (const auto kept = found_.find(base); kept != found_.end()) {
    target.bus = kept->second;
    return;
  }
  std::vector<int> answering;
  std::optional<AdapterFailure> failure;
  for (const int bus : searched_buses(*target.search, connectors, adapters_)) {
    const Answer& answer = answer_of(bus, false, round);
    if (answer.edid == base) answering.push_back(bus);
    if (!failure) failure = answer.failure;
  }
  target.twin = answering.size() > 1;
  if (answering.size() == 1) {
    target.bus = found_[base] = answering.front();
  } else if (!target.twin) {
    target.failure = failure;
  }
}

const SearchRound::Answer& AdapterSearch::answer_of(int bus, bool own, SearchRound& round) {
  if (const auto done = round.answers_.find(bus); done != round.answers_.end()) return done->second;
  if (const auto kept = answers_.find(bus); kept != answers_.end()) {
    return round.answers_[bus] = Answer{kept->second, std::nullopt};
  }
  return round.answers_[bus] = read_answer(bus, own);
}

SearchRound::Answer AdapterSearch::read_answer(int bus, bool own) {
  EdidReading reading = read_(bus);
  // Not kept: access may be given meanwhile, and an open asks nothing of the bus.
  if (reading.open_error) return {std::nullopt, AdapterFailure{reading.open_error, bus, false}};
  if (is_whole_edid(reading)) {
    failed_once_.erase(bus);
    return {answers_[bus] = std::move(*reading.edid), std::nullopt};
  }
  const int error = reading.edid ? kBrokenEdid : reading.edid.error();
  // Another program's lock is as much a reason as a device that cannot be opened.
  if (error == EWOULDBLOCK) return {std::nullopt, AdapterFailure{error, bus, false}};
  if (own) return {std::nullopt, AdapterFailure{error, bus, true}};
  // An interrupted read says nothing of the adapter.
  if (error == EINTR) return {};
  // Nothing acknowledged at 0x50 is an empty port, kept at once; another failure is read again at the next
  // detection, and a second one in a row is kept.
  if (error != ENXIO && failed_once_.insert(bus).second) return {};
  return {answers_[bus] = std::nullopt, std::nullopt};
}

}  // namespace sorivane
