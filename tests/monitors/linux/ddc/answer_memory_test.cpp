#include "platform/monitor/linux/ddc/answer_memory.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <map>

#include "stepping_clock.hpp"

namespace sorivane {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Lines = std::vector<std::string>;
using std::chrono::milliseconds;

constexpr std::uint8_t kBrightness = 0x10;
constexpr std::uint8_t kInput = 0x60;
constexpr std::uint8_t kGetVcp = 0x01;

std::string hex(std::uint8_t code) {
  constexpr char kDigits[] = "0123456789abcdef";
  return {kDigits[code >> 4], kDigits[code & 0xF]};
}

Bytes framed(Bytes reply) {
  std::uint8_t check = 0x50;
  for (const std::uint8_t byte : reply) check ^= byte;
  reply.push_back(check);
  return reply;
}

// A monitor on its own adapter. It answers the codes of its table, says it lacks any other, lets the codes of
// `unanswered` go with a null message, and while asleep answers nothing at all. Its log says when which request
// came: "40 ask 10" for a Get VCP Feature request, "0 ask caps" for a capabilities one.
class FakeMonitor final : public I2cBus {
 public:
  explicit FakeMonitor(const SteppingClock& clock) : clock_(clock) {}
  std::map<std::uint8_t, std::uint16_t> values{{kBrightness, 50}, {kInput, 15}};
  std::vector<std::uint8_t> unanswered;
  bool asleep = false;
  Lines asks;

  ErrnoResult<void> lock() override { return {}; }
  void unlock() override {}
  ErrnoResult<void> talk_to(std::uint8_t) override { return {}; }
  ErrnoResult<void> write(std::span<const std::uint8_t> bytes) override {
    const bool vcp = bytes[2] == kGetVcp;
    asked_ = vcp ? std::optional<std::uint8_t>(bytes[3]) : std::nullopt;
    asks.push_back(std::to_string(clock_.ms()) + " ask " + (vcp ? hex(bytes[3]) : "caps"));
    return {};
  }
  ErrnoResult<Bytes> read(std::size_t) override {
    if (asleep || (asked_ && std::ranges::find(unanswered, *asked_) != unanswered.end())) return framed({0x6E, 0x80});
    if (!asked_) return framed({0x6E, 0x83, 0xE3, 0x00, 0x00});  // the capabilities string, empty
    const auto found = values.find(*asked_);
    const std::uint16_t value = found == values.end() ? 0 : found->second;
    return framed({0x6E, 0x88, 0x02, found == values.end() ? std::uint8_t{1} : std::uint8_t{0}, *asked_, 0x00, 0x00,
                   0x64, static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)});
  }

 private:
  const SteppingClock& clock_;
  std::optional<std::uint8_t> asked_;
};

// One monitor as the layer keeps it for the run: its pace and what it has shown it does not answer. Each look
// asks what a detection asks, its brightness and then its input, over a new channel.
struct Rig {
  struct Look {
    ErrnoResult<ddc::VcpValue> brightness;
    ErrnoResult<ddc::VcpValue> input;
    long long took_ms;
  };

  Look detection() {
    memory.begin_look();
    DdcChannel channel(monitor, 4, buses, pace, clock);
    const long long start = clock.ms();
    auto brightness = memory.get_vcp(channel, kBrightness);
    auto input = memory.get_vcp(channel, kInput);
    return {brightness, input, clock.ms() - start};
  }
  ErrnoResult<std::string> capabilities() {
    DdcChannel channel(monitor, 4, buses, pace, clock);
    return memory.read_capabilities(channel);
  }
  Lines asks_since(std::size_t from) const { return Lines(monitor->asks.begin() + from, monitor->asks.end()); }

  SteppingClock clock;
  std::shared_ptr<FakeMonitor> monitor = std::make_shared<FakeMonitor>(clock);
  BusLocks buses{clock};
  DdcPace pace;
  AnswerMemory memory{clock};
};

