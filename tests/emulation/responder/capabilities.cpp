/*
 * Finds the values listed for one code in a single forward pass: the top-level groups are skipped
 * up to the first vcp group, then its codes are walked until the wanted one has a bracketed list.
 * The helpers share one Scanner, so each must be entered just past its group's opening bracket.
 */
#include "capabilities.hpp"

#include <cctype>
#include <charconv>

namespace sorivane::emulation {
namespace {

// Reads the string a token at a time: names, hex numbers and brackets; spaces separate.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  bool at_end() {
    skip_spaces();
    return position_ == text_.size();
  }
  bool take(char bracket) {
    skip_spaces();
    if (position_ == text_.size() || text_[position_] != bracket) return false;
    ++position_;
    return true;
  }
  std::string_view word() {
    skip_spaces();
    const std::size_t start = position_;
    while (position_ < text_.size() && std::isalnum(static_cast<unsigned char>(text_[position_]))) ++position_;
    return text_.substr(start, position_ - start);
  }
  // Past the group whose opening bracket has been taken.
  void skip_group() {
    // The bracket already taken is depth 1: from "05 (06) 08) 10" this stops just past the second
    // ')'. An unclosed group ends with the text.
    for (int depth = 1; depth > 0 && position_ < text_.size(); ++position_) {
      depth += text_[position_] == '(' ? 1 : text_[position_] == ')' ? -1 : 0;
    }
  }

 private:
  void skip_spaces() {
    while (position_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[position_]))) ++position_;
  }

  std::string_view text_;
  std::size_t position_ = 0;
};

std::optional<std::uint16_t> hex_number(std::string_view word) {
  std::uint16_t value = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value, 16);
  // The end check refuses "1G", where parsing stops at the G; the error check refuses "10000",
  // which overflows 16 bits.
  if (word.empty() || error != std::errc{} || end != word.data() + word.size()) return std::nullopt;
  return value;
}

std::optional<std::vector<std::uint16_t>> value_list(Scanner& scanner) {
  std::vector<std::uint16_t> values;
  // Empty brackets give an empty list, not none. In an unclosed list, word() comes back empty at
  // the end of the text and hex_number refuses it, which ends the loop.
  while (!scanner.take(')')) {
    const auto value = hex_number(scanner.word());
    if (!value) return std::nullopt;
    values.push_back(*value);
  }
  return values;
}

std::optional<std::vector<std::uint16_t>> values_in_vcp_group(Scanner& scanner, std::uint8_t code) {
  while (!scanner.take(')')) {
    const auto listed = hex_number(scanner.word());
    if (!listed) return std::nullopt;
    // In "10 14(05 06 08))" the bare 10 is passed over here, and code 0x14 yields 5, 6, 8.
    if (!scanner.take('(')) continue;
    if (*listed == code) return value_list(scanner);
    scanner.skip_group();
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::vector<std::uint16_t>> listed_values(std::string_view capabilities, std::uint8_t code) {
  Scanner scanner(capabilities);
  if (!scanner.take('(')) return std::nullopt;
  while (!scanner.at_end()) {
    const std::string_view name = scanner.word();
    if (name.empty() || !scanner.take('(')) return std::nullopt;
    if (name == "vcp") return values_in_vcp_group(scanner, code);
    scanner.skip_group();
  }
  return std::nullopt;
}

}  // namespace sorivane::emulation
