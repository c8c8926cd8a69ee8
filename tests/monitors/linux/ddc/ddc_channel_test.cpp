#include "platform/monitor/linux/ddc/ddc_channel.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <deque>

namespace sorivane {
namespace {

using Bytes = std::vector<std::uint8_t>;
using std::chrono::milliseconds;

// A clock whose sleeps pass at once, so the waits can be counted without waiting.
class SteppingClock final : public Clock {
 public:
  TimePoint now() const override { return now_; }
  void sleep_for(Duration duration) override { now_ += duration; }
  void wait_until(std::unique_lock<std::mutex>&, std::condition_variable_any&, TimePoint deadline) override {
    now_ = std::max(now_, deadline);
  }
  long long ms() const { return std::chrono::duration_cast<milliseconds>(now_.time_since_epoch()).count(); }

 private:
  TimePoint now_{};
};

// An adapter that answers from a script and writes down when each write and read came.
class ScriptedBus final : public I2cBus {
 public:
  explicit ScriptedBus(const SteppingClock& clock) : clock_(clock) {}
  std::deque<ErrnoResult<Bytes>> replies;
  std::deque<int> write_errors;  // errno of the next writes, 0 for one that goes through
  std::vector<std::string> events;
  bool locked = false;

  ErrnoResult<void> lock() override {
    locked = true;
    return {};
  }
  void unlock() override { locked = false; }
  ErrnoResult<void> talk_to(std::uint8_t address) override {
    address_ = address;
    return {};
  }
  ErrnoResult<void> write(std::span<const std::uint8_t> bytes) override {
    EXPECT_TRUE(locked);
    events.push_back(std::to_string(clock_.ms()) + " write " + std::to_string(address_) + ":" +
                     std::to_string(bytes.size()));
    const int error = write_errors.empty() ? 0 : write_errors.front();
    if (!write_errors.empty()) write_errors.pop_front();
    if (error) return std::unexpected(error);
    return {};
  }
  ErrnoResult<Bytes> read(std::size_t count) override {
    EXPECT_TRUE(locked);
    events.push_back(std::to_string(clock_.ms()) + " read " + std::to_string(count));
    auto reply = replies.empty() ? ErrnoResult<Bytes>(Bytes{0x6E, 0x80, 0xBE}) : replies.front();
    if (!replies.empty()) replies.pop_front();
    return reply;
  }

 private:
  const SteppingClock& clock_;
  std::uint8_t address_ = 0;
};

const Bytes kNull{0x6E, 0x80, 0xBE};
const Bytes kBrightness50{0x6E, 0x88, 0x02, 0x00, 0x10, 0x00, 0x00, 0x64, 0x00, 0x32, 0xF2};
const Bytes kUnsupported14{0x6E, 0x88, 0x02, 0x01, 0x14, 0x00, 0x00, 0x00, 0x00, 0x00, 0xA1};

class DdcChannelTest : public ::testing::Test {
 protected:
  SteppingClock clock_;
  ScriptedBus bus_{clock_};
  BusSchedule schedule_;
  DdcChannel channel_{bus_, 4, schedule_, clock_};
};

TEST_F(DdcChannelTest, AReadWaitsFortyMillisecondsForItsReplyAndTheNextCommandFiftyAfterIt) {
  bus_.replies = {kBrightness50, kBrightness50};
  ASSERT_EQ(channel_.get_vcp(0x10)->current, 50);
  ASSERT_TRUE(channel_.get_vcp(0x10));
  ASSERT_TRUE(channel_.set_vcp(0x10, 70));
  EXPECT_EQ(bus_.events,
            (std::vector<std::string>{"0 write 55:5", "40 read 11", "90 write 55:5", "130 read 11", "180 write 55:7"}));
  // A set returns once the monitor has had its 50 ms, and the bus takes the next command at once.
  EXPECT_EQ(clock_.ms(), 230);
  EXPECT_EQ(schedule_.ready_at(4), clock_.now());
}

TEST_F(DdcChannelTest, NullRepliesAndBadChecksumsAreAskedAgainAFewTimes) {
  Bytes damaged = kBrightness50;
  damaged.back() ^= 0xFF;
  bus_.replies = {kNull, damaged, kBrightness50};
  ASSERT_EQ(channel_.get_vcp(0x10)->current, 50);
  EXPECT_EQ(bus_.events.size(), 6u);

  bus_.replies = {kNull, kNull, kNull, kBrightness50};
  EXPECT_EQ(channel_.get_vcp(0x10).error(), EPROTO);
  bus_.replies = {kUnsupported14, kBrightness50};
  EXPECT_EQ(channel_.get_vcp(0x14).error(), EOPNOTSUPP);  // an answer: not asked again
  EXPECT_EQ(bus_.replies.size(), 1u);
}

TEST_F(DdcChannelTest, AMonitorThatDoesNotAcknowledgeFailsWithTheBussError) {
  bus_.write_errors = {ENXIO, ENXIO, ENXIO};
  EXPECT_EQ(channel_.get_vcp(0x10).error(), ENXIO);
  bus_.write_errors = {ENXIO, 0};
  EXPECT_TRUE(channel_.set_vcp(0x10, 1));
  bus_.write_errors = {EREMOTEIO, EREMOTEIO, EREMOTEIO};
  EXPECT_EQ(channel_.set_vcp(0x10, 1).error(), EREMOTEIO);
}

Bytes fragment(std::uint16_t offset, std::string_view text) {
  Bytes reply{0x6E, static_cast<std::uint8_t>(0x80 | (text.size() + 3)), 0xE3, static_cast<std::uint8_t>(offset >> 8),
              static_cast<std::uint8_t>(offset)};
  reply.insert(reply.end(), text.begin(), text.end());
  std::uint8_t check = 0x50;
  for (const std::uint8_t b : reply) check ^= b;
  reply.push_back(check);
  return reply;
}

TEST_F(DdcChannelTest, TheCapabilitiesStringIsReadInFragmentsUntilAnEmptyOne) {
  const std::string first(32, 'a');
  bus_.replies = {fragment(0, first), kNull, fragment(32, "(vcp(10))"), fragment(41, std::string(1, '\0')),
                  fragment(42, "")};
  EXPECT_EQ(channel_.read_capabilities(), first + "(vcp(10))");
  // Each fragment's reply is read 50 ms after its request.
  EXPECT_EQ(bus_.events[0], "0 write 55:6");
  EXPECT_EQ(bus_.events[1], "50 read 38");

  bus_.replies = {fragment(0, "(vcp"), fragment(0, "(vcp"), fragment(0, "(vcp"), fragment(0, "(vcp")};
  EXPECT_EQ(channel_.read_capabilities().error(), EPROTO);  // the second fragment keeps echoing offset 0
}

TEST_F(DdcChannelTest, TheEdidIsOneOffsetByteAndOneReadAtItsOwnAddress) {
  bus_.replies = {Bytes(128, 0x42)};
  const auto edid = read_edid_over_bus(bus_, 128);
  ASSERT_TRUE(edid);
  EXPECT_EQ(edid->size(), 128u);
  EXPECT_EQ(bus_.events, (std::vector<std::string>{"0 write 80:1", "0 read 128"}));
}

}  // namespace
}  // namespace sorivane
