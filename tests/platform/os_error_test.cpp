/*
 * Pins the format of system error texts: the bare message, then the code in parentheses.
 */
#include "platform/os_error.hpp"

#include <gtest/gtest.h>

namespace sorivane {
namespace {

TEST(OsErrorText, IsTheSystemMessageFollowedByTheSignedCode) {
  const std::string text = os_error_text(2);
  EXPECT_TRUE(text.ends_with(" (os error 2)")) << text;
  // Strictly longer than the suffix, so some message must precede it.
  EXPECT_GT(text.size(), std::string(" (os error 2)").size());
  EXPECT_EQ(text, os_error_message(2) + " (os error 2)");
  EXPECT_TRUE(os_error_text(-2147024891).ends_with(" (os error -2147024891)"));
}

TEST(OsErrorText, MessageHasNoTrailingBlanks) {
  for (const std::int32_t code : {2, 5, 32}) {
    const std::string message = os_error_message(code);
    // An empty message would pass the next check, because npos equals size() - 1 once that wraps
    // around.
    ASSERT_FALSE(message.empty());
    EXPECT_EQ(message.find_last_not_of(" \t\r\n\f"), message.size() - 1) << message;
  }
}

}  // namespace
}  // namespace sorivane
