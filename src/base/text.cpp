/*
 * Converts between UTF-8 and UTF-16 and trims, measures and case-folds UTF-8 text. Two decoders do
 * the parsing. decode_utf16 hands scalars and lone surrogates to callbacks, so the lossy and
 * strict conversions differ only in how they treat a lone one. decode_utf8_at reads one scalar and
 * moves the index on, and both utf8_to_utf16 and trim_white_space loop over it.
 */
#include "base/text.hpp"

#include <algorithm>

namespace sorivane {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool is_high_surrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low_surrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Expects a valid scalar, as neither surrogates nor values above 0x10FFFF are checked here. U+20AC
// takes the three-byte branch and becomes E2 82 AC.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Decodes UTF-16 units, calling on_unpaired for each lone surrogate; stops at the first NUL.
template <class OnScalar, class OnUnpaired>
void decode_utf16(std::u16string_view units, OnScalar on_scalar, OnUnpaired on_unpaired) {
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t u = units[i];
    if (u == 0) return;
    if (is_high_surrogate(u) && i + 1 < units.size() && is_low_surrogate(units[i + 1])) {
      // Each surrogate carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      on_scalar(0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else if (is_high_surrogate(u) || is_low_surrogate(u)) {
      on_unpaired();
    } else {
      on_scalar(u);
    }
  }
}

// Decodes one scalar of UTF-8 at text[i], advancing i; nothing for an invalid sequence (i moves by one).
std::optional<char32_t> decode_utf8_at(std::string_view text, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  // A stray continuation byte has length 0, and a lead above F4 could only encode values past
  // 0x10FFFF. The size test must come before the loop, which reads the following bytes unchecked.
  if (length == 0 || lead > 0xF4 || i + length > text.size()) {
    ++i;
    return std::nullopt;
  }
  // Keeps the payload bits of the lead: the mask is 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4.
  char32_t c = lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) {
      // Skips the lead alone, so the byte that broke the sequence is decoded afresh: E2 41 42
      // gives one failure, then A and B.
      ++i;
      return std::nullopt;
    }
    c = (c << 6) | (byte(i + k) & 0x3F);
  }
  static constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
  // Refuses overlong forms, as C0 80 decodes to 0, below the two-byte minimum of 0x80.
  if (c < kMinimum[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++i;
    return std::nullopt;
  }
  i += length;
  return c;
}

}  // namespace

std::string utf16_to_utf8_lossy(std::u16string_view units) {
  std::string out;
  decode_utf16(
      units, [&](char32_t c) { append_utf8(out, c); }, [&] { append_utf8(out, kReplacement); });
  return out;
}

std::string utf16_to_utf8_lossy(const char16_t* units, std::size_t capacity) {
  return utf16_to_utf8_lossy(std::u16string_view(units, capacity));
}

std::optional<std::string> utf16_to_utf8_strict(std::u16string_view units) {
  std::string out;
  bool valid = true;
  // Decoding runs on after a lone surrogate, but the text built so far is then discarded. Units
  // after a NUL are not examined, so they cannot make the input invalid.
  decode_utf16(
      units, [&](char32_t c) { append_utf8(out, c); }, [&] { valid = false; });
  if (!valid) return std::nullopt;
  return out;
}

std::u16string utf8_to_utf16(std::string_view text) {
  std::u16string out;
  for (std::size_t i = 0; i < text.size();) {
    // Each failed step yields its own replacement, so a truncated E2 82 becomes two U+FFFD.
    const char32_t c = decode_utf8_at(text, i).value_or(kReplacement);
    if (c >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

bool is_unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool seen_content = false;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    const auto c = decode_utf8_at(text, i);
    if (c && is_unicode_white_space(*c)) continue;
    if (!seen_content) begin = start;
    seen_content = true;
    // Moves past each piece of content, so inner white space is kept and trailing white space is
    // left out. An invalid byte counts as content.
    end = i;
  }
  return seen_content ? text.substr(begin, end - begin) : std::string_view();
}

bool is_blank(std::string_view text) { return trim_white_space(text).empty(); }

std::size_t count_scalar_values(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char b) { return (static_cast<unsigned char>(b) & 0xC0) != 0x80; }));
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& b : out)
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
  return out;
}

std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& b : out)
    if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 'a' + 'A');
  return out;
}

}  // namespace sorivane
