#pragma once
// Key names that come in runs, "KeyA".."KeyZ", "Digit0".."Digit9", "F1".."F24": a prefix, then a letter or
// a decimal number, mapped in order onto the codes of one key table.
#include <array>
#include <charconv>
#include <cstddef>
#include <optional>
#include <string_view>

namespace sorivane {

template <class Code>
struct KeyFamily {
  std::string_view prefix;
  bool letters;
  unsigned first;
  unsigned last;
  Code first_code;
};

// The letter, or the plain decimal number (no sign, no leading zero), after the prefix.
inline std::optional<unsigned> key_family_member(bool letters, std::string_view rest) {
  if (letters) {
    if (rest.size() != 1) return std::nullopt;
    return static_cast<unsigned char>(rest.front());
  }
  if (rest.empty() || rest.size() > 2 || (rest.size() == 2 && rest.front() == '0')) return std::nullopt;
  unsigned value = 0;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
  if (error != std::errc() || end != rest.data() + rest.size()) return std::nullopt;
  return value;
}

template <class Code, std::size_t N>
std::optional<Code> key_family_code(const std::array<KeyFamily<Code>, N>& families, std::string_view name) {
  for (const KeyFamily<Code>& family : families) {
    if (!name.starts_with(family.prefix)) continue;
    const auto member = key_family_member(family.letters, name.substr(family.prefix.size()));
    if (member && *member >= family.first && *member <= family.last)
      return static_cast<Code>(family.first_code + (*member - family.first));
  }
  return std::nullopt;
}

}  // namespace sorivane
