#pragma once
// The DDC/CI messages this program sends and the replies it accepts, as bytes on the I2C bus: a host message is
// written to the display at 0x37, a reply read from it. Framing and checksums only; no I/O.
#include <cstdint>
#include <expected>
#include <span>
#include <string_view>
#include <vector>

namespace sorivane::ddc {

inline constexpr std::uint8_t kDisplayAddress = 0x37;
inline constexpr std::uint8_t kEdidAddress = 0x50;

inline constexpr std::uint8_t kVcpBrightness = 0x10;
inline constexpr std::uint8_t kVcpColorPreset = 0x14;
inline constexpr std::uint8_t kVcpInputSource = 0x60;

// The longest reply asked for: a capabilities fragment of 32 bytes with its framing.
inline constexpr std::size_t kCapabilitiesReplySize = 38;
inline constexpr std::size_t kVcpReplySize = 11;

std::vector<std::uint8_t> get_vcp_request(std::uint8_t code);
std::vector<std::uint8_t> set_vcp_request(std::uint8_t code, std::uint16_t value);
std::vector<std::uint8_t> capabilities_request(std::uint16_t offset);

// Why a read did not give a reply that counts. A null message is the display's "not now"; the others are
// replies to something else or damaged on the way.
enum class ReplyFault { null_message, bad_framing, bad_checksum, other_reply, unsupported };

std::string_view describe(ReplyFault fault);

struct VcpValue {
  std::uint16_t current = 0;
  std::uint16_t maximum = 0;
};

// The reply to a Get VCP Feature request for `code`.
std::expected<VcpValue, ReplyFault> read_vcp_reply(std::span<const std::uint8_t> bytes, std::uint8_t code);

// The string bytes of the reply to a capabilities request at `offset`; empty at the end of the string.
std::expected<std::vector<std::uint8_t>, ReplyFault> read_capabilities_reply(std::span<const std::uint8_t> bytes,
                                                                             std::uint16_t offset);

}  // namespace sorivane::ddc
