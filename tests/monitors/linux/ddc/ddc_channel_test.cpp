/*
 * Drives DDC commands over a scripted adapter on a stepping clock, so that timing, retries and
 * locking can be compared as exact text logs. A ScriptedBus takes its replies and errors from
 * queues, and descriptors of one adapter compete for a shared AdapterLock. DdcChannel takes its
 * waits from a DdcPace that outlives single commands, and goes through BusLocks, which keeps an
 * adapter's lock through the rest after a reply. Near the end, one test uses the flock of a real
 * file and one the keeper's own thread.
 */
#include "platform/monitor/linux/ddc/ddc_channel.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <filesystem>
#include <future>

#include "platform/monitor/linux/ddc/ddc_reach.hpp"

#include "stepping_clock.hpp"

namespace sorivane {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Lines = std::vector<std::string>;
using std::chrono::milliseconds;

// An adapter's flock as the kernel keeps it: held through one descriptor at a time. Its log says when which
// descriptor took it, let it go or found it held.
struct AdapterLock {
  // The address of whoever holds the lock, or null when it is free. It is only compared, not
  // dereferenced, so it can also stand for a holder that is no ScriptedBus.
  const void* holder = nullptr;
  Lines log;
};
// Only its address is used. No descriptor has that address, so each of them finds the lock held by
// somebody else.
constexpr int kAnotherProgram = 0;

// A descriptor of the adapter that answers from a script and writes down when each write and read came.
class ScriptedBus final : public I2cBus {
 public:
  // The clock and the adapter are kept by reference and must outlive the descriptor.
  ScriptedBus(const SteppingClock& clock, AdapterLock& adapter, std::string name)
      : clock_(clock), adapter_(adapter), name_(std::move(name)) {}
  // Taken from the front, one for each read. Once the queue is empty, reads give a null message.
  std::deque<ErrnoResult<Bytes>> replies;
  std::deque<int> write_errors;  // errno of the next writes, 0 for one that goes through
  int address_error = 0;         // errno of every talk_to: EBUSY where a kernel driver has bound the address
  // One line for each transfer: the time in ms, then the address and size of a write or the size
  // asked of a read. The address is decimal, so 0x37 appears as 55 and 0x50 as 80.
  Lines events;

  bool holds_lock() const { return adapter_.holder == this; }
  // Does not wait: a lock held elsewhere fails at once. The holder itself may lock again, which
  // adds a second "lock" line, so a log with a single one shows that the kept lock was taken over
  // without asking for it again.
  ErrnoResult<void> lock() override {
    if (adapter_.holder && !holds_lock()) {
      log_lock("busy");
      return std::unexpected(EWOULDBLOCK);
    }
    adapter_.holder = this;
    log_lock("lock");
    return {};
  }
  void unlock() override {
    // Letting go without holding the lock leaves no line, so each "unlock" in a log is a real
    // release.
    if (!holds_lock()) return;
    adapter_.holder = nullptr;
    log_lock("unlock");
  }
  // The address is remembered for the log lines of later writes. On an error the earlier one
  // stays.
  ErrnoResult<void> talk_to(std::uint8_t address) override {
    if (address_error) return std::unexpected(address_error);
    address_ = address;
    return {};
  }
  ErrnoResult<void> write(std::span<const std::uint8_t> bytes) override {
    EXPECT_TRUE(holds_lock());
    // Logged before the error is looked up, so that refused writes appear in the events and
    // attempts can be counted.
    events.push_back(std::to_string(clock_.ms()) + " write " + std::to_string(address_) + ":" +
                     std::to_string(bytes.size()));
    const int error = write_errors.empty() ? 0 : write_errors.front();
    if (!write_errors.empty()) write_errors.pop_front();
    if (error) return std::unexpected(error);
    return {};
  }
  ErrnoResult<Bytes> read(std::size_t count) override {
    EXPECT_TRUE(holds_lock());
    events.push_back(std::to_string(clock_.ms()) + " read " + std::to_string(count));
    // The reply comes back whole, whatever count was asked for. The default is the null message,
    // so a script that has run out acts like a monitor that is not ready.
    auto reply = replies.empty() ? ErrnoResult<Bytes>(Bytes{0x6E, 0x80, 0xBE}) : replies.front();
    if (!replies.empty()) replies.pop_front();
    return reply;
  }

