/*
 * Checks how a monitor is read from raw EDID bytes and then given a device path. edid_with builds
 * a block from a few named fields, a case may alter it or add raw descriptors, and
 * read_edid_identity returns an optional that is empty when the bytes are refused. The path cases
 * join such identities to connector names and hand monitor_device_paths the whole list, since
 * whether a serial will do depends on the other monitors in it. Fields a case leaves out keep the
 * fixture's defaults, such as maker DEL and product 0x40F7.
 */
#include "platform/monitor/linux/display/edid.hpp"

#include <gtest/gtest.h>

#include "edid_fixture.hpp"
#include "platform/monitor/linux/display/monitor_identity.hpp"

namespace sorivane {
namespace {

using test::edid_with;
using test::EdidFields;

TEST(Edid, GivesTheMakerProductSerialAndTheNameUpToItsLineFeedWithoutTrailingBlanks) {
  const auto identity = read_edid_identity(edid_with({.name = " Desk  27  ", .serial_text = "CN0ABC123"}));
  ASSERT_TRUE(identity);
  EXPECT_EQ(identity->maker, "DEL");
  EXPECT_EQ(identity->product, 0x40F7);
  EXPECT_EQ(identity->serial, 0x12345678u);
  // Blanks are cut at the end only; the leading one stays part of the name.
  EXPECT_EQ(identity->name, " Desk  27");
  EXPECT_EQ(identity->serial_text, "CN0ABC123");

  const auto unnamed = read_edid_identity(edid_with({.name = ""}));
  ASSERT_TRUE(unnamed);
  EXPECT_EQ(unnamed->name, "");
}

TEST(Edid, ANameEndsAtItsLineFeedOrFirstNulAndShowsOnlyPrintableAscii) {
  using namespace std::string_view_literals;
  // The sv literals carry their length, so NULs inside a field reach the reader; a plain C string
  // would end at the first.
  const struct {
    std::string_view first, second;  // the text fields of two name descriptors; empty: no second one
    std::string_view name;
  } cases[] = {
      {"DELL U2720Q\n "sv, ""sv, "DELL U2720Q"},
      {"ASUS LS201\0\0\0"sv, ""sv, "ASUS LS201"},
      {"ASUS LS201  \0\0"sv, ""sv, "ASUS LS201"},
      {"LG ULTRA\n\0\0\0\0"sv, ""sv, "LG ULTRA"},
      {"PHL 243V7\0\n  "sv, ""sv, "PHL 243V7"},
      // Thirteen characters leave no room for a line feed.
      {"ABCDEFGHIJKLM"sv, ""sv, "ABCDEFGHIJKLM"},
      {"Caf\xE9\x01 24\n  "sv, ""sv, "Caf 24"},
      // A first descriptor without text leaves the name to the next one.
      {"\n            "sv, "Side 24\n     "sv, "Side 24"},
      {"\0\0\0\0\0\0\0\0\0\0\0\0\0"sv, "Side 24\n     "sv, "Side 24"},
      {"   \xFF\n        "sv, "Side 24\n     "sv, "Side 24"},
      {"Desk\n        "sv, "Side 24\n     "sv, "Desk"},
  };
  for (const auto& [first, second, name] : cases) {
    auto edid = edid_with({.name = ""});
    test::put_raw_descriptor(edid, 1, 0xFC, first);
    if (!second.empty()) test::put_raw_descriptor(edid, 3, 0xFC, second);
    const auto identity = read_edid_identity(edid);
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->name, name) << testing::PrintToString(std::string(first));
  }
}

TEST(Edid, RefusesWhatIsNoBaseBlock) {
  auto edid = edid_with({});
  EXPECT_FALSE(read_edid_identity(std::span(edid).first(127)));
  auto bad_checksum = edid;
  // One flipped bit moves the byte sum by 1, so it is no longer a multiple of 256.
  bad_checksum[20] ^= 1;
  EXPECT_FALSE(read_edid_identity(bad_checksum));
  auto bad_header = edid;
  bad_header[0] = 0xFF;
  EXPECT_FALSE(read_edid_identity(bad_header));
  // Extension blocks after the base block are no reason to refuse it.
  edid.resize(256, 0);
  EXPECT_TRUE(read_edid_identity(edid));
}

OutputIdentity output(std::string connector, EdidFields fields) {
  return {std::move(connector), read_edid_identity(edid_with(fields))};
}

TEST(MonitorIdentity, NamesEachMonitorByItsSerialOrElseItsSerialTextOrElseItsConnector) {
  constexpr std::string_view kClass = "#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7}";
  const std::vector<OutputIdentity> outputs{
      output("DP-1", {.serial = 0x00ABCDEF}),
      output("DP-2", {.serial = 0, .serial_text = "CN0#ABC"}),
      output("HDMI-1", {.product = 0x1234, .serial = 0x01010101}),
      {"VGA-1", std::nullopt},
  };
  const auto paths = monitor_device_paths(outputs);
  EXPECT_EQ(paths[0], "\\\\?\\DISPLAY#DEL40F7#SN00ABCDEF" + std::string(kClass));
  // '#' separates the parts of a path, so the one in the serial text becomes '_'.
  EXPECT_EQ(paths[1], "\\\\?\\DISPLAY#DEL40F7#SN-CN0_ABC" + std::string(kClass));
  // 0x01010101 counts as no serial, just as 0 does, and with no serial text given the connector is
  // what remains.
  EXPECT_EQ(paths[2], "\\\\?\\DISPLAY#DEL1234#PORT-HDMI-1" + std::string(kClass));
  // An output without an identity gets an empty path but keeps its place, so paths still match
  // outputs by index.
  EXPECT_EQ(paths[3], "");
}

TEST(MonitorIdentity, TwoMonitorsOfOneModelThatShareASerialAreToldApartByConnector) {
  const auto paths = monitor_device_paths(std::vector<OutputIdentity>{
      output("DP-1", {.serial = 7, .serial_text = "SAME"}), output("DP-2", {.serial = 7, .serial_text = "SAME"}),
      // Another model may have the same serial without spoiling it.
      output("DP-3", {.product = 0x0001, .serial = 7})});
  EXPECT_NE(paths[0].find("#PORT-DP-1#"), std::string::npos) << paths[0];
  EXPECT_NE(paths[1].find("#PORT-DP-2#"), std::string::npos) << paths[1];
  // Serials are compared within one maker and product: 7 occurs twice under DEL40F7 but once under
  // DEL0001.
  EXPECT_NE(paths[2].find("#SN00000007#"), std::string::npos) << paths[2];
}

}  // namespace
}  // namespace sorivane
