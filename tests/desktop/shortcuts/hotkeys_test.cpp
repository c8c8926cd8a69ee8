// Presses through the shortcut service to the monitors: the worker's batches, hold-to-repeat on the manual
// clock and the busy test.
#include "desktop/shortcuts/hotkeys.hpp"

#include "controller/hardware_control_lock.hpp"
#include "desktop/pages/page_contract.hpp"
#include "desktop_fixture.hpp"

namespace sorivane::test {
namespace {

using std::chrono::milliseconds;

Shortcut shortcut(std::string_view text) { return parse_accelerator(text).value(); }

const Shortcut kIncrease = shortcut("Ctrl+Alt+ArrowUp");
const Shortcut kDecrease = shortcut("Ctrl+Alt+ArrowDown");
const Shortcut kRestore = shortcut("Ctrl+Alt+Digit0");

class HotkeysTest : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    ASSERT_TRUE(start().has_value());
    // level() looks up the first monitor with at(), which throws if the snapshot has no entry for
    // it. A failed assertion in SetUp keeps the test body from running.
    ASSERT_TRUE(call("list_monitors").has_value());
  }
  Hotkeys& hotkeys() { return *shell_->state().get<Hotkeys>(); }
  ManualClock& clock() { return shell_->manual_clock(); }
  std::uint32_t level() { return snapshot().brightness.at(kFirstMonitor); }
  // Counts from the start of the shell, so the numbers passed to settled() are running totals, not
  // batches since the last wait.
  std::size_t batches() {
    std::size_t count = 0;
    for (const auto& event : shell_->emitted()) count += event.event == kControlUpdatedEvent;
    return count;
  }
  // Waits until the worker has taken every action and finished the batch that followed.
  bool settled(std::size_t batch_count) {
    return eventually([&] { return hotkeys().pending() == 0 && batches() >= batch_count; });
  }
};

TEST_F(HotkeysTest, HoldingIncreaseRepeatsFromThePressAndThenAfterEachBatchUntilTheRelease) {
  const std::uint32_t start_level = level();
  const auto pressed_at = clock().now();
  // The keys must be down before time moves, since a repeat checks them at its deadline.
  keys_->hold(kCtrlAltUp);
  shortcuts_->press(kIncrease);
  ASSERT_TRUE(settled(1));
  EXPECT_EQ(level(), start_level + 5);
  ASSERT_TRUE(hotkeys().armed_repeat().has_value());
  EXPECT_EQ(hotkeys().armed_repeat()->deadline, pressed_at + milliseconds(350));

  // The first repeat is due 350 ms after the press: at 349 it has not fired, and one more
  // millisecond queues it. Each step adds 5, so the level is then 10 above the start.
  clock().advance(milliseconds(349));
  EXPECT_FALSE(hotkeys().armed_repeat()->fired);
  clock().advance(milliseconds(1));
  ASSERT_TRUE(settled(2));
  EXPECT_EQ(level(), start_level + 10);
  // Re-armed 120 ms after the batch that carried the repeat.
  EXPECT_TRUE(eventually([&] {
    // The worker re-arms on its own thread, possibly after settled() has returned, hence the
    // polling. The repeat is read once into a local so that the three checks see the same one. The
    // manual clock stands still during the batch, so the deadline is 350 + 120 = 470 ms after the
    // press.
    auto armed = hotkeys().armed_repeat();
    return armed && !armed->fired && armed->deadline == pressed_at + milliseconds(350 + 120);
  }));

  clock().advance(milliseconds(120));
  ASSERT_TRUE(settled(3));
  EXPECT_EQ(level(), start_level + 15);

  keys_->release_all();
  shortcuts_->release(kIncrease);
  EXPECT_FALSE(hotkeys().armed_repeat().has_value());
  // A second is far beyond the 120 ms interval, so a repeat that survived the release would show
  // up here.
  clock().advance(std::chrono::seconds(1));
  EXPECT_EQ(hotkeys().pending(), 0u);
  EXPECT_EQ(level(), start_level + 15);
}

TEST_F(HotkeysTest, AnotherPressAColourRestoreAndAReleaseWhileHeldAllEndTheRepeat) {
  // The worker waits on the monitors throughout, so only presses and releases touch the repeat here
  // (a batch that fails would disarm it too, at a moment the test does not choose).
  auto held = hardware_control_lock().lock();
  ASSERT_TRUE(held.has_value());
  keys_->hold(kCtrlAltUp);
  shortcuts_->press(kIncrease);
  ASSERT_TRUE(hotkeys().armed_repeat().has_value());
  // Restore ends the running repeat and does not arm one of its own.
  shortcuts_->press(kRestore);
  EXPECT_FALSE(hotkeys().armed_repeat().has_value()) << "another shortcut's press";

  shortcuts_->press(kIncrease);
  ASSERT_TRUE(hotkeys().armed_repeat().has_value());
  disarm_repeat(*shell_);
  EXPECT_FALSE(hotkeys().armed_repeat().has_value()) << "the colour restore's first step";

  shortcuts_->press(kIncrease);
  // A release ends the repeat only if it names the armed shortcut and the keys are really up. The
  // three releases below try each half alone and then both together.
  shortcuts_->release(kIncrease);
  EXPECT_TRUE(hotkeys().armed_repeat().has_value()) << "a release while the keys are still held changes nothing";
  keys_->release_all();
  shortcuts_->release(kDecrease);
  EXPECT_TRUE(hotkeys().armed_repeat().has_value()) << "the release of another shortcut";
  shortcuts_->release(kIncrease);
  EXPECT_FALSE(hotkeys().armed_repeat().has_value());
}

