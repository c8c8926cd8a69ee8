#include "responder/emulated_monitor.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <numeric>
#include <vector>

namespace sorivane::emulation {
namespace {

using namespace std::chrono_literals;

class MemoryValues final : public VcpValues {
 public:
  Result<std::optional<std::uint16_t>> current(std::uint8_t code) override {
    if (broken) return fail("state broken");
    const auto found = values.find(code);
    return found == values.end() ? std::nullopt : std::optional(found->second);
  }
  Status store(std::uint8_t code, std::uint16_t value) override {
    if (broken) return fail("state broken");
    values[code] = value;
    return {};
  }

  std::map<std::uint8_t, std::uint16_t> values;
  bool broken = false;
};

Bytes host_message(std::initializer_list<std::uint8_t> data) {
  Bytes message{0x51, static_cast<std::uint8_t>(0x80 | data.size())};
  message.insert(message.end(), data);
  message.push_back(std::accumulate(message.begin(), message.end(), std::uint8_t{0x6E},
                                    [](std::uint8_t sum, std::uint8_t byte) { return std::uint8_t(sum ^ byte); }));
  return message;
}

Bytes get_vcp_reply(std::uint8_t result, std::uint8_t code, std::uint16_t maximum, std::uint16_t current) {
  return frame_reply(Bytes{0x02, result, code, 0x00, std::uint8_t(maximum >> 8), std::uint8_t(maximum),
                           std::uint8_t(current >> 8), std::uint8_t(current)});
}

const Bytes kNull{0x6E, 0x80, 0xBE};

class EmulatedMonitorTest : public testing::Test {
 protected:
  EmulatedMonitorTest() {
    config_.edid = Bytes(128);
    std::iota(config_.edid->begin(), config_.edid->end(), 0);
    config_.ddc = DdcConfig{.vcp = {{0x10, {60, 100}}, {0x14, {5, 11}}, {0x60, {15, 18}}},
                            .capabilities = "(prot(monitor)vcp(10 14(05 06 08) 60(0F 11))mccs_ver(2.1))"};
  }

  EmulatedMonitor& monitor() {
    if (!monitor_) monitor_.emplace(config_, values_);
    return *monitor_;
  }
  Outcome send(std::initializer_list<std::uint8_t> data, std::chrono::milliseconds at = 0ms) {
    const Bytes message = host_message(data);
    return monitor().write(kDdcAddress, message, start_ + at);
  }
  // The first `count` bytes read at 0x37.
  Bytes receive(std::size_t count, std::chrono::milliseconds at = 0ms) {
    Bytes buffer(count, 0xAA);
    const Outcome outcome = monitor().read(kDdcAddress, buffer, start_ + at);
    EXPECT_EQ(outcome.error, 0);
    return buffer;
  }
  Bytes receive_reply(std::size_t count = 11, std::chrono::milliseconds at = 0ms) {
    Bytes reply = receive(count, at);
    reply.resize(reply[0] == 0x6E ? (reply[1] & 0x7F) + 3 : reply.size());
    return reply;
  }

