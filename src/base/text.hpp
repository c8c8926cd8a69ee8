#pragma once
// Unicode helpers shared by every layer: UTF-16 from the OS, White_Space trimming, scalar counting.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace sorivane {

// Converts up to the first NUL or the end of the array; each unpaired surrogate becomes U+FFFD.
std::string utf16_to_utf8_lossy(const char16_t* units, std::size_t capacity);
std::string utf16_to_utf8_lossy(std::u16string_view units);

// Strict conversion: nothing when the input holds an unpaired surrogate.
std::optional<std::string> utf16_to_utf8_strict(std::u16string_view units);

// UTF-8 to UTF-16; invalid sequences become U+FFFD.
std::u16string utf8_to_utf16(std::string_view text);

// The Unicode White_Space property.
bool is_unicode_white_space(char32_t c);

// Trims leading and trailing Unicode White_Space from valid UTF-8.
std::string_view trim_white_space(std::string_view text);

// True when the text is empty or only White_Space.
bool is_blank(std::string_view text);

// Number of Unicode scalar values of valid UTF-8 text.
std::size_t count_scalar_values(std::string_view text);

// ASCII-only case folding; other bytes are left as they are.
std::string ascii_lower(std::string_view text);
std::string ascii_upper(std::string_view text);

}  // namespace sorivane
