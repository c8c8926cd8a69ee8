#include "platform/monitor/linux/ddc/capabilities.hpp"

#include <algorithm>
#include <cctype>
#include <string>

#include "platform/monitor/linux/ddc/ddc_frames.hpp"

namespace sorivane {
namespace {

constexpr std::uint16_t kFirstPresetValue = 3;  // 4000 K
constexpr std::uint32_t kPresetCount = 8;       // up to 11500 K

bool is_hex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// Where the contents of the top-level group `name(` begin, or npos. Groups nest; only a name right after the
// string's opening parenthesis or a closing one counts, so "vcpname(" does not read as "vcp(".
std::size_t group_contents(std::string_view text, std::string_view name) {
  int depth = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '(') {
      ++depth;
    } else if (text[i] == ')') {
      --depth;
    } else if (depth <= 1 && text.substr(i).starts_with(name) && i + name.size() < text.size() &&
               text[i + name.size()] == '(' && (i == 0 || !std::isalnum(static_cast<unsigned char>(text[i - 1])))) {
      return i + name.size() + 1;
    }
  }
  return std::string_view::npos;
}

// Hex numbers two digits at a time, since some monitors leave out the blanks between them.
class HexReader {
 public:
  explicit HexReader(std::string_view text, std::size_t at) : text_(text), at_(at) {}

  // The next byte, or nothing at a parenthesis or the end; blanks are skipped.
  std::optional<std::uint8_t> byte() {
    skip_blanks();
    if (at_ + 1 >= text_.size() || !is_hex(text_[at_]) || !is_hex(text_[at_ + 1])) return std::nullopt;
    const auto value = static_cast<std::uint8_t>(std::stoi(std::string(text_.substr(at_, 2)), nullptr, 16));
    at_ += 2;
    return value;
  }
  bool take(char c) {
    skip_blanks();
    if (at_ >= text_.size() || text_[at_] != c) return false;
    ++at_;
    return true;
  }

 private:
  void skip_blanks() {
    while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) ++at_;
  }
  std::string_view text_;
  std::size_t at_;
};

}  // namespace

std::optional<VcpCodes> read_vcp_codes(std::string_view capabilities) {
  const std::size_t start = group_contents(capabilities, "vcp");
  if (start == std::string_view::npos) return std::nullopt;
  HexReader reader(capabilities, start);
  VcpCodes codes;
  while (const auto code = reader.byte()) {
    auto& values = codes[*code];
    if (!reader.take('(')) continue;
    while (const auto value = reader.byte()) values.push_back(*value);
    if (!reader.take(')')) return std::nullopt;
  }
  if (!reader.take(')')) return std::nullopt;
  return codes;
}

MonitorCapabilities color_capabilities(const VcpCodes& codes) {
  MonitorCapabilities capabilities;
  const auto presets = codes.find(ddc::kVcpColorPreset);
  if (presets == codes.end()) return capabilities;
  capabilities.flags = kMonitorCapsColorTemperature;
  for (const std::uint16_t value : presets->second) {
    if (const std::uint32_t code = color_code_from_preset_value(value)) {
      capabilities.supported_color_temperatures |= 1u << (code - 1);
    }
  }
  return capabilities;
}

std::uint32_t color_code_from_preset_value(std::uint16_t value) {
  if (value < kFirstPresetValue || value >= kFirstPresetValue + kPresetCount) return 0;
  return value - kFirstPresetValue + 1;
}

std::optional<std::uint16_t> preset_value_from_color_code(std::uint32_t code) {
  if (code < 1 || code > kPresetCount) return std::nullopt;
  return static_cast<std::uint16_t>(code - 1 + kFirstPresetValue);
}

}  // namespace sorivane
