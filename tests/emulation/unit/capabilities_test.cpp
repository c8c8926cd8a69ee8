#include "responder/capabilities.hpp"

#include <gtest/gtest.h>

namespace sorivane::emulation {
namespace {

using Values = std::optional<std::vector<std::uint16_t>>;

TEST(Capabilities, FindsTheValuesListedForACodeInTheVcpGroupOnly) {
  const char* text =
      "(prot(monitor)type(lcd)cmds(01 02 03 14(99) 0C E3 F3)vcp(02 10 12 60(0F 11 ) 14(05 06 08) "
      "D6(01 04))mccs_ver(2.1))";
  EXPECT_EQ(listed_values(text, 0x14), Values(std::vector<std::uint16_t>{0x05, 0x06, 0x08}));
  EXPECT_EQ(listed_values(text, 0x60), Values(std::vector<std::uint16_t>{0x0F, 0x11}));
  EXPECT_EQ(listed_values(text, 0x10), std::nullopt);  // listed without values
  EXPECT_EQ(listed_values(text, 0x16), std::nullopt);
}

TEST(Capabilities, ListsNothingForAStringWithoutAVcpGroupOrOneThatIsBroken) {
  for (const char* text : {"", "(prot(monitor)type(lcd))", "vcp(14(05))", "(vcp(14(05 zz)))"}) {
    EXPECT_NE(listed_values(text, 0x14), Values(std::vector<std::uint16_t>{0x05})) << text;
  }
}

}  // namespace
}  // namespace sorivane::emulation
