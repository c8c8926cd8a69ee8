// The background ticker's cycle: the capture expiry first and whatever the hotkey state, then the tick
// unless hotkeys are busy or the hardware-control lock is held elsewhere or poisoned.
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "controller/background_ticker.hpp"
#include "controller_fixture.hpp"

namespace sorivane::test {
namespace {

using namespace std::chrono_literals;

// The rig starts at 40 while the profile stored in SetUp asks for 70, so one tick has exactly one
// write to make.
const SimScreen kLeft{"\\\\.\\DISPLAY1", "\\\\?\\DISPLAY#AAA0001#1", "Left", BrightnessReading{0, 40, 100}, 15};

// The shortcut machinery with a capture deadline on a manual clock.
class FakeShortcuts final : public ShortcutMachinery {
 public:
  bool is_busy() override { return busy; }
  // The call is counted before the deadline is looked at, so a waiting test sees cycles that have
  // no capture too. The deadline itself counts as expired: with one at 30 s, a call at 29 s gives
  // nothing and a call at 30 s or later gives 7. Clearing it makes a capture expire once.
  std::optional<CaptureNumber> end_expired_capture() override {
    {
      std::lock_guard lock(mutex);
      ++expiry_checks;
    }
    checked.notify_all();
    if (!deadline || clock.now() < *deadline) return std::nullopt;
    deadline.reset();
    return kCapture;
  }
  // A superseded call returns before anything is recorded, whereas a failing registration is still
  // recorded and then reports its error. Tests can therefore tell "not tried" from "tried and
  // refused".
  Reregistration register_after_capture(CaptureNumber expired, bool enabled, const Bindings& bindings) override {
    EXPECT_EQ(expired, kCapture);
    if (superseded) return Reregistration{.superseded = true, .failure = std::nullopt};
    registrations.push_back({enabled, bindings});
    return Reregistration{.failure = registration_error};
  }

  // Returns at once if the count has already been reached, so a check made before the wait is not
  // missed. There is no timeout: a ticker that stops cycling hangs the test.
  void wait_for_expiry_checks(int count) {
    std::unique_lock lock(mutex);
    checked.wait(lock, [&] { return expiry_checks >= count; });
  }

  static constexpr CaptureNumber kCapture = 7;
  // Drives capture deadlines alone. The controller reads the fixture's clock_, and advancing one
  // does not move the other.
  ManualClock clock;
  std::mutex mutex;
  std::condition_variable checked;
  int expiry_checks = 0;
  std::optional<Clock::TimePoint> deadline;
  bool busy = false;
  // A capture begun after the expired one.
  bool superseded = false;
  std::optional<std::string> registration_error;
  std::vector<std::pair<bool, Bindings>> registrations;
};

// Holds a lock on another thread until released.
class LockHolder {
 public:
  // Waiting for the promise means the lock is already taken when the constructor returns, so a
  // cycle started next is sure to meet a held lock.
  explicit LockHolder(PoisonMutex& lock) {
    std::promise<void> held;
    thread_ = std::thread([&lock, &held, this] {
      auto guard = lock.lock();
      held.set_value();
      release_.get_future().wait();
    });
    held.get_future().wait();
  }
  // The release has to come before the join, since the thread waits for it while holding the lock;
  // joining first would wait forever.
  ~LockHolder() {
    release_.set_value();
    thread_.join();
  }

 private:
  std::promise<void> release_;
  std::thread thread_;
};

// The exception leaves while guard is alive, so guard is destroyed during unwinding, which is how
// a failing holder looks to the lock.
void poison(PoisonMutex& lock) {
  try {
    auto guard = lock.lock();
    throw std::runtime_error("a holder failed");
  } catch (const std::runtime_error&) {
  }
}

class BackgroundTickerTest : public ControllerTest {
 protected:
  // The base SetUp comes first because it chooses the settings path that start() hands to the
  // controller.
  void SetUp() override {
    ControllerTest::SetUp();
    Settings settings;
    settings.profiles[screen_key(kLeft)] = Profile{"Saved", 70, true, std::nullopt};
    settings.shortcuts_enabled = false;
    start({kLeft}, settings);
  }
  void cycle() { ticker_cycle(*controller_, shortcuts_, hardware_lock_); }
  // Each tick of these tests puts the monitor back from 40 to 70, one write.
  bool ticked() { return brightness_writes() > 0; }

