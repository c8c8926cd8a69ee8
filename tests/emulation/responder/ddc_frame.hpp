#pragma once
// The DDC/CI framing on the wire: what a host writes to address 0x37 and what the display answers.
#include <cstdint>
#include <span>
#include <vector>

#include "base/result.hpp"

namespace sorivane::emulation {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint8_t kHostSource = 0x51;
inline constexpr std::uint8_t kDisplayAddress = 0x6E;
inline constexpr std::uint8_t kHostAddress = 0x50;
inline constexpr std::uint8_t kLengthFlag = 0x80;

// The data of a host message {0x51, 0x80 | n, data..., chk}; the error names what is wrong with it.
Result<Bytes> parse_host_message(std::span<const std::uint8_t> message);

// {0x6E, 0x80 | n, data..., chk}; an empty `data` gives the null message.
Bytes frame_reply(std::span<const std::uint8_t> data);

// The same reply with its checksum spoilt.
Bytes with_broken_checksum(Bytes reply);

}  // namespace sorivane::emulation
