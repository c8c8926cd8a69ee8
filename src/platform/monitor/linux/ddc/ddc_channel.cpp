#include "platform/monitor/linux/ddc/ddc_channel.hpp"

#include <cerrno>

namespace sorivane {
namespace {

// Capabilities strings are a few hundred bytes; a monitor that keeps sending is broken.
constexpr std::size_t kLongestCapabilities = 8192;

// The bytes to the device at the address, in one write.
ErrnoResult<void> send(I2cBus& bus, std::uint8_t address, std::span<const std::uint8_t> bytes) {
  if (const auto addressed = bus.talk_to(address); !addressed) return addressed;
  return bus.write(bytes);
}

std::unexpected<int> protocol_failure(ddc::ReplyFault fault) {
  return std::unexpected(fault == ddc::ReplyFault::unsupported ? EOPNOTSUPP : EPROTO);
}

}  // namespace

Clock::TimePoint BusSchedule::ready_at(int bus) const {
  const std::lock_guard lock(mutex_);
  const auto found = ready_.find(bus);
  return found == ready_.end() ? Clock::TimePoint{} : found->second;
}

void BusSchedule::set_ready_at(int bus, Clock::TimePoint when) {
  const std::lock_guard lock(mutex_);
  ready_[bus] = when;
}

void DdcChannel::wait_for_bus() {
  const auto ready = schedule_.ready_at(bus_number_);
  const auto now = clock_.now();
  if (ready > now) clock_.sleep_for(ready - now);
}

void DdcChannel::rest_after_command() {
  schedule_.set_ready_at(bus_number_, clock_.now() + ddc_timing::kBetweenCommands);
}

ErrnoResult<std::vector<std::uint8_t>> DdcChannel::exchange(const std::vector<std::uint8_t>& request,
                                                            Clock::Duration wait, std::size_t reply_size) {
  wait_for_bus();
  const I2cExchange held(bus_);
  if (!held.locked()) return std::unexpected(held.locked().error());
  ErrnoResult<std::vector<std::uint8_t>> reply = std::unexpected(EIO);
  if (const auto sent = send(bus_, ddc::kDisplayAddress, request); sent) {
    clock_.sleep_for(wait);
    reply = bus_.read(reply_size);
  } else {
    reply = std::unexpected(sent.error());
  }
  rest_after_command();
  return reply;
}

template <class T>
ErrnoResult<T> DdcChannel::with_retries(const std::vector<std::uint8_t>& request, Clock::Duration wait,
                                        std::size_t reply_size, const ReplyReader<T>& read_reply) {
  ErrnoResult<T> outcome = std::unexpected(EPROTO);
  for (int attempt = 0; attempt < ddc_timing::kAttempts; ++attempt) {
    const auto reply = exchange(request, wait, reply_size);
    if (!reply) {
      outcome = std::unexpected(reply.error());
      continue;
    }
    auto value = read_reply(*reply);
    if (value) return std::move(*value);
    outcome = protocol_failure(value.error());
    // The monitor has answered: it does not have the code, and asking again changes nothing.
    if (value.error() == ddc::ReplyFault::unsupported) break;
  }
  return outcome;
}

ErrnoResult<ddc::VcpValue> DdcChannel::get_vcp(std::uint8_t code) {
  return with_retries<ddc::VcpValue>(
      ddc::get_vcp_request(code), ddc_timing::kReplyWait, ddc::kVcpReplySize,
      [code](std::span<const std::uint8_t> bytes) { return ddc::read_vcp_reply(bytes, code); });
}

ErrnoResult<void> DdcChannel::set_vcp(std::uint8_t code, std::uint16_t value) {
  const auto request = ddc::set_vcp_request(code, value);
  ErrnoResult<void> outcome;
  for (int attempt = 0; attempt < ddc_timing::kAttempts; ++attempt) {
    wait_for_bus();
    {
      const I2cExchange held(bus_);
      outcome = held.locked() ? send(bus_, ddc::kDisplayAddress, request) : held.locked();
    }
    if (outcome) {
      clock_.sleep_for(ddc_timing::kAfterSet);
      schedule_.set_ready_at(bus_number_, clock_.now());
      return outcome;
    }
    rest_after_command();
  }
  return outcome;
}

ErrnoResult<std::string> DdcChannel::read_capabilities() {
  std::string text;
  while (text.size() < kLongestCapabilities) {
    const auto offset = static_cast<std::uint16_t>(text.size());
    const auto fragment = with_retries<std::vector<std::uint8_t>>(
        ddc::capabilities_request(offset), ddc_timing::kCapabilitiesReplyWait, ddc::kCapabilitiesReplySize,
        [offset](std::span<const std::uint8_t> bytes) { return ddc::read_capabilities_reply(bytes, offset); });
    if (!fragment) return std::unexpected(fragment.error());
    if (fragment->empty()) {
      // Some monitors send the string's terminating NUL as part of it.
      while (!text.empty() && text.back() == '\0') text.pop_back();
      return text;
    }
    text.append(fragment->begin(), fragment->end());
  }
  return std::unexpected(EPROTO);
}

ErrnoResult<std::vector<std::uint8_t>> read_edid_over_bus(I2cBus& bus, std::size_t size) {
  const I2cExchange held(bus);
  if (!held.locked()) return std::unexpected(held.locked().error());
  constexpr std::uint8_t kStart[] = {0};
  if (const auto sent = send(bus, ddc::kEdidAddress, kStart); !sent) return std::unexpected(sent.error());
  return bus.read(size);
}

}  // namespace sorivane