  FakeShortcuts shortcuts_;
  PoisonMutex hardware_lock_;
};

TEST_F(BackgroundTickerTest, ACycleRunsTheTickUnderTheLock) {
  cycle();
  EXPECT_TRUE(ticked());
  EXPECT_TRUE(hardware_lock_.try_lock().has_value()) << "released after the tick";
  EXPECT_TRUE(shortcuts_.registrations.empty()) << "no capture, no registration";
}

TEST_F(BackgroundTickerTest, BusyHotkeysOrAHeldLockSkipTheTickAndItsWindowCarriesOver) {
  const WallClockTime built = ControllerStateProbe::copy(*controller_).last_tick;
  shortcuts_.busy = true;
  clock_.advance(5s);
  cycle();
  shortcuts_.busy = false;
  {
    // The inner scope ends the holder, and with it the lock, before the third cycle.
    LockHolder holder(hardware_lock_);
    clock_.advance(5s);
    cycle();
  }
  EXPECT_FALSE(ticked());
  EXPECT_EQ(ControllerStateProbe::copy(*controller_).last_tick, built) << "skipped cycles leave the window open";
  clock_.advance(5s);
  cycle();
  EXPECT_TRUE(ticked());
}

TEST_F(BackgroundTickerTest, APoisonedLockSkipsEveryTickSilently) {
  poison(hardware_lock_);
  cycle();
  cycle();
  EXPECT_FALSE(ticked());
  EXPECT_EQ(snap().last_action, std::nullopt);
}

TEST_F(BackgroundTickerTest, AnExpiredCaptureReregistersEvenWhileHotkeysAreBusy) {
  // 29 s is one second short of the deadline; the further 5 s make 34 s and pass it.
  shortcuts_.deadline = shortcuts_.clock.now() + 30s;
  shortcuts_.busy = true;
  shortcuts_.clock.advance(29s);
  cycle();
  EXPECT_TRUE(shortcuts_.registrations.empty());

  shortcuts_.registration_error = "快捷鍵無法註冊，可能已被其他程式使用：taken";
  shortcuts_.clock.advance(5s);
  cycle();
  ASSERT_EQ(shortcuts_.registrations.size(), 1u);
  EXPECT_EQ(shortcuts_.registrations[0], (std::pair<bool, Bindings>{false, Bindings{}}));
  EXPECT_EQ(snap().shortcuts_error, shortcuts_.registration_error);
  EXPECT_EQ(shortcuts_.deadline, std::nullopt);
  EXPECT_FALSE(ticked());

  const auto taken = shortcuts_.registration_error;
  // A deadline equal to the present has already expired, so the next cycle ends this capture
  // without moving the clock.
  shortcuts_.deadline = shortcuts_.clock.now();
  shortcuts_.registration_error.reset();
  shortcuts_.superseded = true;
  cycle();
  EXPECT_EQ(snap().shortcuts_error, taken) << "a newer capture: nothing registered, nothing recorded";

  shortcuts_.deadline = shortcuts_.clock.now();
  shortcuts_.superseded = false;
  cycle();
  EXPECT_EQ(snap().shortcuts_error, std::nullopt) << "a success clears the error";
}

TEST_F(BackgroundTickerTest, AFailedTickBecomesTheStatusLine) {
  api_->edit([](SimRig& rig) { rig.enum_error = 5; });
  cycle();
  ASSERT_TRUE(snap().last_action.has_value());
  // The detection error is still set, so a direct refresh fails in the same way and supplies the
  // expected text.
  EXPECT_EQ(snap().last_action, controller_->refresh_monitors().error());
}

TEST_F(BackgroundTickerTest, TheThreadSleepsAPeriodBeforeEachCycle) {
  // The thread never ends, so what it uses is never destroyed; busy hotkeys keep it off the rig.
  auto* shortcuts = new FakeShortcuts();
  shortcuts->busy = true;
  auto* lock = new PoisonMutex();
  auto* clock = new ManualClock();
  // A heap copy of the pointer keeps the controller alive after TearDown drops the fixture's own.
  auto* controller = new std::shared_ptr<Controller>(controller_);
  std::thread([=] { background_ticker(**controller, *shortcuts, *lock, *clock); }).detach();
  // The clock may move only once the thread is asleep; advancing earlier would not count towards
  // its period.
  clock->wait_for_sleepers(1);
  clock->advance(kTickerPeriod - 1ms);
  EXPECT_EQ(clock->sleepers(), 1u);
  clock->advance(1ms);
  shortcuts->wait_for_expiry_checks(1);
  clock->wait_for_sleepers(1);  // asleep again, so the next period counts from here
  clock->advance(kTickerPeriod);
  shortcuts->wait_for_expiry_checks(2);
}

}  // namespace
}  // namespace sorivane::test
