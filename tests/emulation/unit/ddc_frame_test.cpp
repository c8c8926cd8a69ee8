#include "responder/ddc_frame.hpp"

#include <gtest/gtest.h>

namespace sorivane::emulation {
namespace {

TEST(DdcFrame, ReadsAHostRequestWhoseChecksumCountsTheDisplayAddress) {
  // Get VCP 0x10 as DDC/CI hosts put it on the wire.
  const Bytes message{0x51, 0x82, 0x01, 0x10, 0xAC};
  EXPECT_EQ(parse_host_message(message), Bytes({0x01, 0x10}));
}

TEST(DdcFrame, NamesWhatIsWrongWithABrokenRequest) {
  const struct {
    Bytes message;
    const char* error;
  } cases[] = {
      {{0x51, 0x82, 0x01, 0x10, 0xAD}, "checksum"},
      {{0x50, 0x82, 0x01, 0x10, 0xAD}, "source byte"},
      {{0x51, 0x83, 0x01, 0x10, 0xAF}, "length"},  // says three bytes, carries two
      {{0x51, 0x02, 0x01, 0x10, 0x2C}, "length"},  // no 0x80 flag
      {{0x51, 0x80}, "length"},
  };
  for (const auto& [message, error] : cases) {
    const auto data = parse_host_message(message);
    ASSERT_FALSE(data.has_value()) << error;
    EXPECT_EQ(data.error(), error);
  }
}

TEST(DdcFrame, FramesRepliesWithTheHostAddressInTheChecksum) {
  EXPECT_EQ(frame_reply({}), Bytes({0x6E, 0x80, 0xBE}));
  const Bytes data{0x02, 0x00, 0x10, 0x00, 0x00, 0x64, 0x00, 0x3C};
  const Bytes reply = frame_reply(data);
  ASSERT_EQ(reply.size(), 11u);
  EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 2), Bytes({0x6E, 0x88}));
  std::uint8_t sum = 0x50;
  for (std::uint8_t byte : reply) sum ^= byte;
  EXPECT_EQ(sum, 0);
  EXPECT_NE(with_broken_checksum(reply).back(), reply.back());
}

}  // namespace
}  // namespace sorivane::emulation