TEST(AnswerMemory, ACodeTheMonitorLacksOrLetsGoWhileAnsweringAnotherIsAskedOnceAMinute) {
  const struct {
    const char* what;
    void (*make)(FakeMonitor&);
    int first_error;
  } cases[] = {
      {"says it lacks the input", [](FakeMonitor& m) { m.values.erase(kInput); }, EOPNOTSUPP},
      {"never answers the input", [](FakeMonitor& m) { m.unanswered = {kInput}; }, EPROTO},
  };
  const auto asks_of_input = [](const Lines& asks) {
    return std::ranges::count_if(asks, [](const std::string& ask) { return ask.ends_with("60"); });
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    c.make(*rig.monitor);
    const auto first = rig.detection();
    ASSERT_TRUE(first.brightness);
    EXPECT_EQ(first.input.error(), c.first_error);
    const auto last_asked = rig.clock.now();

    std::size_t before = rig.monitor->asks.size();
    for (int later = 0; later < 3; ++later) {
      const auto look = rig.detection();
      EXPECT_EQ(look.brightness->current, 50);
      // The monitors layer sees the read fail at once, as for a code the monitor lacks.
      EXPECT_EQ(look.input.error(), EOPNOTSUPP);
    }
    EXPECT_EQ(rig.asks_since(before).size(), 3u);  // the brightness alone

    // Not before a minute has passed since it was last asked; then once, at the monitor's pace.
    rig.clock.sleep_for(last_asked + kMissingCodeKept - rig.clock.now() - milliseconds(100));
    EXPECT_EQ(rig.detection().input.error(), EOPNOTSUPP);
    EXPECT_EQ(asks_of_input(rig.asks_since(before)), 0);
    rig.clock.sleep_for(milliseconds(100));
    before = rig.monitor->asks.size();
    const auto asked_again = rig.detection();
    EXPECT_EQ(asks_of_input(rig.asks_since(before)), 1);
    EXPECT_NE(asked_again.input.error(), 0);
    EXPECT_EQ(asked_again.took_ms, 40 + 50 + 40);  // one attempt, at the pace of its answers
    // Still without it: kept another minute from this ask.
    before = rig.monitor->asks.size();
    EXPECT_EQ(rig.detection().input.error(), EOPNOTSUPP);
    EXPECT_EQ(asks_of_input(rig.asks_since(before)), 0);

    // A monitor that has it by then gets it back, and keeps it.
    rig.monitor->values[kInput] = 17;
    rig.monitor->unanswered.clear();
    rig.clock.sleep_for(kMissingCodeKept);
    EXPECT_EQ(rig.detection().input->current, 17);
    EXPECT_EQ(rig.detection().input->current, 17);
  }
}