TEST_F(HotkeysTest, ARepeatAtTheDeadlineNeedsTheKeysStillHeld) {
  keys_->hold(kCtrlAltUp);
  shortcuts_->press(kIncrease);
  ASSERT_TRUE(settled(1));
  keys_->release_all();  // let go, but the release event has not come
  clock().advance(milliseconds(350));
  // The deadline passes, the keys are found up, and the repeat is dropped without queueing another
  // step.
  EXPECT_TRUE(eventually([&] { return !hotkeys().armed_repeat().has_value(); }));
  EXPECT_EQ(hotkeys().pending(), 0u);
}

TEST_F(HotkeysTest, PressesWaitingForTheHardwareLockRunAsOneBatch) {
  const std::uint32_t start_level = level();
  {
    // While the test holds the lock the worker cannot finish a batch, so the presses pile up.
    // Leaving the block frees it, and one batch carries them: 3 * 5 = 15. The clock does not move,
    // so no repeat joins in.
    auto held = hardware_control_lock().lock();
    ASSERT_TRUE(held.has_value());
    for (int i = 0; i < 3; ++i) shortcuts_->press(kIncrease);
    EXPECT_TRUE(hotkeys().is_busy());
  }
  ASSERT_TRUE(settled(1));
  EXPECT_EQ(level(), start_level + 15);
  EXPECT_EQ(batches(), 1u);
}

TEST_F(HotkeysTest, ADisabledOrFailingBatchStillSendsTheEventAndAFailureBecomesTheStatusLine) {
  ASSERT_TRUE(call("set_shortcuts", R"({"enabled":true,"bindings":{"target":"@cursor"}})").has_value());
  shortcuts_->press(kIncrease);
  ASSERT_TRUE(settled(1));
  EXPECT_EQ(snapshot().last_action, "無法取得游標位置，未調整任何螢幕") << "no cursor probe in this shell";

  const std::uint32_t start_level = level();
  ASSERT_TRUE(call("set_shortcuts", R"({"enabled":false})").has_value());
  // Goes straight to Hotkeys instead of through the shortcut service, so the press reaches the
  // worker even with shortcuts disabled. The level must not change, yet the batch still has to
  // send its event.
  hotkeys().on_hotkey_pressed(kIncrease, false);
  ASSERT_TRUE(settled(2));
  EXPECT_EQ(level(), start_level);
}

TEST_F(HotkeysTest, BusyWhileArmedOrPendingAndForSixHundredMillisecondsAfter) {
  EXPECT_FALSE(hotkeys().is_busy());
  // Restore arms no repeat, so only the queued work and the time after it keep this busy. The
  // clock is still until advanced, so the 600 ms run from the batch: busy at 599, free at 600.
  shortcuts_->press(kRestore);
  EXPECT_TRUE(hotkeys().is_busy());
  ASSERT_TRUE(settled(1));
  clock().advance(milliseconds(599));
  EXPECT_TRUE(hotkeys().is_busy());
  clock().advance(milliseconds(1));
  EXPECT_FALSE(hotkeys().is_busy());
}

TEST_F(HotkeysTest, TheGenerationSkipsZeroOnWrap) {
  // The next press adds one to the largest value, which wraps to 0; that number is passed over and
  // the repeat gets 1.
  hotkeys().set_press_counter(std::numeric_limits<std::uint64_t>::max());
  hotkeys().on_hotkey_pressed(kIncrease, true);
  EXPECT_EQ(hotkeys().armed_repeat()->generation, 1u);
}

// Uses no fixture, so the batch runs on the test's own thread and its outcome can be read without
// waiting.
TEST(HotkeyWorker, APoisonedHardwareLockRunsNothingAndSendsNoEvent) {
  FakeShell shell(FakeShellOptions{}, ShellHandlers{});
  FakeKeyState keys;
  Hotkeys hotkeys(HotkeyDevices{shell.manual_clock(), keys});
  PoisonMutex lock;
  try {
    // The guard has to be alive when the exception is thrown: its destruction during unwinding is
    // what poisons the lock.
    auto held = lock.lock();
    throw std::runtime_error("a batch failed");
  } catch (const std::runtime_error&) {
  }
  const TransitionZone local(std::chrono::minutes{0}, {}, WallClockTime{});
  OsdSignalSlot osd;
  SimMonitorApi api(SimRig{});
  ApiMonitorAccess access(api);
  auto controller = Controller::load_settings(std::unexpected("no folder"), ControllerServices{access, osd, local});
  hotkeys.on_hotkey_pressed(kIncrease, true);
  // The call still returns true, because the waiting press was taken. It is thrown away, the
  // repeat is disarmed, and the failure shows only in the status line.
  ASSERT_TRUE(hotkeys.run_next_batch(shell, *controller, lock));
  EXPECT_EQ(controller->snapshot()->last_action, "硬體控制鎖已失效");
  EXPECT_FALSE(hotkeys.armed_repeat().has_value());
  EXPECT_EQ(hotkeys.pending(), 0u);
  EXPECT_TRUE(shell.emitted().empty());
}

}  // namespace
}  // namespace sorivane::test
