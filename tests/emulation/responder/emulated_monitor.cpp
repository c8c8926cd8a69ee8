/*
 * Plays one monitor's side of an I2C bus, one transfer per call. A transfer first meets the
 * bus-wide fault, then goes by address to the EDID or the DDC/CI half, and otherwise ends
 * unacknowledged. A DDC/CI write parses the request, and its handler may leave a framed reply in
 * reply_; a later read delivers it or a null message, depending on the time passed and the faults
 * still to be played. So a request has to be written before its reply can be read.
 */
#include "emulated_monitor.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>

#include "capabilities.hpp"

namespace sorivane::emulation {
namespace {

constexpr std::uint8_t kBrightness = 0x10;
constexpr std::uint8_t kColorPreset = 0x14;
constexpr std::size_t kCapabilitiesFragment = 32;
constexpr std::size_t kEepromSize = 256;

std::string hex(unsigned value) {
  std::array<char, 8> text{};
  std::snprintf(text.data(), text.size(), "0x%02X", value);
  return text.data();
}

std::uint8_t high(std::uint16_t value) { return static_cast<std::uint8_t>(value >> 8); }
std::uint8_t low(std::uint16_t value) { return static_cast<std::uint8_t>(value); }
std::uint16_t word(std::uint8_t high_byte, std::uint8_t low_byte) {
  return static_cast<std::uint16_t>(high_byte << 8 | low_byte);
}

// Only records the wait in not_before and does not sleep, so the caller has to hold the transfer
// back until then.
Outcome no_acknowledge(const BusConfig& config, TimePoint now) {
  Outcome outcome;
  outcome.error = ENXIO;
  if (config.nack_ms > 0) {
    outcome.not_before = now + std::chrono::milliseconds(config.nack_ms);
    outcome.note["nack_ms"] = config.nack_ms;
  }
  return outcome;
}

Outcome failed_transfer(int error) {
  Outcome outcome;
  outcome.error = error;
  outcome.note["fails_with"] = error;
  return outcome;
}

// Why the request numbered `seen` of `code` is within a fault that passes after `counts` of them, or none.
std::optional<std::string> within_first(const std::map<std::uint8_t, int>& counts, std::uint8_t code, int seen,
                                        const char* what) {
  // Requests count from 1: with a count of 2, requests 1 and 2 are within the fault and 3 is past
  // it.
  const auto count = counts.find(code);
  if (count == counts.end() || seen > count->second) return std::nullopt;
  return std::string(what) + " for its first " + std::to_string(count->second) + " requests";
}

// Why the Get VCP request numbered `seen` of `code` gets no reply at all, or none when it gets one.
std::optional<std::string> unanswered_because(const DdcConfig& ddc, std::uint8_t code, int seen) {
  if (ddc.unanswered_vcp.contains(code)) return "never answers this code";
  return within_first(ddc.unanswered_first, code, seen, "unanswered");
}

void fail_emulation(Outcome& outcome, const std::string& text) {
  outcome.error = EIO;
  outcome.note["emulation_error"] = text;
}

// The reply, then zeros to the end of the host's buffer.
void put_reply(std::span<std::uint8_t> buffer, const Bytes& reply) {
  // Zeroing comes first so that none of the caller's old bytes show behind a short reply; a reply
  // longer than the buffer is cut off.
  std::ranges::fill(buffer, 0);
  std::copy_n(reply.begin(), std::min(reply.size(), buffer.size()), buffer.begin());
}

Outcome null_reply(std::span<std::uint8_t> buffer, const char* why) {
  put_reply(buffer, frame_reply({}));
  Outcome outcome;
  outcome.note["reply"] = "null";
  outcome.note["why"] = why;
  return outcome;
}

// Violations of a Set VCP: the monitor layer writes brightness and colour presets and nothing else.
std::vector<std::string> set_violations(const DdcConfig& ddc, std::uint8_t code, std::uint16_t value) {
  const std::string what = "set of VCP " + hex(code) + " to " + std::to_string(value);
  if (code != kBrightness && code != kColorPreset) return {what + ", which is neither brightness nor colour preset"};
  if (code == kColorPreset) {
    const auto listed = listed_values(ddc.capabilities, kColorPreset);
    if (!listed || std::ranges::find(*listed, value) == listed->end())
      return {what + ", which the capabilities do not list"};
  }
  // A code without a vcp entry has no maximum to break; a value equal to the maximum passes.
  if (const auto feature = ddc.vcp.find(code); feature != ddc.vcp.end() && value > feature->second.maximum) {
    return {what + ", above its maximum " + std::to_string(feature->second.maximum)};
  }
  return {};
}

}  // namespace

// One row per opcode understood. write_ddc demands exactly `length` bytes before it calls
// `answer`, which is why the handlers index their data without checking.
struct EmulatedMonitor::Request {
  std::uint8_t opcode;
  const char* name;
  std::size_t length;  // the data bytes, opcode included
  void (EmulatedMonitor::*answer)(std::span<const std::uint8_t> data, Outcome& outcome);
};

const std::vector<EmulatedMonitor::Request>& EmulatedMonitor::requests() {
  static const std::vector<Request> table{
      {0x01, "get_vcp", 2, &EmulatedMonitor::get_vcp},
      {0x03, "set_vcp", 4, &EmulatedMonitor::set_vcp},
      {0xF3, "capabilities", 3, &EmulatedMonitor::capabilities},
  };
  return table;
}

EmulatedMonitor::EmulatedMonitor(const BusConfig& config, VcpValues& values) : config_(config), values_(values) {
  restart_retries();
}

// Both budgets are per delivered reply: with null_replies 2 and bad_checksums 1, ready reads give
// null, null, broken, then the good reply. A new request does not refill them, so a host that asks
// again still uses them up.
void EmulatedMonitor::restart_retries() {
  null_replies_left_ = config_.ddc ? config_.ddc->null_replies : 0;
  broken_replies_left_ = config_.ddc ? config_.ddc->bad_checksums : 0;
}

// Counts as it answers, so call it once per transfer; reads and writes draw on the same count.
// With failing_transfers 3 the fourth call finds the count at its limit and returns false from
// then on.
bool EmulatedMonitor::fails_now() {
  if (config_.fails_with == 0) return false;
  if (!config_.failing_transfers) return true;
  if (failed_transfers_ == *config_.failing_transfers) return false;
  ++failed_transfers_;
  return true;
}

Outcome EmulatedMonitor::write(std::uint16_t address, std::span<const std::uint8_t> bytes, TimePoint now) {
  // The fault comes before any address check, so a failed write moves no EDID pointer and drops no
  // pending reply.
  if (fails_now()) return failed_transfer(config_.fails_with);
  if (address == kEdidAddress && config_.edid) return write_edid(bytes);
  if (address == kDdcAddress && config_.ddc) return write_ddc(bytes, now);
  return no_acknowledge(config_, now);
}

Outcome EmulatedMonitor::read(std::uint16_t address, std::span<std::uint8_t> buffer, TimePoint now) {
  if (fails_now()) return failed_transfer(config_.fails_with);
  if (address == kEdidAddress && config_.edid) return read_edid(buffer);
  if (address == kDdcAddress && config_.ddc) return read_ddc(buffer, now);
  return no_acknowledge(config_, now);
}

Outcome EmulatedMonitor::write_edid(std::span<const std::uint8_t> bytes) {
  Outcome outcome;
  if (bytes.empty()) return outcome;
  edid_pointer_ = bytes[0];
  outcome.note["request"] = "edid_offset";
  outcome.note["offset"] = edid_pointer_;
  return outcome;
}

Outcome EmulatedMonitor::read_edid(std::span<std::uint8_t> buffer) {
  Outcome outcome;
  outcome.note["reply"] = "edid";
  outcome.note["offset"] = edid_pointer_;
  // Like an EEPROM the pointer wraps at 256; a 128-byte EDID shows twice in that space.
  const Bytes& edid = *config_.edid;
  for (std::uint8_t& byte : buffer) {
    // Pointer 130 in a 128-byte EDID reads byte 2. The size must not be 0, which the config parser
    // ensures by taking only 128 or 256 bytes.
    byte = edid[edid_pointer_ % kEepromSize % edid.size()];
    edid_pointer_ = static_cast<std::uint8_t>(edid_pointer_ + 1);
  }
  return outcome;
}

Outcome EmulatedMonitor::write_ddc(std::span<const std::uint8_t> bytes, TimePoint now) {
  // Dropped before parsing, so after a malformed request too the next read finds nothing pending.
  reply_.reset();
  Outcome outcome;
  const auto data = parse_host_message(bytes);
  if (!data || data->empty()) {
    outcome.note["request"] = "bad";
    outcome.note["why"] = data ? "no opcode" : data.error();
    return outcome;
  }
  const auto known = std::ranges::find(requests(), (*data)[0], &Request::opcode);
  if (known == requests().end()) {
    const bool save = (*data)[0] == 0x0C;
    outcome.note["request"] = save ? "save_current_settings" : "opcode " + hex((*data)[0]);
    outcome.violations.push_back(save ? "Save Current Settings" : "DDC/CI opcode " + hex((*data)[0]));
    return outcome;
  }
  outcome.note["request"] = known->name;
  if (data->size() != known->length) {
    outcome.note["request"] = "bad";
    outcome.note["why"] = std::string("length of ") + known->name;
    return outcome;
  }
  requested_at_ = now;
  (this->*known->answer)(*data, outcome);
  return outcome;
}

Outcome EmulatedMonitor::read_ddc(std::span<std::uint8_t> buffer, TimePoint now) {
  if (!config_.ddc->answers) return null_reply(buffer, "never answers");
  if (!reply_) return null_reply(buffer, "no request pending");
  // Early reads return before the countdown below, so polling too soon uses up no null_replies.
  // With reply_ms 40 a read after 39 ms is too early, one after 40 ms is not.
  if (now - requested_at_ < std::chrono::milliseconds(config_.ddc->reply_ms)) return null_reply(buffer, "not ready");
  if (null_replies_left_ > 0) {
    --null_replies_left_;
    return null_reply(buffer, "null_replies");
  }
  Outcome outcome;
  outcome.note["reply"] = reply_kind_;
  // A copy, so that a broken delivery leaves reply_ intact and the host can read again without a
  // new request.
  Bytes reply = *reply_;
  if (broken_replies_left_ > 0) {
    --broken_replies_left_;
    reply = with_broken_checksum(std::move(reply));
    outcome.note["checksum"] = "broken";
  } else {
    // A good reply is delivered once; the next read finds no request pending, and the fault
    // budgets start over for the next reply.
    reply_.reset();
    restart_retries();
  }
  put_reply(buffer, reply);
  return outcome;
}

void EmulatedMonitor::get_vcp(std::span<const std::uint8_t> data, Outcome& outcome) {
  const std::uint8_t code = data[1];
  outcome.note["vcp"] = code;
  if (!config_.ddc->answers) return;
  // One count per code serves both passing faults: with unanswered_first 1 and unsupported_first
  // 3, request 1 gets no reply, 2 and 3 are unsupported and 4 is answered from vcp.
  const int seen = ++get_vcp_requests_[code];
  if (const auto why = unanswered_because(*config_.ddc, code, seen)) {
    // No reply to this request, nor to one before it.
    reply_.reset();
    outcome.note["why"] = *why;
    return;
  }
  const auto unsupported = within_first(config_.ddc->unsupported_first, code, seen, "unsupported");
  const auto feature = config_.ddc->vcp.find(code);
  // The unsupported answer, result byte 0x01; it stands unless the code is in vcp and outside its
  // unsupported count.
  Bytes reply_data{0x02, 0x01, code, 0x00, 0x00, 0x00, 0x00, 0x00};
  if (unsupported) {
    outcome.note["why"] = *unsupported;
  } else if (feature != config_.ddc->vcp.end()) {
    const auto stored = values_.current(code);
    if (!stored) return fail_emulation(outcome, stored.error());
    // A value held in values_ wins over the configured one. Current 50 of maximum 100 ends the
    // reply data in 00 64 00 32.
    const std::uint16_t current = stored->value_or(feature->second.current);
    const std::uint16_t maximum = feature->second.maximum;
    reply_data = {0x02, 0x00, code, 0x00, high(maximum), low(maximum), high(current), low(current)};
  }
  reply_ = frame_reply(reply_data);
  reply_kind_ = "get_vcp";
}

void EmulatedMonitor::set_vcp(std::span<const std::uint8_t> data, Outcome& outcome) {
  const std::uint8_t code = data[1];
  const std::uint16_t value = word(data[2], data[3]);
  outcome.note["vcp"] = code;
  outcome.note["value"] = value;
  // A violation is only reported; the value is still stored below if the code is kept.
  outcome.violations = set_violations(*config_.ddc, code, value);
  const bool kept = config_.ddc->vcp.contains(code) || code == kColorPreset;
  // No reply either way: reply_ stays empty, so a read after a set gives a null message.
  if (!config_.ddc->answers || !kept) return;
  if (const auto stored = values_.store(code, value); !stored) fail_emulation(outcome, stored.error());
}

void EmulatedMonitor::capabilities(std::span<const std::uint8_t> data, Outcome& outcome) {
  const std::uint16_t offset = word(data[1], data[2]);
  outcome.note["offset"] = offset;
  if (!config_.ddc->answers) return;
  Bytes reply_data{0xE3, data[1], data[2]};
  const std::string fragment =
      config_.ddc->endless_capabilities > 0 ? endless_fragment(offset) : capabilities_fragment(offset);
  reply_data.insert(reply_data.end(), fragment.begin(), fragment.end());
  reply_ = frame_reply(reply_data);
  reply_kind_ = "capabilities";
}

std::string EmulatedMonitor::capabilities_fragment(std::uint16_t offset) const {
  const std::string& text = config_.ddc->capabilities;
  // Clamped because substr throws for a start past the end. A 70-byte string gives 6 bytes at
  // offset 64 and none from 70 on, which is how the host learns the end.
  const std::size_t start = std::min<std::size_t>(offset, text.size());
  return text.substr(start, kCapabilitiesFragment);
}

std::string EmulatedMonitor::endless_fragment(std::uint16_t offset) const {
  // The string as if it went on repeating; spaces when there is none.
  const std::string& text = config_.ddc->capabilities;
  std::string fragment;
  // `at` is wider than the offset, so it runs on past 65535 without wrapping. With "abcde", offset
  // 7 and 4 bytes the fragment is "cdea".
  for (std::size_t at = offset; fragment.size() < static_cast<std::size_t>(config_.ddc->endless_capabilities); ++at) {
    fragment += text.empty() ? ' ' : text[at % text.size()];
  }
  return fragment;
}

}  // namespace sorivane::emulation
