#pragma once
// EDID base blocks for the tests, with the fields a test sets and a checksum that holds.
#include <algorithm>
#include <cstdint>
#include <numeric>
#include <string_view>
#include <vector>

namespace sorivane::test {

struct EdidFields {
  std::uint8_t maker_high = 0x10, maker_low = 0xAC;  // "DEL"
  std::uint16_t product = 0x40F7;
  std::uint32_t serial = 0x12345678;
  std::string_view name = "U2720Q";
  std::string_view serial_text = "";
};

inline void put_descriptor(std::vector<std::uint8_t>& edid, std::size_t slot, std::uint8_t tag, std::string_view text) {
  const std::size_t at = 54 + slot * 18;
  edid[at + 3] = tag;
  std::size_t i = at + 5;
  for (const char c : text) edid[i++] = static_cast<std::uint8_t>(c);
  if (i < at + 18) edid[i++] = 0x0A;
  while (i < at + 18) edid[i++] = 0x20;
}

inline void put_checksum(std::vector<std::uint8_t>& edid) {
  edid[127] = static_cast<std::uint8_t>(256 - std::accumulate(edid.begin(), edid.end() - 1, 0) % 256);
}

inline std::vector<std::uint8_t> edid_with(const EdidFields& fields) {
  std::vector<std::uint8_t> edid(128, 0);
  for (int i = 1; i < 7; ++i) edid[i] = 0xFF;
  edid[8] = fields.maker_high;
  edid[9] = fields.maker_low;
  edid[10] = fields.product & 0xFF;
  edid[11] = fields.product >> 8;
  for (int i = 0; i < 4; ++i) edid[12 + i] = (fields.serial >> (8 * i)) & 0xFF;
  edid[54] = 0x01;  // the first slot holds a timing, not a descriptor
  if (!fields.name.empty()) put_descriptor(edid, 1, 0xFC, fields.name);
  if (!fields.serial_text.empty()) put_descriptor(edid, 2, 0xFF, fields.serial_text);
  put_checksum(edid);
  return edid;
}

// The 13 bytes of a descriptor's text field as a real monitor writes them, whatever they hold.
inline void put_raw_descriptor(std::vector<std::uint8_t>& edid, std::size_t slot, std::uint8_t tag,
                               std::string_view field) {
  const std::size_t at = 54 + slot * 18;
  std::fill_n(edid.begin() + static_cast<std::ptrdiff_t>(at), 18, std::uint8_t{0});
  edid[at + 3] = tag;
  std::copy_n(field.begin(), std::min<std::size_t>(field.size(), 13),
              edid.begin() + static_cast<std::ptrdiff_t>(at + 5));
  put_checksum(edid);
}

}  // namespace sorivane::test
