/*
 * Requests are built by putting the source byte and flagged length before the data and an XOR
 * checksum after it. Replies are taken apart in the reverse direction: one shared step validates
 * the frame and exposes its data, then the reader for each kind of reply checks that the data
 * answers the request made and extracts the result. Nothing is remembered between calls, so the
 * caller passes the code or offset again when it reads the reply.
 */
#include "platform/monitor/linux/ddc/ddc_frames.hpp"

#include <array>
#include <utility>

namespace sorivane::ddc {
namespace {

// The destination address counts in a host message's checksum, and the host's own read address (0x50) in a
// reply's, though neither is among the bytes passed to write or got from read.
constexpr std::uint8_t kHostMessageSeed = 0x6E;
constexpr std::uint8_t kReplySeed = 0x50;
constexpr std::uint8_t kHostSource = 0x51;
constexpr std::uint8_t kDisplaySource = 0x6E;
constexpr std::uint8_t kLengthFlag = 0x80;

constexpr std::uint8_t kGetVcpOpcode = 0x01;
constexpr std::uint8_t kGetVcpReplyOpcode = 0x02;
constexpr std::uint8_t kSetVcpOpcode = 0x03;
constexpr std::uint8_t kCapabilitiesOpcode = 0xF3;
constexpr std::uint8_t kCapabilitiesReplyOpcode = 0xE3;
constexpr std::size_t kVcpReplyLength = 8;
constexpr std::size_t kMaxFragment = 32;

// XORs the seed with each byte in turn. A request for code 0x10 is 51 82 01 10 AC, since 0x6E ^
// 0x51 ^ 0x82 ^ 0x01 ^ 0x10 = 0xAC.
std::uint8_t checksum(std::uint8_t seed, std::span<const std::uint8_t> bytes) {
  for (const std::uint8_t byte : bytes) seed ^= byte;
  return seed;
}

std::vector<std::uint8_t> host_message(std::initializer_list<std::uint8_t> data) {
  std::vector<std::uint8_t> message;
  message.reserve(data.size() + 3);
  message.push_back(kHostSource);
  // Flag and length share one byte, so the data must stay below 128 bytes; the requests built here
  // have two to four.
  message.push_back(static_cast<std::uint8_t>(kLengthFlag | data.size()));
  for (const std::uint8_t byte : data) message.push_back(byte);
  message.push_back(checksum(kHostMessageSeed, message));
  return message;
}

std::uint8_t high_byte(std::uint16_t value) { return static_cast<std::uint8_t>(value >> 8); }
std::uint8_t low_byte(std::uint16_t value) { return static_cast<std::uint8_t>(value & 0xFF); }
std::uint16_t word(std::uint8_t high, std::uint8_t low) { return static_cast<std::uint16_t>((high << 8) | low); }

// The data bytes of a well-formed reply.
std::expected<std::span<const std::uint8_t>, ReplyFault> reply_data(std::span<const std::uint8_t> bytes) {
  // Source, length and checksum are the least a frame can hold, and the size test has to come
  // first to keep the indexing in bounds.
  if (bytes.size() < 3 || bytes[0] != kDisplaySource || (bytes[1] & kLengthFlag) == 0) {
    return std::unexpected(ReplyFault::bad_framing);
  }
  const std::size_t length = bytes[1] & ~kLengthFlag;
  // Bytes after the checksum are ignored, as a read asks for the longest reply and a shorter one
  // may leave a tail.
  if (bytes.size() < length + 3) return std::unexpected(ReplyFault::bad_framing);
  if (checksum(kReplySeed, bytes.first(length + 2)) != bytes[length + 2]) {
    return std::unexpected(ReplyFault::bad_checksum);
  }
  // Tested after the checksum, so that only an intact empty frame, 6E 80 BE, counts as a null
  // message.
  if (length == 0) return std::unexpected(ReplyFault::null_message);
  // A view into the caller's bytes, valid only as long as they are.
  return bytes.subspan(2, length);
}

constexpr std::array<std::pair<ReplyFault, std::string_view>, 5> kFaultTexts{{
    {ReplyFault::null_message, "null message"},
    {ReplyFault::bad_framing, "bad framing"},
    {ReplyFault::bad_checksum, "bad checksum"},
    {ReplyFault::other_reply, "reply to another request"},
    {ReplyFault::unsupported, "unsupported VCP code"},
}};

}  // namespace

std::vector<std::uint8_t> get_vcp_request(std::uint8_t code) { return host_message({kGetVcpOpcode, code}); }

std::vector<std::uint8_t> set_vcp_request(std::uint8_t code, std::uint16_t value) {
  return host_message({kSetVcpOpcode, code, high_byte(value), low_byte(value)});
}

std::vector<std::uint8_t> capabilities_request(std::uint16_t offset) {
  return host_message({kCapabilitiesOpcode, high_byte(offset), low_byte(offset)});
}

std::string_view describe(ReplyFault fault) {
  for (const auto& [known, text] : kFaultTexts) {
    if (known == fault) return text;
  }
  return "unknown fault";
}

std::expected<VcpValue, ReplyFault> read_vcp_reply(std::span<const std::uint8_t> bytes, std::uint8_t code) {
  const auto data = reply_data(bytes);
  if (!data) return std::unexpected(data.error());
  // The echoed code is compared before the result byte is looked at, so a reply about another code
  // cannot mark this one as unsupported.
  if (data->size() != kVcpReplyLength || (*data)[0] != kGetVcpReplyOpcode || (*data)[2] != code) {
    return std::unexpected(ReplyFault::other_reply);
  }
  if ((*data)[1] != 0) return std::unexpected(ReplyFault::unsupported);
  // Both values come high byte first: data 02 00 10 00 00 64 00 32 gives maximum 100 and current
  // 50.
  return VcpValue{.current = word((*data)[6], (*data)[7]), .maximum = word((*data)[4], (*data)[5])};
}

std::expected<std::vector<std::uint8_t>, ReplyFault> read_capabilities_reply(std::span<const std::uint8_t> bytes,
                                                                             std::uint16_t offset) {
  const auto data = reply_data(bytes);
  if (!data) return std::unexpected(data.error());
  // The echoed offset must match, or a fragment from elsewhere in the string would be appended in
  // the wrong place.
  if (data->size() < 3 || data->size() > 3 + kMaxFragment || (*data)[0] != kCapabilitiesReplyOpcode ||
      word((*data)[1], (*data)[2]) != offset) {
    return std::unexpected(ReplyFault::other_reply);
  }
  // Exactly three data bytes leave an empty vector, which ends the caller's loop.
  return std::vector<std::uint8_t>(data->begin() + 3, data->end());
}

}  // namespace sorivane::ddc
