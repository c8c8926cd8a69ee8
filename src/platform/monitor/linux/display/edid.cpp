#include "platform/monitor/linux/display/edid.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <numeric>

namespace sorivane {
namespace {

constexpr std::array<std::uint8_t, 8> kHeader{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
constexpr std::size_t kFirstDescriptor = 54;
constexpr std::size_t kDescriptorSize = 18;
constexpr std::size_t kDescriptorCount = 4;
constexpr std::size_t kDescriptorTextOffset = 5;
constexpr std::uint8_t kMonitorNameTag = 0xFC;
constexpr std::uint8_t kSerialTextTag = 0xFF;

std::string maker_code(std::uint8_t high, std::uint8_t low) {
  const unsigned bits = (unsigned{high} << 8) | low;
  std::string code;
  for (const int shift : {10, 5, 0}) code.push_back(static_cast<char>('@' + ((bits >> shift) & 0x1F)));
  return code;
}

bool is_printable_ascii(std::uint8_t byte) { return byte >= 0x20 && byte < 0x7F; }

// A descriptor's text runs up to its line feed, or up to its first NUL where a maker pads with those, and the
// blanks after it are padding. The text is meant to be ASCII: any other byte is left out, never shown.
std::string descriptor_text(std::span<const std::uint8_t> descriptor) {
  const auto field = descriptor.subspan(kDescriptorTextOffset);
  const auto end = std::ranges::find_if(field, [](std::uint8_t byte) { return byte == 0x0A || byte == 0x00; });
  std::string text;
  std::ranges::copy_if(std::ranges::subrange(field.begin(), end), std::back_inserter(text), is_printable_ascii);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

bool is_display_descriptor(std::span<const std::uint8_t> descriptor) {
  return descriptor[0] == 0 && descriptor[1] == 0 && descriptor[2] == 0;
}

}  // namespace

bool is_placeholder_serial(std::uint32_t serial) { return serial == 0 || serial == 0x01010101; }

std::optional<EdidIdentity> read_edid_identity(std::span<const std::uint8_t> edid) {
  if (edid.size() < kEdidBaseBlockSize || !std::equal(kHeader.begin(), kHeader.end(), edid.begin()))
    return std::nullopt;
  const auto base = edid.first(kEdidBaseBlockSize);
  if (std::accumulate(base.begin(), base.end(), std::uint8_t{0}) != 0) return std::nullopt;
  EdidIdentity identity;
  identity.maker = maker_code(base[8], base[9]);
  identity.product = static_cast<std::uint16_t>(base[10] | (base[11] << 8));
  identity.serial = std::uint32_t{base[12]} | (std::uint32_t{base[13]} << 8) | (std::uint32_t{base[14]} << 16) |
                    (std::uint32_t{base[15]} << 24);
  // The first descriptor of each kind that holds any text gives it.
  for (std::size_t i = 0; i < kDescriptorCount; ++i) {
    const auto descriptor = base.subspan(kFirstDescriptor + i * kDescriptorSize, kDescriptorSize);
    if (!is_display_descriptor(descriptor)) continue;
    if (descriptor[3] == kMonitorNameTag && identity.name.empty()) identity.name = descriptor_text(descriptor);
    if (descriptor[3] == kSerialTextTag && identity.serial_text.empty()) {
      identity.serial_text = descriptor_text(descriptor);
    }
  }
  return identity;
}

}  // namespace sorivane
