#include "ddc_frame.hpp"

#include <numeric>

namespace sorivane::emulation {
namespace {

std::uint8_t xor_of(std::uint8_t seed, std::span<const std::uint8_t> bytes) {
  return std::accumulate(bytes.begin(), bytes.end(), seed,
                         [](std::uint8_t sum, std::uint8_t byte) { return static_cast<std::uint8_t>(sum ^ byte); });
}

}  // namespace

Result<Bytes> parse_host_message(std::span<const std::uint8_t> message) {
  if (message.size() < 3) return fail("length");
  if (message[0] != kHostSource) return fail("source byte");
  const std::uint8_t length = message[1];
  if ((length & kLengthFlag) == 0 || (length & ~kLengthFlag) != message.size() - 3) return fail("length");
  // The destination address counts in the checksum although it is not among the bytes written.
  if (xor_of(kDisplayAddress, message.first(message.size() - 1)) != message.back()) return fail("checksum");
  return Bytes(message.begin() + 2, message.end() - 1);
}

Bytes frame_reply(std::span<const std::uint8_t> data) {
  Bytes reply{kDisplayAddress, static_cast<std::uint8_t>(kLengthFlag | data.size())};
  reply.insert(reply.end(), data.begin(), data.end());
  // The host's read address 0x50 counts in the checksum.
  reply.push_back(xor_of(kHostAddress, reply));
  return reply;
}

Bytes with_broken_checksum(Bytes reply) {
  reply.back() ^= 0xFF;
  return reply;
}

}  // namespace sorivane::emulation