 private:
  void log_lock(std::string_view what) {
    adapter_.log.push_back(std::to_string(clock_.ms()) + " " + name_ + " " + std::string(what));
  }
  const SteppingClock& clock_;
  AdapterLock& adapter_;
  std::string name_;
  std::uint8_t address_ = 0;
};

// One monitor on adapter 4, reached through descriptor "a".
struct Rig {
  // Descriptors made here share the rig's adapter, so only one of them can hold its lock at a
  // time.
  std::shared_ptr<ScriptedBus> descriptor(std::string name) {
    return std::make_shared<ScriptedBus>(clock, adapter, std::move(name));
  }
  // Members are built in the order they are declared. The clock and the adapter come first because
  // the descriptor, the locks and the channel refer to them, and the channel comes last because it
  // needs all the others.
  SteppingClock clock;
  AdapterLock adapter;
  std::shared_ptr<ScriptedBus> bus = descriptor("a");
  BusLocks buses{clock};
  DdcPace pace;
  DdcChannel channel{bus, 4, buses, pace, clock};
};

const Bytes kNull{0x6E, 0x80, 0xBE};
// The value is the pair before the checksum, 0x0032 = 50, and the maximum the pair before that,
// 0x0064 = 100. The last byte is the XOR of 0x50 and all bytes before it, here 0xF2.
const Bytes kBrightness50{0x6E, 0x88, 0x02, 0x00, 0x10, 0x00, 0x00, 0x64, 0x00, 0x32, 0xF2};
// The fourth byte, 0x01, says that the monitor lacks the code. The checksum is right, so this is a
// valid answer and not a damaged one.
const Bytes kUnsupported14{0x6E, 0x88, 0x02, 0x01, 0x14, 0x00, 0x00, 0x00, 0x00, 0x00, 0xA1};

Bytes fragment(std::uint16_t offset, std::string_view text) {
  // The length byte counts the text plus three bytes, the opcode and the two halves of the offset:
  // 32 characters give 0x80 | 35 = 0xA3. With the two bytes before and the checksum after, that is
  // a reply of 38 bytes, the size read for each fragment. The text must stay under 125 characters
  // to leave the top bit alone.
  Bytes reply{0x6E, static_cast<std::uint8_t>(0x80 | (text.size() + 3)), 0xE3, static_cast<std::uint8_t>(offset >> 8),
              static_cast<std::uint8_t>(offset)};
  reply.insert(reply.end(), text.begin(), text.end());
  std::uint8_t check = 0x50;
  for (const std::uint8_t b : reply) check ^= b;
  reply.push_back(check);
  return reply;
}

// Each attempt writes its request once, so this counts attempts, the repeated ones included.
std::size_t writes(const Lines& events) {
  return std::ranges::count_if(events, [](const std::string& event) { return event.contains(" write "); });
}

TEST(DdcChannel, AReadWaitsFortyMillisecondsForItsReplyAndTheNextCommandFiftyAfterIt) {
  Rig rig;
  rig.bus->replies = {kBrightness50, kBrightness50, kBrightness50};
  // Each read takes 40 ms for the reply and leaves 50 ms of rest, so the commands start at 0, 90
  // and 180. The set then adds its own 50 ms and ends at 230.
  ASSERT_EQ(rig.channel.get_vcp(0x10)->current, 50);
  ASSERT_TRUE(rig.channel.get_vcp(0x10));
  ASSERT_TRUE(rig.channel.set_vcp(0x10, 70));
  // A set returns once the monitor has had its 50 ms, and the bus takes the next command at once.
  EXPECT_EQ(rig.clock.ms(), 230);
  ASSERT_TRUE(rig.channel.get_vcp(0x10));
  EXPECT_EQ(rig.bus->events, (Lines{"0 write 55:5", "40 read 11", "90 write 55:5", "130 read 11", "180 write 55:7",
                                    "230 write 55:5", "270 read 11"}));
  // One lock from the first request: each command took over the one kept through the rest before it, and the
  // set held it while the monitor applied the value.
  EXPECT_EQ(rig.adapter.log, (Lines{"0 a lock", "230 a unlock", "230 a lock"}));
}

TEST(DdcChannel, NullRepliesAndBadChecksumsAreAskedAgainAFewTimes) {
  Rig rig;
  Bytes damaged = kBrightness50;
  // Only the checksum is wrong and the value still reads 50, so the reply has to be refused for
  // its checksum alone.
  damaged.back() ^= 0xFF;
  rig.bus->replies = {kNull, damaged, kBrightness50};
  ASSERT_EQ(rig.channel.get_vcp(0x10)->current, 50);
  // Three attempts of one write and one read each.
  EXPECT_EQ(rig.bus->events.size(), 6u);

  // The good reply at the end must not be reached: the command gives up first, and EPROTO stands
  // for replies that came but were of no use.
  rig.bus->replies = {kNull, kNull, kNull, kBrightness50};
  EXPECT_EQ(rig.channel.get_vcp(0x10).error(), EPROTO);
  rig.bus->replies = {kUnsupported14, kBrightness50};
  EXPECT_EQ(rig.channel.get_vcp(0x14).error(), EOPNOTSUPP);  // an answer: not asked again
  EXPECT_EQ(rig.bus->replies.size(), 1u);
}

TEST(DdcChannel, AMonitorThatDoesNotAcknowledgeFailsWithTheBussError) {
  Rig rig;
  // The errno of the bus is returned as it is, unlike the EPROTO of useless replies. A later
  // attempt that goes through makes the whole command succeed, as the set below shows.
  rig.bus->write_errors = {ENXIO, ENXIO, ENXIO};
  EXPECT_EQ(rig.channel.get_vcp(0x10).error(), ENXIO);
  rig.bus->write_errors = {ENXIO, 0};
  EXPECT_TRUE(rig.channel.set_vcp(0x10, 1));
  rig.bus->write_errors = {EREMOTEIO, EREMOTEIO, EREMOTEIO};
  EXPECT_EQ(rig.channel.set_vcp(0x10, 1).error(), EREMOTEIO);
}

TEST(DdcChannel, EachRetryWaitsTwiceAsLongAsTheOneBefore) {
  // In each case the third attempt is the one that works. For the read, the requests go out at 0,
  // 90 and 220, each 50 ms after the read before it, and the waits of 40, 80 and 160 ms put the
  // last read at 380. A refused set is tried again after 50 ms, and only the write accepted at 100
  // is given its 200 ms, which ends at 300.
  const struct {
    const char* what;
    std::function<bool(DdcChannel&)> command;
    std::deque<ErrnoResult<Bytes>> replies;
    std::deque<int> write_errors;
    Lines events;
    long long returns_at_ms;
  } cases[] = {
      {"a read: 40, 80, 160 ms",
       [](DdcChannel& channel) { return channel.get_vcp(0x10).has_value(); },
       {kNull, kNull, kBrightness50},
       {},
       {"0 write 55:5", "40 read 11", "90 write 55:5", "170 read 11", "220 write 55:5", "380 read 11"},
       380},
      {"a capabilities fragment: 50, 100, 200 ms",
       [](DdcChannel& channel) { return channel.read_capabilities().has_value(); },
       {kNull, kNull, fragment(0, "")},
       {},
       {"0 write 55:6", "50 read 38", "100 write 55:6", "200 read 38", "250 write 55:6", "450 read 38"},
       450},
      {"a set: 50, 100, 200 ms after the write that went through",
       [](DdcChannel& channel) { return channel.set_vcp(0x10, 1).has_value(); },
       {},
       {ENXIO, ENXIO},
       {"0 write 55:7", "50 write 55:7", "100 write 55:7"},
       300},
  };
  for (const auto& c : cases) {
    // A new rig for each case, because a success after retries would leave the pace at a slower
    // step for the next one.
    Rig rig;
    rig.bus->replies = c.replies;
    rig.bus->write_errors = c.write_errors;
    EXPECT_TRUE(c.command(rig.channel)) << c.what;
    EXPECT_EQ(rig.bus->events, c.events) << c.what;
    EXPECT_EQ(rig.clock.ms(), c.returns_at_ms) << c.what;
  }
}

TEST(DdcChannel, LaterCommandsStartAtTheStepOfTheMonitorsLastGoodReply) {
  Rig rig;
  rig.bus->replies = {kNull, kNull, kBrightness50, kBrightness50, fragment(0, "")};
  ASSERT_TRUE(rig.channel.get_vcp(0x10));  // the third attempt, 160 ms after its request
  rig.bus->events.clear();
  // The first command ended at 380, so this one starts at 430 after the rest and reads at once
  // with the third wait: 430 + 160 = 590. The step carries over to the other kinds of command with
  // their own times, 200 ms for the fragment (640 to 840) and for the set (890 to 1090).
  ASSERT_TRUE(rig.channel.get_vcp(0x10));
  ASSERT_TRUE(rig.channel.read_capabilities());
  ASSERT_TRUE(rig.channel.set_vcp(0x10, 1));
  // No early read any more, and the set is given as long.
  EXPECT_EQ(rig.bus->events,
            (Lines{"430 write 55:5", "590 read 11", "640 write 55:6", "840 read 38", "890 write 55:7"}));
  EXPECT_EQ(rig.clock.ms(), 1090);

  // Another monitor on the adapter keeps its own pace.
  DdcPace standard;
  // Bus, locks and clock are shared and only the pace is new. The set has already waited out its
  // time, so the request goes out at 1090 and is read 40 ms later.
  DdcChannel other(rig.bus, 4, rig.buses, standard, rig.clock);
  rig.bus->replies = {kBrightness50};
  ASSERT_TRUE(other.get_vcp(0x10));
  EXPECT_EQ(rig.bus->events.back(), "1130 read 11");
}

TEST(DdcChannel, TheCapabilitiesStringIsReadInFragmentsUntilAnEmptyOne) {
  Rig rig;
  const std::string first(32, 'a');
  // The offsets follow the bytes received: 32, then 32 + 9 = 41, then 42. The NUL byte at 41 moves
  // the offset on but is left out of the returned text, and the null message makes the channel ask
  // for the same fragment again.
  rig.bus->replies = {fragment(0, first), kNull, fragment(32, "(vcp(10))"), fragment(41, std::string(1, '\0')),
                      fragment(42, "")};
  EXPECT_EQ(rig.channel.read_capabilities(), first + "(vcp(10))");
  // Each fragment's reply is read 50 ms after its request.
  EXPECT_EQ(rig.bus->events[0], "0 write 55:6");
  EXPECT_EQ(rig.bus->events[1], "50 read 38");

  // After the first four characters the channel asks for offset 4, so a reply marked 0 does not
  // fit. Accepting it would append the same text over and over.
  rig.bus->replies = {fragment(0, "(vcp"), fragment(0, "(vcp"), fragment(0, "(vcp"), fragment(0, "(vcp")};
  EXPECT_EQ(rig.channel.read_capabilities().error(), EPROTO);  // the second fragment keeps echoing offset 0
}

TEST(DdcChannel, ACapabilitiesReadEndsAfterSixtyFourFragmentsOrTwoKibibytes) {
  // The fragment that ends the string counts towards the limit: 63 full ones and the empty one are
  // 64 requests and 63 * 32 = 2016 bytes. Single bytes stop at the same count with only 64 bytes
  // read, so the size limit alone would not end that case early.
  const struct {
    const char* what;
    std::size_t fragment_size;
    std::optional<std::size_t> ends_after;  // fragments before the empty one; none: the monitor never ends
    ErrnoResult<std::size_t> length;
  } cases[] = {
      {"63 full fragments and the end", 32, 63, 63 * 32},
      {"2 KiB in 64 full fragments", 32, std::nullopt, std::unexpected(kCapabilitiesTooLong)},
      {"one byte at a time", 1, std::nullopt, std::unexpected(kCapabilitiesTooLong)},
  };
  for (const auto& c : cases) {
    Rig rig;
    // A hundred replies are more than the limit allows, so the read ends by its own limit and not
    // because the script ran out.
    for (std::size_t i = 0; i < 100; ++i) {
      const auto offset = static_cast<std::uint16_t>(i * c.fragment_size);
      // With no end set, the comparison with the empty optional is false for each i, and each
      // fragment is full.
      rig.bus->replies.push_back(fragment(offset, i == c.ends_after ? "" : std::string(c.fragment_size, 'x')));
    }
    const auto text = rig.channel.read_capabilities();
    // Only the length is compared, which keeps a failure message short; an error is passed on
    // unchanged.
    EXPECT_EQ(text ? ErrnoResult<std::size_t>(text->size()) : std::unexpected(text.error()), c.length) << c.what;
    EXPECT_EQ(writes(rig.bus->events), 64u) << c.what;
  }
}

TEST(DdcChannel, TheNextCommandOnTheAdapterTakesTheKeptLockOverOrWaitsOutTheRestAndHandsItOn) {
  // Each command is given while descriptor "a" still holds the lock from a first read. Whoever
  // comes next may not write before 90, when the rest is over, and another descriptor gets the
  // lock only after "a" has let it go.
  const struct {
    const char* what;
    std::function<bool(Rig&, std::shared_ptr<ScriptedBus>)> command;
    Lines log;
    Lines events_a;
    Lines events_b;
  } cases[] = {
      {"the same descriptor",
       [](Rig& rig, std::shared_ptr<ScriptedBus>) { return rig.channel.get_vcp(0x10).has_value(); },
       {"0 a lock"},
       {"90 write 55:5", "130 read 11"},
       {}},
      {"another descriptor",
       [](Rig& rig, std::shared_ptr<ScriptedBus> b) {
         return DdcChannel(std::move(b), 4, rig.buses, rig.pace, rig.clock).get_vcp(0x10).has_value();
       },
       {"0 a lock", "90 a unlock", "90 b lock"},
       {},
       {"90 write 55:5", "130 read 11"}},
      {"the EDID over another descriptor",
       [](Rig& rig, std::shared_ptr<ScriptedBus> b) {
         // The EDID needs neither a wait before its read nor a rest after it, so "b" locks and
         // unlocks at the same 90 ms.
         return read_edid_over_bus(rig.buses, 4, std::move(b), 128).has_value();
       },
       {"0 a lock", "90 a unlock", "90 b lock", "90 b unlock"},
       {},
       {"90 write 80:1", "90 read 128"}},
  };
  for (const auto& c : cases) {
    Rig rig;
    auto b = rig.descriptor("b");
    rig.bus->replies = {kBrightness50, kBrightness50};
    b->replies = {kBrightness50};
    ASSERT_TRUE(rig.channel.get_vcp(0x10)) << c.what;
    // The call is back at 40 ms, the lock still held for the rest.
    EXPECT_EQ(rig.clock.ms(), 40) << c.what;
    // The read at 40 plus 50 ms of rest.
    EXPECT_EQ(rig.buses.let_go_due(), SteppingClock::at(90)) << c.what;
    EXPECT_TRUE(rig.bus->holds_lock()) << c.what;

    // Only the transfers are cleared. The lock log runs on from the first read, which is why each
    // expected log begins with "0 a lock".
    rig.bus->events.clear();
    ASSERT_TRUE(c.command(rig, b)) << c.what;
    EXPECT_EQ(rig.adapter.log, c.log) << c.what;
    EXPECT_EQ(rig.bus->events, c.events_a) << c.what;
    EXPECT_EQ(b->events, c.events_b) << c.what;
  }
}

TEST(DdcChannel, AKeptLockKeepsItsDescriptorOpenUntilItIsLetGo) {
  Rig rig;
  auto device = rig.descriptor("b");
  // Watches the descriptor without keeping it alive. Once it is moved into the channel, and the
  // channel is gone, only the kept lock can still own it.
  const std::weak_ptr<ScriptedBus> watched = device;
  device->replies = {kBrightness50};
  // The monitor is released as soon as its call returns.
  ASSERT_TRUE(DdcChannel(std::move(device), 4, rig.buses, rig.pace, rig.clock).get_vcp(0x10));
  // 40 + 49 = 89, one millisecond before the rest is over. Closing the descriptor now would drop
  // its flock early and let another program in during the rest.
  rig.clock.sleep_for(milliseconds(49));
  EXPECT_EQ(rig.buses.let_go_due(), SteppingClock::at(90));
  EXPECT_FALSE(watched.expired());

  rig.clock.sleep_for(milliseconds(1));
  EXPECT_EQ(rig.buses.let_go_due(), std::nullopt);
  // The lock and the last reference to the descriptor go together, so no device stays open after
  // its rest.
  EXPECT_TRUE(watched.expired());
  EXPECT_EQ(rig.adapter.log, (Lines{"0 b lock", "90 b unlock"}));
}

TEST(DdcChannel, AnAdapterAnotherProgramKeepsFailsTheCallWithoutAnotherAttemptAndLaterCallsAtOnce) {
  Rig rig;
  rig.adapter.holder = &kAnotherProgram;
  EXPECT_EQ(rig.channel.get_vcp(0x10).error(), EWOULDBLOCK);
  // The lock was waited for once: the detection's other calls on the adapter do not wait for it again.
  EXPECT_EQ(rig.channel.set_vcp(0x10, 1).error(), EWOULDBLOCK);
  EXPECT_EQ(rig.channel.read_capabilities().error(), EWOULDBLOCK);
  // The refusal is remembered for the adapter and not for the descriptor, so "b" fails too without
  // a line of its own in the log.
  EXPECT_EQ(read_edid_over_bus(rig.buses, 4, rig.descriptor("b"), 128).error(), EWOULDBLOCK);
  EXPECT_TRUE(rig.bus->events.empty());
  EXPECT_EQ(rig.adapter.log, (Lines{"0 a busy"}));

  // The next detection waits for it again.
  rig.buses.forget_held_locks();
  EXPECT_EQ(read_edid_over_bus(rig.buses, 4, rig.descriptor("b"), 128).error(), EWOULDBLOCK);
  EXPECT_EQ(rig.adapter.log, (Lines{"0 a busy", "0 b busy"}));

  // Needed a second time, because the EDID read above found the lock held and that was remembered
  // again.
  rig.buses.forget_held_locks();
  rig.adapter.holder = nullptr;
  rig.bus->replies = {kBrightness50};
  EXPECT_TRUE(rig.channel.get_vcp(0x10));
}

TEST(DdcReach, AnAddressADriverHasBoundOrALockHeldElsewhereKeepsTheMonitorOutOfReachWithoutATransfer) {
  Rig rig;
  EXPECT_TRUE(check_ddc_reach(rig.buses, 4, rig.bus));
  // The check gives the lock back at once, with no rest, as it sends nothing to the monitor.
  EXPECT_EQ(rig.adapter.log, (Lines{"0 a lock", "0 a unlock"}));

  // The bound address is noticed before the lock is asked for: the log below has no line for this
  // check.
  rig.bus->address_error = EBUSY;
  EXPECT_EQ(check_ddc_reach(rig.buses, 4, rig.bus).error(), EBUSY);
  rig.bus->address_error = 0;

  rig.adapter.holder = &kAnotherProgram;
  EXPECT_EQ(check_ddc_reach(rig.buses, 4, rig.bus).error(), EWOULDBLOCK);
  // The check and the channel share what the locks remember, so this call fails without asking
  // again and "busy" appears once.
  EXPECT_EQ(rig.channel.get_vcp(0x10).error(), EWOULDBLOCK);
  EXPECT_EQ(rig.adapter.log, (Lines{"0 a lock", "0 a unlock", "0 a busy"}));
  EXPECT_TRUE(rig.bus->events.empty());
}

TEST(DdcChannel, TheEdidIsOneOffsetByteAndOneReadAtItsOwnAddress) {
  Rig rig;
  // The bytes are no valid EDID, yet the read succeeds: it hands over what the bus gave and leaves
  // judging the content to its caller.
  rig.bus->replies = {Bytes(128, 0x42)};
  const auto edid = read_edid_over_bus(rig.buses, 4, rig.bus, 128);
  ASSERT_TRUE(edid);
  EXPECT_EQ(edid->size(), 128u);
  EXPECT_EQ(rig.bus->events, (Lines{"0 write 80:1", "0 read 128"}));
  EXPECT_FALSE(rig.bus->holds_lock());
}

// The flock of a real descriptor, on a file that another descriptor has locked.
TEST(I2cDevice, ALockHeldElsewhereFailsTheCallAfterASecond) {
  // The process id keeps test runs that go on at the same time from locking each other's file.
  const auto path = std::filesystem::temp_directory_path() / ("sorivane_i2c_lock_" + std::to_string(getpid()));
  // A flock belongs to the opened file and not to the process, so a second open of the same path
  // conflicts with this one even inside a single process.
  const int elsewhere = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(elsewhere, 0);
  ASSERT_EQ(::flock(elsewhere, LOCK_EX), 0);
  SteppingClock clock;
  auto opened = I2cDevice::open(path, clock);
  ASSERT_TRUE(opened);
  const std::shared_ptr<I2cDevice> device = std::move(*opened);
  BusLocks buses(clock);
  DdcPace pace;

  EXPECT_EQ(DdcChannel(device, 4, buses, pace, clock).get_vcp(0x10).error(), EWOULDBLOCK);
  // The wait runs on the stepping clock, so no real second passes. Exactly 1000 means one wait:
  // another attempt would have added to it.
  EXPECT_EQ(clock.ms(), 1000);
  EXPECT_EQ(std::filesystem::file_size(path), 0u);  // nothing was sent

  ::flock(elsewhere, LOCK_UN);
  // Asks the device directly, past the locks that remember the adapter as held. A free lock is
  // taken without any wait, so the clock stays at 1000.
  EXPECT_TRUE(device->lock());
  EXPECT_EQ(clock.ms(), 1000);
  ::close(elsewhere);
  std::filesystem::remove(path);
}

// A descriptor whose lock the keeper's thread lets go.
class KeptBus final : public I2cBus {
 public:
  std::promise<void> unlocked;
  ErrnoResult<void> lock() override { return {}; }
  // A promise can be set only once and throws the second time, so this descriptor must be unlocked
  // no more than once.
  void unlock() override { unlocked.set_value(); }
  ErrnoResult<void> talk_to(std::uint8_t) override { return {}; }
  ErrnoResult<void> write(std::span<const std::uint8_t>) override { return {}; }
  ErrnoResult<Bytes> read(std::size_t) override { return Bytes{}; }
};

TEST(BusLockKeeper, LetsAKeptLockGoWhenItsRestIsOver) {
  // The keeper waits in a thread of its own, so time has to move only when the test advances it.
  ManualClock clock;
  BusLocks buses(clock);
  // Declared after the locks it serves, so that it is destroyed before them.
  const BusLockKeeper keeper(buses);
  const auto device = std::make_shared<KeptBus>();
  const auto unlocked = device->unlocked.get_future();
  auto turn = buses.take(4, device);
  ASSERT_TRUE(turn);
  // Ending the turn with a rest leaves the lock held, and it falls to the keeper to release it 50
  // ms later.
  turn->end(milliseconds(50));
  clock.advance(milliseconds(49));
  // A wait of zero only looks at the state: at 49 ms the lock must still be held.
  EXPECT_EQ(unlocked.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  clock.advance(milliseconds(1));
  // Blocks until the keeper's thread has acted. Without a limit in real time, a slow machine
  // cannot fail the test.
  unlocked.wait();
}

}  // namespace
}  // namespace sorivane
