/*
 * Checks three steps of talking to a monitor: building DDC request bytes, reading reply bytes
 * back, and turning the capabilities text into colour presets. The frame tests compare whole byte
 * strings, so every expected checksum is a literal that must be recomputed when a byte before it
 * changes. The capabilities tests chain two calls: read_vcp_codes makes a map from code to listed
 * values, and color_capabilities reduces that map to flags and a preset mask. No device is opened.
 */
#include "platform/monitor/linux/ddc/ddc_frames.hpp"

#include <gtest/gtest.h>

#include "platform/monitor/linux/ddc/capabilities.hpp"

namespace sorivane {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(DdcFrames, HostMessagesCarryTheSourceTheLengthAndAChecksumOverTheDisplayAddress) {
  // The checksum is an XOR that starts with 0x6E, which is not among the bytes: 0x6E ^ 0x51 ^ 0x82
  // ^ 0x01 ^ 0x10 = 0xAC. The low bits of the second byte count the payload, here two bytes.
  EXPECT_EQ(ddc::get_vcp_request(0x10), (Bytes{0x51, 0x82, 0x01, 0x10, 0xAC}));
  EXPECT_EQ(ddc::set_vcp_request(0x10, 50), (Bytes{0x51, 0x84, 0x03, 0x10, 0x00, 0x32, 0x9A}));
  EXPECT_EQ(ddc::capabilities_request(0x20), (Bytes{0x51, 0x83, 0xF3, 0x00, 0x20, 0x6F}));
}

TEST(DdcFrames, AVcpReplyCountsOnlyWhenItAnswersTheRequestAndItsChecksumHolds) {
  // Replies start their XOR at 0x50 instead. Length 0x88 announces eight payload bytes, so 0xF2 is
  // the checksum and the last 0xFF is surplus that must be ignored.
  const Bytes good{0x6E, 0x88, 0x02, 0x00, 0x10, 0x00, 0x00, 0x64, 0x00, 0x32, 0xF2, 0xFF};
  const auto value = ddc::read_vcp_reply(good, 0x10);
  ASSERT_TRUE(value);
  EXPECT_EQ(value->current, 50);
  EXPECT_EQ(value->maximum, 100);

  auto damaged = good;
  damaged[9] = 0x33;
  // The checksum holds here, so the refusal comes from the result byte, 0x01 after the 0x02
  // opcode.
  const Bytes unsupported{0x6E, 0x88, 0x02, 0x01, 0x14, 0x00, 0x00, 0x00, 0x00, 0x00, 0xA1};
  const struct {
    Bytes bytes;
    std::uint8_t code;
    ddc::ReplyFault fault;
  } refused[] = {
      {{0x6E, 0x80, 0xBE}, 0x10, ddc::ReplyFault::null_message},
      {damaged, 0x10, ddc::ReplyFault::bad_checksum},
      {good, 0x60, ddc::ReplyFault::other_reply},
      {unsupported, 0x14, ddc::ReplyFault::unsupported},
      {Bytes(11, 0xFF), 0x10, ddc::ReplyFault::bad_framing},
      {Bytes(good.begin(), good.begin() + 8), 0x10, ddc::ReplyFault::bad_framing},
  };
  for (const auto& [bytes, code, fault] : refused) {
    const auto reply = ddc::read_vcp_reply(bytes, code);
    ASSERT_FALSE(reply) << ddc::describe(fault);
    EXPECT_EQ(reply.error(), fault) << ddc::describe(fault);
  }
}

TEST(DdcFrames, ACapabilitiesFragmentMustEchoItsOffset) {
  const Bytes fragment{0x6E, 0x86, 0xE3, 0x00, 0x20, 'v', 'c', 'p', 0x1E};
  const auto text = ddc::read_capabilities_reply(fragment, 0x20);
  ASSERT_TRUE(text);
  EXPECT_EQ(std::string(text->begin(), text->end()), "vcp");
  EXPECT_EQ(ddc::read_capabilities_reply(fragment, 0).error(), ddc::ReplyFault::other_reply);
  // Length 0x83 covers only the opcode and the offset, so a valid reply without text is an empty
  // value, not an error.
  EXPECT_TRUE(ddc::read_capabilities_reply(Bytes{0x6E, 0x83, 0xE3, 0x00, 0x23, 0x7D}, 0x23)->empty());
}

TEST(Capabilities, ReadsTheVcpCodesWithTheirValues) {
  const auto codes = read_vcp_codes(
      "(prot(monitor)type(LCD)model(U2720Q)cmds(01 02 03 07 0C E3 F3)vcp(02 04 10 12 14(05 08 0B) 60( 0F 11 ) "
      "D6(01 04))vcpname(10(Brightness))mccs_ver(2.1))");
  ASSERT_TRUE(codes);
  EXPECT_EQ(codes->size(), 7u);
  EXPECT_EQ(codes->at(0x14), (std::vector<std::uint16_t>{0x05, 0x08, 0x0B}));
  EXPECT_EQ(codes->at(0x60), (std::vector<std::uint16_t>{0x0F, 0x11}));
  EXPECT_TRUE(codes->at(0x10).empty());
  // Some monitors leave out the blanks and the outer parentheses.
  const auto tight = read_vcp_codes("prot(monitor)vcp(1012 14(0405)60(0f11))");
  ASSERT_TRUE(tight);
  EXPECT_EQ(tight->at(0x14), (std::vector<std::uint16_t>{0x04, 0x05}));
  EXPECT_EQ(tight->at(0x60), (std::vector<std::uint16_t>{0x0F, 0x11}));

  EXPECT_FALSE(read_vcp_codes("(prot(monitor)type(lcd))"));
  // The one closing parenthesis ends the list of 14, which leaves the vcp group open.
  EXPECT_FALSE(read_vcp_codes("(vcp(10 14(05 06)"));
}

TEST(Capabilities, ColourPresetsAreTheListedValuesOfVcp14BetweenThreeAndTen) {
  const auto capabilities = color_capabilities(*read_vcp_codes("(vcp(10 14(01 03 04 05 0A 0B)))"));
  EXPECT_EQ(capabilities.flags, kMonitorCapsColorTemperature);
  // 4000 K, 5000 K, 6500 K and 11500 K; sRGB (1) and user 1 (11) are no presets of the interface.
  EXPECT_EQ(capabilities.supported_color_temperatures, 0b1000'0111u);
  EXPECT_EQ(color_capabilities(*read_vcp_codes("(vcp(10 60(0F)))")).flags, 0u);

  const struct {
    std::uint16_t value;
    std::uint32_t code;
  } presets[] = {{3, 1}, {4, 2}, {5, 3}, {10, 8}, {2, 0}, {11, 0}, {0, 0}};
  // Presets 3 to 10 map to codes 1 to 8; code 0 means no preset, so those rows skip the way back.
  for (const auto& [value, code] : presets) {
    EXPECT_EQ(color_code_from_preset_value(value), code) << value;
    if (code) {
      EXPECT_EQ(preset_value_from_color_code(code), value) << code;
    }
  }
  EXPECT_FALSE(preset_value_from_color_code(0));
  EXPECT_FALSE(preset_value_from_color_code(9));
}

}  // namespace
}  // namespace sorivane
