/*
 * Pins down which texts parse_json_document accepts, judged by whether the result holds a value,
 * and checks the node tree it builds from one rich document. In that tree an object's entries sit
 * in `members`, in source order, and an array's in `items`.
 */
#include "settings/json_reader.hpp"

#include <gtest/gtest.h>

#include <string>

namespace sorivane {
namespace {

TEST(JsonReader, RefusesWhatTheLibraryWouldLetThrough) {
  const std::string cases[] = {
      "",
      "\xEF\xBB\xBF{}",                // byte-order mark
      std::string("{}\0garbage", 10),  // the library stops at NUL
      std::string("{}\n\0", 4),
      "{} x",
      "{}{}",
      "\f{}",              // form feed is no JSON white space
      "{\"a\":\"\xC3\"}",  // invalid UTF-8
      "[1e999]",
      "{\"a\":1,}",
  };
  for (const std::string& text : cases) EXPECT_FALSE(parse_json_document(text)) << testing::PrintToString(text);
}

TEST(JsonReader, AcceptsTheFourWhiteSpacesAround) { EXPECT_TRUE(parse_json_document(" \t\r\n{}\r\n\n \t")); }

TEST(JsonReader, KeepsRepeatedMembersInOrderAndTellsNumberKinds) {
  const auto node =
      parse_json_document(R"({"a":1,"b":-0,"a":2.5,"\u0061":"x","n":null,"t":true,"l":[18446744073709551615]})");
  ASSERT_TRUE(node) << node.error();
  ASSERT_EQ(node->members.size(), 7u);
  const auto& m = node->members;
  EXPECT_EQ(m[0].key, "a");
  EXPECT_EQ(m[0].value.kind, JsonKind::unsigned_integer);
  EXPECT_EQ(m[1].value.kind, JsonKind::signed_integer);  // -0 keeps its minus sign
  EXPECT_EQ(m[2].value.kind, JsonKind::floating);
  EXPECT_EQ(m[3].key, "a");
  EXPECT_EQ(m[3].value.text, "x");
  EXPECT_EQ(m[4].value.kind, JsonKind::null);
  EXPECT_TRUE(m[5].value.boolean);
  // The largest 64-bit unsigned value; a detour through double would round it.
  EXPECT_EQ(m[6].value.items.at(0).unsigned_value, 18446744073709551615u);
}

TEST(JsonReader, LimitsNesting) {
  const auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_TRUE(parse_json_document(nested(kMaxJsonDepth)));
  EXPECT_FALSE(parse_json_document(nested(kMaxJsonDepth + 1)));
  // A parser that recursed before checking the depth could run out of stack here.
  EXPECT_FALSE(parse_json_document(nested(1'000'000)));
}

}  // namespace
}  // namespace sorivane