TEST(AnswerMemory, AFaultThatPassesIsAskedAgainAtTheNextLook) {
  const struct {
    const char* what;
    void (*look)(Rig&, DdcChannel&);
  } cases[] = {
      {"the brightness, unanswered after the input was answered",
       [](Rig& rig, DdcChannel& channel) {
         rig.monitor->unanswered = {kBrightness};
         EXPECT_TRUE(rig.memory.get_vcp(channel, kInput));
         EXPECT_EQ(rig.memory.get_vcp(channel, kBrightness).error(), EPROTO);
       }},
      // As a monitor waking, or in a picture mode that locks its brightness, answers.
      {"the brightness, said to be missing",
       [](Rig& rig, DdcChannel& channel) {
         rig.monitor->values.erase(kBrightness);
         EXPECT_EQ(rig.memory.get_vcp(channel, kBrightness).error(), EOPNOTSUPP);
         EXPECT_TRUE(rig.memory.get_vcp(channel, kInput));
       }},
      {"the input, after a brightness write",
       [](Rig& rig, DdcChannel& channel) {
         rig.monitor->unanswered = {kInput};
         EXPECT_TRUE(rig.memory.get_vcp(channel, kBrightness));
         EXPECT_TRUE(rig.memory.set_vcp(channel, kBrightness, 40));
         EXPECT_EQ(rig.memory.get_vcp(channel, kInput).error(), EPROTO);
       }},
      {"the input, once answered with a value in an earlier look",
       [](Rig& rig, DdcChannel& channel) {
         EXPECT_TRUE(rig.detection().input);
         rig.memory.begin_look();
         rig.monitor->unanswered = {kInput};
         EXPECT_TRUE(rig.memory.get_vcp(channel, kBrightness));
         EXPECT_EQ(rig.memory.get_vcp(channel, kInput).error(), EPROTO);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    rig.memory.begin_look();
    DdcChannel channel(rig.monitor, 4, rig.buses, rig.pace, rig.clock);
    c.look(rig, channel);
    rig.monitor->unanswered.clear();
    rig.monitor->values[kBrightness] = 50;
    // Asked as before, at the monitor's pace: each code once, 40 ms a reply.
    const std::size_t before = rig.monitor->asks.size();
    const auto next = rig.detection();
    EXPECT_EQ(next.brightness->current, 50);
    EXPECT_EQ(next.input->current, 15);
    EXPECT_EQ(rig.asks_since(before).size(), 2u);
  }
}

TEST(AnswerMemory, ACodeUnansweredBeforeTheMonitorAnsweredAnythingIsAskedAgain) {
  // The monitor wakes during the detection: the brightness goes unanswered, the input is answered.
  Rig rig;
  rig.monitor->unanswered = {kBrightness};
  const auto waking = rig.detection();
  EXPECT_EQ(waking.brightness.error(), EPROTO);
  EXPECT_TRUE(waking.input);
  rig.monitor->unanswered.clear();
  EXPECT_EQ(rig.detection().brightness->current, 50);
}

TEST(AnswerMemory, AMonitorThatAnsweredNothingIsAskedOnceALookForItsBrightnessUntilItAnswers) {
  Rig rig;
  rig.monitor->asleep = true;
  const auto first = rig.detection();
  EXPECT_EQ(first.brightness.error(), EPROTO);
  EXPECT_EQ(first.input.error(), EPROTO);
  EXPECT_EQ(rig.monitor->asks.size(), 6u);  // each code at every step of the pace

  for (int later = 0; later < 3; ++later) {
    const std::size_t before = rig.monitor->asks.size();
    const long long start = rig.clock.ms();
    const auto look = rig.detection();
    EXPECT_EQ(look.brightness.error(), EPROTO);
    EXPECT_EQ(look.input.error(), EPROTO);
    EXPECT_EQ(rig.capabilities().error(), EPROTO);
    // One ask at the longest wait, taken once the adapter's rest after the look before it is over.
    ASSERT_EQ(rig.asks_since(before).size(), 1u);
    EXPECT_EQ(rig.asks_since(before)[0], std::to_string(start + 50) + " ask 10");
    EXPECT_LE(look.took_ms, 250);
  }

  // Awake again: the one ask is answered, and the monitor is asked everything at its own pace.
  rig.monitor->asleep = false;
  const std::size_t before = rig.monitor->asks.size();
  const auto woken = rig.detection();
  EXPECT_EQ(woken.brightness->current, 50);
  EXPECT_EQ(woken.input->current, 15);
  EXPECT_TRUE(rig.capabilities());
  const auto next = rig.detection();
  ASSERT_TRUE(next.brightness && next.input);
  // The ask at the longest wait did not slow the monitor's pace: the next look waits 40 ms a reply.
  EXPECT_EQ(rig.asks_since(before).size(), 5u);
  EXPECT_EQ(next.took_ms, 50 + 40 + 50 + 40);
}

TEST(AnswerMemory, ALookWhoseAsksNeverReachedTheMonitorDoesNotMakeItSilent) {
  // Another program holds the adapter for the whole look.
  struct HeldBus final : I2cBus {
    ErrnoResult<void> lock() override { return std::unexpected(EWOULDBLOCK); }
    void unlock() override {}
    ErrnoResult<void> talk_to(std::uint8_t) override { return {}; }
    ErrnoResult<void> write(std::span<const std::uint8_t>) override { return {}; }
    ErrnoResult<Bytes> read(std::size_t) override { return Bytes{}; }
  };
  Rig rig;
  BusLocks held{rig.clock};
  rig.memory.begin_look();
  DdcChannel blocked(std::make_shared<HeldBus>(), 4, held, rig.pace, rig.clock);
  EXPECT_EQ(rig.memory.get_vcp(blocked, kBrightness).error(), EWOULDBLOCK);
  EXPECT_EQ(rig.memory.get_vcp(blocked, kInput).error(), EWOULDBLOCK);
  // The next look asks both codes at the monitor's pace, not once at the longest wait.
  const auto look = rig.detection();
  EXPECT_TRUE(look.brightness && look.input);
  EXPECT_EQ(look.took_ms, 40 + 50 + 40);
}

}  // namespace
}  // namespace sorivane
