/*
 * Checks how values are put into a message's "{}" placeholders, including when their numbers do
 * not match.
 */
#include "base/message.hpp"

#include <gtest/gtest.h>

namespace sorivane {
namespace {

TEST(FormatMessage, FillsPlaceholdersInOrderWithDecimalNumbers) {
  EXPECT_EQ(format_message("{} 台螢幕，{}%", 3, -12), "3 台螢幕，-12%");
  EXPECT_EQ(format_message("{}", 4294967295u), "4294967295");
}

TEST(FormatMessage, NeverFillsPlaceholdersThatComeFromValues) {
  // Inserted text is not scanned again: the "{}" inside the first value stays, and "x" goes to the
  // template's second placeholder.
  EXPECT_EQ(format_message("無效的快捷鍵 {}：{}", "Ctrl+{}", "x"), "無效的快捷鍵 Ctrl+{}：x");
}

TEST(FormatMessage, LeavesSurplusPlaceholdersAndIgnoresSurplusValues) {
  EXPECT_EQ(format_message("{} and {}", "a"), "a and {}");
  EXPECT_EQ(format_message("only", "a"), "only");
  // A lone brace is ordinary text and uses up no value.
  EXPECT_EQ(format_message("{", "a"), "{");
}

}  // namespace
}  // namespace sorivane
