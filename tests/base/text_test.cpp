/*
 * Checks the conversions between UTF-8 and UTF-16 and the small text helpers, mostly on input
 * where bytes, code units and code points differ.
 */
#include "base/text.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace sorivane {
namespace {

// The units are a vector so that a zero can stand in the middle and the array can end without one.
struct Utf16Case {
  std::vector<char16_t> units;
  std::string expected;
};

TEST(Utf16ToUtf8, StopsAtNulOrArrayEndAndReplacesUnpairedSurrogates) {
  // The pair D83D DE00 is U+1F600, four bytes in UTF-8, and EF BF BD is the replacement character
  // U+FFFD. In the last case the first D83D has no partner and is replaced, while the second still
  // pairs with DE00.
  const std::vector<Utf16Case> cases = {
      {{u'A', u'B', 0, u'C'}, "AB"},
      {{u'A', u'B'}, "AB"},
      {{0x4EAE, 0x5EA6}, "亮度"},
      {{0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
      {{0xDE00, u'x'}, "\xEF\xBF\xBDx"},
      {{0xD83D, u'x'}, "\xEF\xBF\xBDx"},
      {{u'x', 0xD83D}, "x\xEF\xBF\xBD"},
      {{0xD83D, 0}, "\xEF\xBF\xBD"},
      {{0xD83D, 0xD83D, 0xDE00}, "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf16_to_utf8_lossy(c.units.data(), c.units.size()), c.expected);
  }
}

TEST(Utf16ToUtf8, StrictConversionRefusesUnpairedSurrogates) {
  EXPECT_EQ(utf16_to_utf8_strict(u"ok"), "ok");
  const char16_t lone[] = {u'a', 0xD800};
  EXPECT_FALSE(utf16_to_utf8_strict(std::u16string_view(lone, 2)).has_value());
}

TEST(Utf8ToUtf16, RoundTripsAndReplacesInvalidBytes) {
  const std::string text = "亮度 \xF0\x9F\x98\x80";
  const std::u16string units = utf8_to_utf16(text);
  EXPECT_EQ(utf16_to_utf8_lossy(units), text);
  // The byte FF never occurs in UTF-8, so it becomes one U+FFFD and the text before it is kept.
  EXPECT_EQ(utf8_to_utf16("a\xFF"), u"a\uFFFD");
}

TEST(WhiteSpace, TrimsUnicodeWhiteSpaceOnly) {
  EXPECT_EQ(trim_white_space("\u3000 \t名稱\u00A0\u2028"), "名稱");
  // The zero-width space and U+FEFF do not have Unicode's White_Space property, so they stay,
  // unlike U+3000, U+00A0 and U+2028 above.
  EXPECT_EQ(trim_white_space("\u200Bx\uFEFF"), "\u200Bx\uFEFF");
  EXPECT_TRUE(is_blank(" \u3000\u0085"));
  EXPECT_FALSE(is_blank("\u200B"));
  EXPECT_TRUE(is_blank(""));
}

TEST(CountScalarValues, CountsCodePointsNotBytes) {
  EXPECT_EQ(count_scalar_values("ab"), 2u);
  // Two characters of three bytes and one of four: 10 bytes, 3 code points.
  EXPECT_EQ(count_scalar_values("亮度\xF0\x9F\x98\x80"), 3u);
}

TEST(AsciiCase, ChangesOnlyAsciiLetters) {
  // The bytes of a non-ASCII letter are left alone, so the Ä keeps its case.
  EXPECT_EQ(ascii_lower("\\\\?\\DISPLAY#DEL40F7#Ä"), "\\\\?\\display#del40f7#Ä");
  EXPECT_EQ(ascii_upper("ctrl ä"), "CTRL ä");
}

}  // namespace
}  // namespace sorivane
