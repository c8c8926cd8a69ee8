// The automation tick: due schedules across sleeps and clock changes, pending scheduled targets, and
// automatic restore.
#include "controller_fixture.hpp"

namespace sorivane::test {
namespace {

using namespace std::chrono_literals;

// The readings are lowest, current and highest, so on these two screens a raw level equals its
// percentage. The screens differ in input source, 15 and 17, which decides whether a target that
// recorded 15 may be applied.
const SimScreen kLeft{"\\\\.\\DISPLAY1", "\\\\?\\DISPLAY#AAA0001#1", "Left", BrightnessReading{0, 40, 100}, 15};
const SimScreen kRight{"\\\\.\\DISPLAY2", "\\\\?\\DISPLAY#BBB0002#2", "Right", BrightnessReading{0, 80, 100}, 17};
// A scene target whose monitor is never connected keeps a due schedule visibly waiting.
const std::string kAbsentKey = "\\\\?\\display#zzz0009#9";
// Days count from Monday as 0, so 3 is Thursday.
const std::vector<std::uint32_t> kEveryDay{0, 1, 2, 3, 4, 5, 6};

// Local times of the scripted zone (UTC+1 in winter).
WallClockTime winter(int y, unsigned m, unsigned d, int h, int min) { return utc(y, m, d, h, min) - 1h; }

// Its one target can never be applied, so after the schedule fires the scene stays pending and can
// be seen in the snapshot.
Scene waiting_scene(std::string id, std::string name) {
  return Scene{std::move(id), std::move(name), {{kAbsentKey, SceneTarget{"Gone", 30, std::nullopt}}}};
}

// The time is passed on unchecked, which lets a test hand in a malformed one.
Schedule at(std::string id, std::string scene_id, std::string time, std::vector<std::uint32_t> days = kEveryDay) {
  return Schedule{std::move(id), std::move(scene_id), std::move(time), std::move(days), true};
}

// The profile restores automatically, and its default input of 15 is the one kLeft reports, so
// restore is allowed unless a test changes the input.
Settings with_profile(const SimScreen& screen, std::uint32_t percent, std::optional<std::uint32_t> input = 15) {
  Settings settings;
  settings.profiles[screen_key(screen)] = Profile{"Saved", percent, true, input};
  return settings;
}

class AutomationTickTest : public ControllerTest {
 protected:
  void start_at(WallClockTime now, const std::vector<SimScreen>& screens, Settings settings) {
    // The clock must be set before the controller is built, because the first tick looks for
    // schedules after the construction instant.
    clock_.set_now(now);
    start(screens, std::move(settings));
  }
  // The tick at the given instant; the status line after it.
  std::optional<std::string> tick_at(WallClockTime now) {
    clock_.set_now(now);
    EXPECT_TRUE(controller_->automation_tick().has_value());
    return snap().last_action;
  }
  void set_level(std::size_t index, std::uint32_t raw) {
    // Changes the simulated monitor behind the controller's back, as its own buttons would, so the
    // controller still remembers the old level.
    api_->edit([&](SimRig& rig) { rig.desktop_monitors[index].physical[0].brightness->current = raw; });
  }
  void set_input(std::size_t index, std::uint32_t input) {
    api_->edit([&](SimRig& rig) { rig.desktop_monitors[index].physical[0].input_source = input; });
  }
  std::uint32_t level(std::size_t index) { return api_->rig().desktop_monitors[index].physical[0].brightness->current; }
  // A copy, so a state taken before a tick can be compared with one taken after it.
  ControllerState state() { return ControllerStateProbe::copy(*controller_); }
};

TEST_F(AutomationTickTest, AScheduleAtTheConstructionInstantIsNotDueButOneJustAfterIs) {
  const WallClockTime built = winter(2026, 1, 5, 21, 59);
  for (const auto& [time, due] : std::vector<std::pair<std::string, bool>>{{"21:59", false}, {"22:00", true}}) {
    Settings settings;
    settings.scenes = {waiting_scene("a", "夜間")};
    settings.schedules = {at("x", "a", time)};
    start_at(built, {kLeft}, settings);
    // The tick comes at 22:00:05. The span it searches leaves out its start, so 21:59 is not due,
    // while 22:00 lies inside it.
    const auto action = tick_at(built + 65s);
    EXPECT_EQ(action, due ? std::optional<std::string>("排程 · 夜間：等待套用") : std::nullopt) << time;
    EXPECT_EQ(snap().pending_scheduled_displays, due ? 1u : 0u) << time;
    EXPECT_EQ(snap().active_scene, due ? std::optional<std::string>("a") : std::nullopt) << time;
  }
}

TEST_F(AutomationTickTest, AfterASleepOnlyTheLatestDueScheduleAppliesAndTiesGoToTheEarlierEntry) {
  Settings settings;
  settings.scenes = {waiting_scene("m", "Morning"), waiting_scene("n", "Noon"), waiting_scene("o", "Other")};
  Schedule disabled = at("d", "o", "12:30");
  disabled.enabled = false;
  // Between Monday 21:59 and Wednesday 13:00 most entries drop out: 12:30 is disabled, "12:45 "
  // has a trailing space and is no valid time, 12:50 runs on Thursdays only and 13:30 is still to
  // come. That leaves 08:00 and two at 12:00; the later time wins, and of the two the one listed
  // first, "2".
  settings.schedules = {at("1", "m", "08:00"),  at("2", "n", "12:00"),      at("3", "o", "12:00"), disabled,
                        at("4", "o", "12:45 "), at("5", "o", "12:50", {3}),  // Thursdays only
                        at("6", "o", "13:30")};
  start_at(winter(2026, 1, 5, 21, 59), {kLeft}, settings);  // a Monday
  EXPECT_EQ(tick_at(winter(2026, 1, 7, 13, 0)), "排程 · Noon：等待套用");
  EXPECT_EQ(state().pending_schedule_id, "2");
}

TEST_F(AutomationTickTest, ADueScheduleWhoseSceneIsGoneDoesNothing) {
  Settings settings;
  settings.scenes = {waiting_scene("a", "A")};
  // The later entry is chosen before its scene is looked up, so the missing scene does not make
  // the tick fall back to the 22:00 entry.
  settings.schedules = {at("1", "a", "22:00"), at("2", "missing", "22:01")};
  start_at(winter(2026, 1, 5, 21, 59), {kLeft}, settings);
  EXPECT_EQ(tick_at(winter(2026, 1, 5, 22, 2)), std::nullopt);
  EXPECT_EQ(snap().pending_scheduled_displays, 0u);
}

TEST_F(AutomationTickTest, TimesTheClocksSkipAreNotDueThatDay) {
  // 29 March 2026: local 02:00 becomes 03:00.
  for (const auto& [time, due] : std::vector<std::pair<std::string, bool>>{
           {"01:59", true}, {"02:00", false}, {"02:01", false}, {"02:59", false}, {"03:00", true}}) {
    Settings settings;
    settings.scenes = {waiting_scene("a", "A")};
    settings.schedules = {at("x", "a", time)};
    start_at(winter(2026, 3, 29, 0, 0), {kLeft}, settings);
    // The tick's span runs from local midnight to 04:30, past all five times, so only the jump of
    // the clocks can keep one from being due.
    EXPECT_EQ(tick_at(utc(2026, 3, 29, 2, 30)).has_value(), due) << time;  // 04:30 local
  }
}

TEST_F(AutomationTickTest, ATimeTheClocksShowTwiceIsDueOnceAtItsFirstOccurrence) {
  // 25 October 2026: local 03:00 falls back to 02:00, so 02:30 happens at 00:30 and 01:30 UTC.
  Settings settings;
  settings.scenes = {waiting_scene("a", "A")};
  settings.schedules = {at("x", "a", "02:30")};
  start_at(utc(2026, 10, 25, 0, 0), {kLeft}, settings);
  // Local time is still UTC+2 here, so this is 02:29, one minute before the first 02:30.
  EXPECT_EQ(tick_at(utc(2026, 10, 25, 0, 29)), std::nullopt);
  EXPECT_EQ(tick_at(utc(2026, 10, 25, 0, 31)), "排程 · A：等待套用");
  // The notice replaces the status line, so finding it unchanged after the second 02:30 shows that
  // the schedule did not fire again.
  controller_->push_notice("after the first");
  EXPECT_EQ(tick_at(utc(2026, 10, 25, 1, 31)), "after the first");
}

TEST_F(AutomationTickTest, AClockSetBackFindsNothingThenFollowsTheNewReading) {
  Settings settings;
  settings.scenes = {waiting_scene("a", "A")};
  settings.schedules = {at("x", "a", "22:00")};
  start_at(winter(2026, 1, 5, 21, 59), {kLeft}, settings);
  EXPECT_EQ(tick_at(winter(2026, 1, 5, 22, 1)), "排程 · A：等待套用");
  controller_->push_notice("set back");
  // The span from 22:01 to 21:50 is empty, so nothing is due, but the last tick still moves back
  // to 21:50. That puts 22:00 ahead once more, and the schedule fires a second time below.
  EXPECT_EQ(tick_at(winter(2026, 1, 5, 21, 50)), "set back");
  EXPECT_EQ(state().last_tick, winter(2026, 1, 5, 21, 50));
  EXPECT_EQ(snap().pending_scheduled_displays, 1u) << "the pending step still ran";
  EXPECT_EQ(tick_at(winter(2026, 1, 5, 22, 0)), "排程 · A：等待套用");
}

TEST_F(AutomationTickTest, AScheduledTargetWaitsForItsInputSourceAndKeepsTheSceneActive) {
  Settings settings;
  // Both targets recorded input 15, but only the left screen reports it, so the first tick can
  // apply just one of them.
  settings.scenes = {
      Scene{"a", "A", {{screen_key(kLeft), SceneTarget{"L", 25, 15}}, {screen_key(kRight), SceneTarget{"R", 35, 15}}}}};
  settings.schedules = {at("x", "a", "22:00")};
  start_at(winter(2026, 1, 5, 21, 59), {kLeft, kRight}, settings);
  // A tick at exactly the scheduled time counts: the span includes its end.
  EXPECT_EQ(tick_at(winter(2026, 1, 5, 22, 0)), "排程調光：已調整 1 台螢幕");
  EXPECT_EQ(level(0), 25u);
  EXPECT_EQ(level(1), 80u) << "reports input 17, the target recorded 15";
  EXPECT_EQ(snap().pending_scheduled_displays, 1u);
  EXPECT_EQ(snap().active_scene, "a");

  (void)tick_at(winter(2026, 1, 5, 22, 1));
  // A later tick tries the waiting target again but writes nothing while the input is still 17.
  EXPECT_EQ(level(1), 80u);
  set_input(1, 15);
  EXPECT_EQ(tick_at(winter(2026, 1, 5, 22, 2)), "排程調光：已調整 1 台螢幕");
  EXPECT_EQ(level(1), 35u);
  const ControllerState after = state();
  EXPECT_TRUE(after.pending_targets.empty());
  // Applying the last target clears the waiting scene and schedule, but the scene stays active
  // because its levels are now the ones shown.
  EXPECT_FALSE(after.pending_scene_id || after.pending_schedule_id);
  EXPECT_EQ(after.pending_scheduled_displays, 0u);
  EXPECT_EQ(after.active_scene, "a");
}

TEST_F(AutomationTickTest, AHandMadeChangeTakesThatMonitorOutOfTheSchedule) {
  Settings settings;
  settings.scenes = {Scene{"a", "A", {{screen_key(kRight), SceneTarget{"R", 35, 15}}}}};
  settings.schedules = {at("x", "a", "22:00")};
  start_at(winter(2026, 1, 5, 21, 59), {kRight}, settings);
  (void)tick_at(winter(2026, 1, 5, 22, 0));
  ASSERT_EQ(snap().pending_scheduled_displays, 1u);
  ASSERT_TRUE(controller_->set_brightness_alone(screen_id(kRight), 60).has_value());
  // Now the input matches, so a target that was still waiting would be written as 35. The level
  // staying at 60 shows that the change by hand removed it.
  set_input(0, 15);
  (void)tick_at(winter(2026, 1, 5, 22, 1));
  EXPECT_EQ(level(0), 60u);
  EXPECT_EQ(snap().pending_scheduled_displays, 0u);
}

TEST_F(AutomationTickTest, AFailedScheduledWriteIsNamedAndStaysPendingWithoutFailingTheTick) {
  Settings settings;
  settings.scenes = {Scene{"a", "A", {{screen_key(kLeft), SceneTarget{"L", 25, std::nullopt}}}}};
  settings.schedules = {at("x", "a", "22:00")};
  start_at(winter(2026, 1, 5, 21, 59), {kLeft}, settings);
  // Makes the brightness write fail. The status names the screen "L", as the scene target does,
  // and not "Left", and the tick itself still succeeds.
  api_->edit([](SimRig& rig) { rig.desktop_monitors[0].physical[0].set_brightness_error = 31; });
  EXPECT_EQ(tick_at(winter(2026, 1, 5, 22, 0)),
            "排程調光：已調整 0 台；L：調整亮度失敗：simulated error 31 (os error 31)");
  EXPECT_EQ(snap().pending_scheduled_displays, 1u);
}

TEST_F(AutomationTickTest, AutomaticRestoreReturnsToTheDefaultButToleratesOnePercent) {
  start({kLeft}, with_profile(kLeft, 70));
  // The status line and the on-screen notice use the controller's name for the monitor, so the
  // expected texts are built from that.
  const std::string name = controller_->refresh_monitors().value().at(0).name;
  // There is no remembered level yet, so the current 40 is compared with the default 70 and
  // restored.
  EXPECT_EQ(tick_at(kStartTime + 5s), name + " 已自動恢復預設亮度 70%");
  EXPECT_EQ(level(0), 70u);
  EXPECT_EQ(snap().osd, (OsdNotice{1, "恢復預設", {{name, 70}}, std::nullopt}));
  EXPECT_EQ(snap().active_scene, std::nullopt);

  // Drifted level, then expected level. 71 and 69 are one percent from 70 and are left alone; 72
  // and 68 are two away and go back to 70.
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> drifts{{71, 71}, {69, 69}, {72, 70}, {68, 70}};
  for (const auto& [drifted, expected] : drifts) {
    set_level(0, drifted);
    (void)tick_at(clock_.now() + 5s);
    EXPECT_EQ(level(0), expected) << drifted;
    // Puts the level back so that the next drift is measured from 70, not from what this round
    // left behind.
    set_level(0, 70);
  }
  ASSERT_TRUE(controller_->set_brightness_alone(screen_id(kLeft), 50).has_value());
  (void)tick_at(clock_.now() + 5s);
  EXPECT_EQ(level(0), 50u) << "a level the program set is the new reference";
}

TEST_F(AutomationTickTest, ACoarseScaleIsRestoredOnceToTheLevelItCanShow) {
  SimScreen coarse = kLeft;
  // A scale of 0 to 3 can show only 0, 33, 67 and 100 percent. The default of 70 gives 2.1, which
  // becomes step 2, shown as 67.
  coarse.brightness = BrightnessReading{0, 1, 3};
  start({coarse}, with_profile(coarse, 70));
  (void)tick_at(kStartTime + 5s);
  EXPECT_EQ(snap().brightness.begin()->second, 67u);
  // The level reached is remembered, not the 70 asked for. Otherwise the gap of three percent
  // would exceed the tolerance and cause a write on every tick.
  EXPECT_EQ(state().last_levels.at(screen_key(coarse)), 67u);
  (void)tick_at(kStartTime + 10s);
  (void)tick_at(kStartTime + 15s);
  EXPECT_EQ(brightness_writes(), 1u);
}

TEST_F(AutomationTickTest, AnotherInputSourcePausesRestoreUntilItReturns) {
  SimScreen elsewhere = kLeft;
  elsewhere.input_source = 17;
  start({elsewhere}, with_profile(elsewhere, 70));
  // Plants a remembered level equal to the current 40. If it survived the pause, the monitor would
  // look unchanged once its input returns and would not be restored to 70.
  ControllerStateProbe::edit(*controller_, [&](ControllerState& s) { s.last_levels[screen_key(elsewhere)] = 40; });
  (void)tick_at(kStartTime + 5s);
  EXPECT_EQ(snap().monitor_errors.at(screen_key(elsewhere)), "目前輸入來源不同或無法驗證，已暫停自動恢復");
  EXPECT_FALSE(state().last_levels.contains(screen_key(elsewhere)));
  EXPECT_EQ(brightness_writes(), 0u);

  set_input(0, 15);
  (void)tick_at(kStartTime + 10s);
  EXPECT_TRUE(snap().monitor_errors.empty());
  EXPECT_EQ(level(0), 70u) << "compared with the default again, not the dropped reference";
}

TEST_F(AutomationTickTest, AFailedRestoreIsRecordedUnprefixedAndDropsTheCache) {
  start({kLeft}, with_profile(kLeft, 70));
  api_->edit([](SimRig& rig) { rig.desktop_monitors[0].physical[0].set_brightness_error = 31; });
  EXPECT_TRUE(controller_->automation_tick().has_value());
  // The error is stored under the monitor's key, so unlike the text of a failed scheduled write it
  // does not begin with a name.
  EXPECT_EQ(snap().monitor_errors.at(screen_key(kLeft)), "調整亮度失敗：simulated error 31 (os error 31)");
  // The list of detected monitors and the remembered level are both dropped, so neither is relied
  // on after the failure.
  EXPECT_TRUE(state().monitors.empty());
  EXPECT_FALSE(state().last_levels.contains(screen_key(kLeft)));
}

TEST_F(AutomationTickTest, ADetectionFailureEndsTheTickWithItsText) {
  start({kLeft}, with_profile(kLeft, 70));
  // Makes listing the monitors fail. Unlike a failed write to one monitor, this is returned as the
  // tick's own failure, before anything is written.
  api_->edit([](SimRig& rig) { rig.enum_error = 5; });
  const Status ticked = controller_->automation_tick();
  ASSERT_FALSE(ticked.has_value());
  EXPECT_EQ(brightness_writes(), 0u);
}

TEST_F(AutomationTickTest, AnIdleTickTouchesNoMonitorAndOnlyMovesItsClock) {
  Settings settings = with_profile(kLeft, 70);
  // With restore off and no schedules the tick has no reason to look at a monitor, so the
  // simulated system must see no call at all.
  settings.profiles.begin()->second.auto_restore = false;
  start({kLeft}, settings);
  ControllerState before = state();
  const WallClockTime now = kStartTime + 5s;
  EXPECT_EQ(tick_at(now), std::nullopt);
  EXPECT_EQ(api_->calls().size(), 0u);
  ControllerState after = state();
  EXPECT_EQ(after.last_tick, now);
  after.last_tick = before.last_tick;
  EXPECT_EQ(after.settings, before.settings);
  EXPECT_TRUE(after.brightness.empty() && after.monitors.empty() && after.last_levels.empty());
}

}  // namespace
}  // namespace sorivane::test
