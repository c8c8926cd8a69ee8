#include "platform/monitor/linux/ddc/ddc_channel.hpp"

#include <algorithm>

namespace sorivane {
namespace {

// Capabilities strings are a few hundred bytes; a monitor that keeps sending is broken, and the hardware control
// is held while the read lasts.
constexpr int kMostCapabilitiesFragments = 64;
constexpr std::size_t kLongestCapabilities = 2048;

// The bytes to the device at the address, in one write.
ErrnoResult<void> send(I2cBus& bus, std::uint8_t address, std::span<const std::uint8_t> bytes) {
  if (const auto addressed = bus.talk_to(address); !addressed) return addressed;
  return bus.write(bytes);
}

std::unexpected<int> protocol_failure(ddc::ReplyFault fault) {
  return std::unexpected(fault == ddc::ReplyFault::unsupported ? EOPNOTSUPP : EPROTO);
}

}  // namespace

std::size_t DdcChannel::step_of(int attempt, DdcTries tries) const {
  if (tries == DdcTries::once_at_longest) return ddc_timing::kPaceSteps.size() - 1;
  return std::min(pace_.step() + static_cast<std::size_t>(attempt), ddc_timing::kPaceSteps.size() - 1);
}

ErrnoResult<std::vector<std::uint8_t>> DdcChannel::exchange(BusTurn turn, const std::vector<std::uint8_t>& request,
                                                            Clock::Duration wait, std::size_t reply_size) {
  ErrnoResult<std::vector<std::uint8_t>> reply = std::unexpected(EIO);
  if (const auto sent = send(turn.device(), ddc::kDisplayAddress, request); sent) {
    clock_.sleep_for(wait);
    reply = turn.device().read(reply_size);
  } else {
    reply = std::unexpected(sent.error());
  }
  turn.end(ddc_timing::kBetweenCommands);
  return reply;
}

template <class T>
ErrnoResult<T> DdcChannel::with_retries(const std::vector<std::uint8_t>& request, Wait wait, std::size_t reply_size,
                                        const ReplyReader<T>& read_reply, DdcTries tries) {
  ErrnoResult<T> outcome = std::unexpected(EPROTO);
  const int attempts = tries == DdcTries::paced ? ddc_timing::kAttempts : 1;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    const std::size_t step = step_of(attempt, tries);
    auto turn = buses_.take(bus_number_, device_);
    // The lock has been waited for a second already: another attempt would only wait again.
    if (!turn) return std::unexpected(turn.error());
    const auto reply = exchange(std::move(*turn), request, ddc_timing::kPaceSteps[step].*wait, reply_size);
    if (!reply) {
      outcome = std::unexpected(reply.error());
      continue;
    }
    auto value = read_reply(*reply);
    const bool answered = value || value.error() == ddc::ReplyFault::unsupported;
    if (answered && tries == DdcTries::paced) pace_.remember(step);
    if (value) return std::move(*value);
    outcome = protocol_failure(value.error());
    // The monitor has answered: it does not have the code, and asking again changes nothing.
    if (answered) break;
  }
  return outcome;
}

ErrnoResult<ddc::VcpValue> DdcChannel::get_vcp(std::uint8_t code, DdcTries tries) {
  return with_retries<ddc::VcpValue>(
      ddc::get_vcp_request(code), &ddc_timing::PaceStep::reply_wait, ddc::kVcpReplySize,
      [code](std::span<const std::uint8_t> bytes) { return ddc::read_vcp_reply(bytes, code); }, tries);
}

ErrnoResult<void> DdcChannel::set_vcp(std::uint8_t code, std::uint16_t value) {
  const auto request = ddc::set_vcp_request(code, value);
  ErrnoResult<void> outcome;
  for (int attempt = 0; attempt < ddc_timing::kAttempts; ++attempt) {
    auto turn = buses_.take(bus_number_, device_);
    if (!turn) return std::unexpected(turn.error());
    outcome = send(turn->device(), ddc::kDisplayAddress, request);
    if (outcome) {
      // Under the lock while the monitor applies the value; the adapter is free once it has.
      clock_.sleep_for(ddc_timing::kPaceSteps[step_of(attempt)].after_set);
      turn->end(Clock::Duration::zero());
      return outcome;
    }
    turn->end(ddc_timing::kBetweenCommands);
  }
  return outcome;
}

ErrnoResult<std::string> DdcChannel::read_capabilities() {
  std::string text;
  for (int fragments = 0; fragments < kMostCapabilitiesFragments && text.size() < kLongestCapabilities; ++fragments) {
    const auto offset = static_cast<std::uint16_t>(text.size());
    const auto fragment = with_retries<std::vector<std::uint8_t>>(
        ddc::capabilities_request(offset), &ddc_timing::PaceStep::capabilities_reply_wait, ddc::kCapabilitiesReplySize,
        [offset](std::span<const std::uint8_t> bytes) { return ddc::read_capabilities_reply(bytes, offset); });
    if (!fragment) return std::unexpected(fragment.error());
    if (fragment->empty()) {
      // Some monitors send the string's terminating NUL as part of it.
      while (!text.empty() && text.back() == '\0') text.pop_back();
      return text;
    }
    text.append(fragment->begin(), fragment->end());
  }
  return std::unexpected(kCapabilitiesTooLong);
}

ErrnoResult<std::vector<std::uint8_t>> read_edid_over_bus(BusLocks& buses, int bus, std::shared_ptr<I2cBus> device,
                                                          std::size_t size) {
  const auto turn = buses.take(bus, std::move(device));
  if (!turn) return std::unexpected(turn.error());
  constexpr std::uint8_t kStart[] = {0};
  // The EDID's EEPROM asks for no rest: the turn ends with the read.
  if (const auto sent = send(turn->device(), ddc::kEdidAddress, kStart); !sent) return std::unexpected(sent.error());
  return turn->device().read(size);
}

}  // namespace sorivane