  BusConfig config_;
  MemoryValues values_;
  std::optional<EmulatedMonitor> monitor_;
  const EmulatedMonitor::TimePoint start_ = EmulatedMonitor::TimePoint{} + 1h;
};

TEST_F(EmulatedMonitorTest, TheEdidEepromReadsFromTheOffsetWrittenAndWrapsAt256) {
  const Bytes offset{0x7E};
  ASSERT_EQ(monitor().write(kEdidAddress, offset, start_).error, 0);
  Bytes buffer(4);
  ASSERT_EQ(monitor().read(kEdidAddress, buffer, start_).error, 0);
  EXPECT_EQ(buffer, Bytes({0x7E, 0x7F, 0x00, 0x01}));  // a 128-byte EDID shows twice
  ASSERT_EQ(monitor().write(kEdidAddress, Bytes{0xFF}, start_).error, 0);
  ASSERT_EQ(monitor().read(kEdidAddress, buffer, start_).error, 0);
  EXPECT_EQ(buffer, Bytes({0x7F, 0x00, 0x01, 0x02}));
  ASSERT_EQ(monitor().read(kEdidAddress, buffer, start_).error, 0);  // the pointer moved on
  EXPECT_EQ(buffer, Bytes({0x03, 0x04, 0x05, 0x06}));
}

TEST_F(EmulatedMonitorTest, NothingAcknowledgesWhereNoDeviceIs) {
  config_.edid.reset();
  config_.ddc.reset();
  Bytes buffer(8);
  for (const std::uint16_t address : {kEdidAddress, kDdcAddress, std::uint16_t{0x30}}) {
    EXPECT_EQ(monitor().write(address, Bytes{0x00}, start_).error, ENXIO) << address;
    EXPECT_EQ(monitor().read(address, buffer, start_).error, ENXIO) << address;
  }
}

TEST_F(EmulatedMonitorTest, GetVcpAnswersTheLiveValueAndTheMaximumThenZeros) {
  values_.values[0x10] = 42;
  const Outcome request = send({0x01, 0x10});
  EXPECT_EQ(request.note["request"], "get_vcp");
  EXPECT_EQ(request.note["vcp"], 0x10);
  Bytes expected = get_vcp_reply(0, 0x10, 100, 42);
  expected.resize(16, 0x00);
  EXPECT_EQ(receive(16), expected);
  EXPECT_EQ(receive_reply(), kNull);  // a reply is read once
  send({0x01, 0x60});
  EXPECT_EQ(receive_reply(), get_vcp_reply(0, 0x60, 18, 15));  // nothing stored yet: the config's value
}

TEST_F(EmulatedMonitorTest, GetVcpOfACodeTheMonitorLacksAnswersUnsupported) {
  send({0x01, 0xD6});
  EXPECT_EQ(receive_reply(), get_vcp_reply(1, 0xD6, 0, 0));
}

TEST_F(EmulatedMonitorTest, SetVcpStoresTheValueAndHasNoReply) {
  const Outcome set = send({0x03, 0x10, 0x00, 0x32});
  EXPECT_EQ(set.note["request"], "set_vcp");
  EXPECT_EQ(set.note["value"], 50);
  EXPECT_TRUE(set.violations.empty());
  EXPECT_EQ(values_.values.at(0x10), 50);
  EXPECT_EQ(receive_reply(), kNull);
  send({0x01, 0x10});
  EXPECT_EQ(receive_reply(), get_vcp_reply(0, 0x10, 100, 50));
}

TEST_F(EmulatedMonitorTest, WritesTheMonitorLayerMustNeverMakeAreViolations) {
  const struct {
    std::initializer_list<std::uint8_t> data;
    bool violation;
    std::optional<std::uint16_t> kept_as;  // the value stored under the request's VCP code afterwards
  } cases[] = {
      {{0x03, 0x14, 0x00, 0x06}, false, 6},
      {{0x03, 0x14, 0x00, 0x0B}, true, 11},            // the capabilities do not list 0x0B
      {{0x03, 0x10, 0x00, 0x65}, true, 101},           // above the maximum
      {{0x03, 0x60, 0x00, 0x11}, true, 17},            // input source: neither brightness nor colour preset
      {{0x03, 0xD6, 0x00, 0x04}, true, std::nullopt},  // a code the monitor lacks is not kept
      {{0x0C}, true, std::nullopt},                    // save current settings
      {{0x07}, true, std::nullopt},
  };
  for (const auto& [data, violation, kept_as] : cases) {
    values_.values.clear();
    const Outcome outcome = send(data);
    EXPECT_EQ(outcome.error, 0);
    EXPECT_EQ(outcome.violations.size(), violation ? 1u : 0u) << outcome.note.dump();
    if (data.size() == 4) {
      const auto kept = values_.values.find(data.begin()[1]);
      EXPECT_EQ(kept == values_.values.end() ? std::nullopt : std::optional(kept->second), kept_as);
    }
  }
}

TEST_F(EmulatedMonitorTest, AColourPresetIsKeptAlsoByAMonitorWithoutOne) {
  config_.ddc->vcp.erase(0x14);
  send({0x03, 0x14, 0x00, 0x05});
  EXPECT_EQ(values_.values.at(0x14), 5);
  send({0x01, 0x14});
  EXPECT_EQ(receive_reply(), get_vcp_reply(1, 0x14, 0, 0));
}

TEST_F(EmulatedMonitorTest, ABrokenRequestIsNotAnsweredAndIsLoggedAsBad) {
  const struct {
    Bytes message;
    const char* why;
  } cases[] = {
      {{0x51, 0x82, 0x01, 0x10, 0xAD}, "checksum"},
      {{0x50, 0x82, 0x01, 0x10, 0xAD}, "source byte"},
      {host_message({0x01, 0x10, 0x00}), "length of get_vcp"},
      {host_message({}), "no opcode"},
  };
  for (const auto& [message, why] : cases) {
    send({0x01, 0x10});  // a pending request is dropped by the bad one
    const Outcome outcome = monitor().write(kDdcAddress, message, start_);
    EXPECT_EQ(outcome.error, 0) << why;
    EXPECT_EQ(outcome.note["request"], "bad");
    EXPECT_EQ(outcome.note["why"], why);
    EXPECT_EQ(receive_reply(), kNull) << why;
  }
}

TEST_F(EmulatedMonitorTest, ASlowMonitorAnswersNullUntilItsReplyIsReady) {
  config_.ddc->reply_ms = 40;
  send({0x01, 0x10});
  EXPECT_EQ(receive_reply(11, 39ms), kNull);
  EXPECT_EQ(receive_reply(11, 40ms), get_vcp_reply(0, 0x10, 100, 60));
}

TEST_F(EmulatedMonitorTest, ARequestSentAgainWaitsItsOwnReplyTime) {
  config_.ddc->reply_ms = 40;
  send({0x01, 0x10});
  send({0x01, 0x10}, 30ms);
  EXPECT_EQ(receive_reply(11, 45ms), kNull);  // the first request's time is over, the second's is not
  EXPECT_EQ(receive_reply(11, 70ms), get_vcp_reply(0, 0x10, 100, 60));
}

TEST_F(EmulatedMonitorTest, AnEmptyAddressFailsOnlyWhenTheBussTimeoutIsOver) {
  config_.ddc.reset();
  config_.nack_ms = 25;
  Bytes buffer(8);
  const Outcome write = monitor().write(kDdcAddress, host_message({0x01, 0x10}), start_ + 3ms);
  const Outcome read = monitor().read(0x30, buffer, start_ + 7ms);
  for (const Outcome* outcome : {&write, &read}) {
    EXPECT_EQ(outcome->error, ENXIO);
    EXPECT_EQ(outcome->note["nack_ms"], 25);
  }
  EXPECT_EQ(write.not_before, start_ + 28ms);
  EXPECT_EQ(read.not_before, start_ + 32ms);
  // What acknowledges answers at once.
  EXPECT_EQ(monitor().write(kEdidAddress, Bytes{0x00}, start_).not_before, std::nullopt);
  config_.nack_ms = 0;
  EXPECT_EQ(monitor().read(kDdcAddress, buffer, start_).not_before, std::nullopt);
}

TEST_F(EmulatedMonitorTest, AFailingBusFailsEveryTransferAtOnceThoughAMonitorWouldAnswer) {
  config_.fails_with = EIO;
  Bytes buffer(8);
  for (const Outcome& outcome :
       {monitor().write(kEdidAddress, Bytes{0x00}, start_), monitor().read(kEdidAddress, buffer, start_),
        monitor().write(kDdcAddress, host_message({0x01, 0x10}), start_)}) {
    EXPECT_EQ((std::pair{outcome.error, outcome.not_before}), (std::pair{EIO, std::optional<TimePoint>{}}));
  }
}

TEST_F(EmulatedMonitorTest, AFaultThatPassesFailsTheFirstTransfersWhateverTheirAddressThenTheBusWorks) {
  config_.fails_with = EREMOTEIO;
  config_.failing_transfers = 2;
  Bytes buffer(8);
  const std::vector<int> errors{
      monitor().write(kDdcAddress, host_message({0x01, 0x10}), start_).error,
      monitor().read(kEdidAddress, buffer, start_).error,
      monitor().write(kEdidAddress, Bytes{0x00}, start_).error,
      monitor().read(0x30, buffer, start_).error,  // nothing there: as on a bus without the fault
      monitor().write(kDdcAddress, host_message({0x01, 0x10}), start_).error,
  };
  EXPECT_EQ(errors, (std::vector<int>{EREMOTEIO, EREMOTEIO, 0, ENXIO, 0}));
  EXPECT_EQ(receive_reply(), get_vcp_reply(0, 0x10, 100, 60));
}

TEST_F(EmulatedMonitorTest, RetriesGiveNullsThenBrokenChecksumsBeforeEachGoodReply) {
  config_.ddc->null_replies = 2;
  config_.ddc->bad_checksums = 1;
  const Bytes good = get_vcp_reply(0, 0x10, 100, 60);
  for (int round = 0; round < 2; ++round) {
    // The host reads again, then asks again: both count towards the same good reply.
    send({0x01, 0x10});
    EXPECT_EQ(receive_reply(), kNull);
    EXPECT_EQ(receive_reply(), kNull);
    send({0x01, 0x10});
    EXPECT_EQ(receive_reply(), with_broken_checksum(good));
    EXPECT_EQ(receive_reply(), good);
  }
}

TEST_F(EmulatedMonitorTest, AMonitorThatNeverAnswersTakesWritesAndDoesNothing) {
  config_.ddc->answers = false;
  send({0x01, 0x10});
  EXPECT_EQ(receive_reply(), kNull);
  send({0x03, 0x10, 0x00, 0x10});
  EXPECT_TRUE(values_.values.empty());
  send({0xF3, 0x00, 0x00});
  EXPECT_EQ(receive_reply(), kNull);
}

TEST_F(EmulatedMonitorTest, ACodeItNeverAnswersGetsNoReplyWhileTheOthersDo) {
  config_.ddc->unanswered_vcp = {0x60};
  send({0x01, 0x10});
  send({0x01, 0x60});
  // Not even the reply still pending for the request before it.
  EXPECT_EQ(receive_reply(), kNull);
  send({0x01, 0x60});
  EXPECT_EQ(receive_reply(), kNull);
  send({0x01, 0x10});
  EXPECT_EQ(receive_reply(), get_vcp_reply(0, 0x10, 100, 60));
}

TEST_F(EmulatedMonitorTest, FaultsThatPassAnswerTheFirstRequestsOfTheirCodeUnsupportedOrNotAtAll) {
  const Bytes good = get_vcp_reply(0, 0x10, 100, 60);
  const Bytes unsupported = get_vcp_reply(1, 0x10, 0, 0);
  struct Answer {
    Bytes reply;
    std::string why;
  };
  const struct {
    std::map<std::uint8_t, int> unsupported_first;
    std::map<std::uint8_t, int> unanswered_first;
    std::vector<Answer> answers;  // to the requests of 0x10 in turn
  } cases[] = {
      {{{0x10, 2}},
       {},
       {{unsupported, "unsupported for its first 2 requests"},
        {unsupported, "unsupported for its first 2 requests"},
        {good, ""}}},
      {{}, {{0x10, 1}}, {{kNull, "unanswered for its first 1 requests"}, {good, ""}}},
      // Waking: silent first, then unsupported.
      {{{0x10, 2}},
       {{0x10, 1}},
       {{kNull, "unanswered for its first 1 requests"},
        {unsupported, "unsupported for its first 2 requests"},
        {good, ""}}},
  };
  for (const auto& [unsupported_first, unanswered_first, answers] : cases) {
    monitor_.reset();
    config_.ddc->unsupported_first = unsupported_first;
    config_.ddc->unanswered_first = unanswered_first;
    for (const auto& [reply, why] : answers) {
      EXPECT_EQ(send({0x01, 0x10}).note.value("why", ""), why);
      EXPECT_EQ(receive_reply(), reply) << why;
      // Another code answers meanwhile and counts apart.
      send({0x01, 0x60});
      EXPECT_EQ(receive_reply(), get_vcp_reply(0, 0x60, 18, 15));
    }
  }
}

TEST_F(EmulatedMonitorTest, CapabilitiesComeIn32ByteFragmentsUntilAnEmptyOne) {
  const std::string& text = config_.ddc->capabilities;
  std::string read_back;
  for (std::uint16_t offset = 0;; offset += 32) {
    send({0xF3, std::uint8_t(offset >> 8), std::uint8_t(offset)});
    const Bytes reply = receive_reply(40);
    ASSERT_GE(reply.size(), 6u);
    ASSERT_EQ(reply, frame_reply(Bytes(reply.begin() + 2, reply.end() - 1)));
    EXPECT_EQ(Bytes(reply.begin() + 2, reply.begin() + 5),
              Bytes({0xE3, std::uint8_t(offset >> 8), std::uint8_t(offset)}));
    const std::size_t fragment = reply.size() - 6;
    EXPECT_LE(fragment, 32u);
    if (fragment == 0) break;
    read_back.append(reply.begin() + 5, reply.end() - 1);
  }
  EXPECT_EQ(read_back, text);
}

TEST_F(EmulatedMonitorTest, AnEndlessCapabilitiesStringAnswersEveryOffsetWithAFullFragment) {
  const struct {
    const char* capabilities;
    int length;
    std::uint16_t offset;
    const char* fragment;
  } cases[] = {
      {"(vcp(10))", 4, 0, "(vcp"},
      {"(vcp(10))", 4, 7, "))(v"},  // the string goes on as if it repeated
      {"(vcp(10))", 1, 0xFFFF, "0"},
      {"(vcp(10))", 32, 9, "(vcp(10))(vcp(10))(vcp(10))(vcp("},
      {"", 3, 64, "   "},
  };
  for (const auto& [capabilities, length, offset, fragment] : cases) {
    config_.ddc->capabilities = capabilities;
    config_.ddc->endless_capabilities = length;
    send({0xF3, std::uint8_t(offset >> 8), std::uint8_t(offset)});
    const Bytes reply = receive_reply(40);
    Bytes expected{0xE3, std::uint8_t(offset >> 8), std::uint8_t(offset)};
    expected.insert(expected.end(), fragment, fragment + std::strlen(fragment));
    EXPECT_EQ(reply, frame_reply(expected)) << offset;
  }
}

TEST_F(EmulatedMonitorTest, AStateThatCannotBeReadFailsTheTransfer) {
  values_.broken = true;
  const Outcome get = send({0x01, 0x10});
  EXPECT_EQ(get.error, EIO);
  EXPECT_EQ(get.note["emulation_error"], "state broken");
  EXPECT_EQ(send({0x03, 0x10, 0x00, 0x10}).error, EIO);
}

}  // namespace
}  // namespace sorivane::emulation
