#pragma once
// The identity a monitor gives in its EDID base block: who made it, which model, which unit, and its name.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace sorivane {

inline constexpr std::size_t kEdidBaseBlockSize = 128;

struct EdidIdentity {
  std::string maker;  // the three-letter manufacturer code, as the bits spell it
  std::uint16_t product = 0;
  std::uint32_t serial = 0;  // the numeric serial; 0 when the monitor gives none
  std::string serial_text;   // the serial-number descriptor, when there is one
  std::string name;          // the monitor-name descriptor; empty when there is none
};

// Nothing for bytes that are not an EDID base block (too short, wrong header or checksum).
std::optional<EdidIdentity> read_edid_identity(std::span<const std::uint8_t> edid);

// A numeric serial that names no unit: left unset, or the pattern many makers write instead.
bool is_placeholder_serial(std::uint32_t serial);

}  // namespace sorivane
