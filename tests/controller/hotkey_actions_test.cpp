// One hotkey step: its targets, its amount, the cycle of scenes and the colour restore as a step.
#include "controller/hotkey_actions.hpp"

#include "controller_fixture.hpp"

namespace sorivane::test {
namespace {

// Runs hotkey presses through the controller, from the choice of monitors to the raw level each
// one ends up at. The target in the bindings decides who moves: none means the readable monitors,
// "@cursor" the one under the pointer, and a key that monitor, with its sync group while sync is
// on. A press is a step of 5 percent, multiplied by the count and held between 0 and 100, but a
// coarse monitor moves at least one raw step per press until its bound. The tests read the result
// from the snapshot, the rig or the notice.
SimScreen screen(int number, std::optional<std::uint32_t> level) {
  const std::string n = std::to_string(number);
  SimScreen made{"\\\\.\\DISPLAY" + n, "\\\\?\\DISPLAY#MON000" + n + "#" + n, "Screen " + n};
  made.brightness = level ? std::optional(BrightnessReading{0, *level, 100}) : std::nullopt;
  return made;
}

// A screen whose raw scale runs from 0 to `maximum`, at the raw level `raw`.
SimScreen coarse_screen(int number, std::uint32_t raw, std::uint32_t maximum) {
  // The level 0 is only a placeholder; the whole reading is replaced on the next line.
  SimScreen made = screen(number, 0);
  made.brightness = BrightnessReading{0, raw, maximum};
  return made;
}

Settings with_sync(SyncMode mode) {
  Settings settings;
  // Sync is on but no keys are listed; the tests that use this still expect all their screens to
  // move.
  settings.sync = SyncSettings{true, mode, {}};
  return settings;
}

Settings with_target(std::optional<std::string> target, SyncSettings sync = {}) {
  Settings settings;
  // An empty optional means that no target is set, which is different from a key that matches no
  // connected monitor.
  settings.bindings.target = std::move(target);
  settings.sync = std::move(sync);
  return settings;
}

class HotkeyActionTest : public ControllerTest {
 protected:
  // Throws if the snapshot has no level for this screen, so it suits only screens with a readable
  // brightness.
  std::uint32_t level_of(const SimScreen& s) { return snap().brightness.at(screen_id(s)); }
  // Leaving the cursor out stands for a pointer position that could not be obtained, which matters
  // only for the "@cursor" target.
  Status press(BindingAction action, std::uint32_t count = 1, std::optional<ScreenPoint> cursor = std::nullopt) {
    return controller_->run_hotkey_action(action, count, cursor);
  }
  // The raw level the rig's monitor holds, in the order the screens were given.
  std::uint32_t raw_of(std::size_t position) {
    return api_->rig().desktop_monitors[position].physical[0].brightness->current;
  }
  std::vector<std::uint32_t> notice_levels() {
    const std::optional<OsdNotice> notice = controller_->osd_state();
    // Stays empty when there is no notice, so a missing notice fails the comparison instead of
    // crashing the test.
    std::vector<std::uint32_t> levels;
    if (notice)
      for (const BrightnessChange& change : notice->changes) levels.push_back(change.percent);
    return levels;
  }
};

TEST(HotkeyArithmetic, TheCycleCountsFromTheActiveSceneWithoutAnUpperBound) {
  const std::vector<Scene> scenes{{"a", "A", {}}, {"b", "B", {}}, {"c", "C", {}}};
  struct Case {
    std::optional<std::string> active;
    std::uint32_t count;
    std::size_t expected;
  };
  // With an active scene the position is its index plus the count, modulo 3: "c" plus 1 is 3,
  // which gives 0. With none, or one that no longer exists, the first press lands on the first
  // scene, so 5 presses give 4 modulo 3, which is 1. The largest count must not wrap in 32 bits
  // when the index is added.
  for (const Case& c : std::vector<Case>{
           {"b", 1, 2},
           {"c", 1, 0},
           {std::nullopt, 0, 0},
           {std::nullopt, 1, 0},
           {std::nullopt, 5, 1},
           {"gone", 2, 1},
           {"a", 4294967295u, (0 + 4294967295ull) % 3},
       })
    EXPECT_EQ(next_scene_position(scenes, c.active, c.count), c.expected)
        << c.active.value_or("none") << " + " << c.count;
}

TEST(HotkeyArithmetic, TheCursorMonitorIsTheFirstRectangleHoldingThePointWithItsFarEdgesOutside) {
  std::vector<MonitorEntry> list(2);
  list[0].id = "left";
  list[0].position = {-1920, 0};
  list[0].desktop_size = {1920, 1080};
  list[1].id = "wide";
  // 2147483000 plus 4000 is 2147487000, above the 32-bit maximum of 2147483647, so the edge has to
  // be computed in a wider type or the last point below would be missed.
  list[1].position = {2147483000, 0};
  list[1].desktop_size = {4000, 1080};  // its right edge lies beyond the 32-bit range
  struct Case {
    ScreenPoint point;
    const char* expected;
  };
  // The left rectangle covers x from -1920 to -1 and y from 0 to 1079. The points (0, 0) and (-1,
  // 1080) lie exactly on its far edges and so belong to no monitor.
  for (const Case& c : std::vector<Case>{{{-1920, 0}, "left"},
                                         {{-1, 1079}, "left"},
                                         {{0, 0}, nullptr},
                                         {{-1, 1080}, nullptr},
                                         {{2147483647, 5}, "wide"}}) {
    const MonitorEntry* found = monitor_at_point(list, c.point);
    // Turned into optional strings so that "no monitor" can be compared and the ids are compared
    // as text, not as pointers.
    EXPECT_EQ(found ? std::optional<std::string>(found->id) : std::nullopt,
              c.expected ? std::optional<std::string>(c.expected) : std::nullopt)
        << c.point.x << "," << c.point.y;
  }
}

TEST(HotkeyArithmetic, ColourRestoreOutcomes) {
  EXPECT_EQ(colour_restore_outcome(fail("locked")).error(), "locked");
  // An error outweighs success: one colour was restored, yet the outcome is a failure with the
  // joined texts.
  EXPECT_EQ(colour_restore_outcome(RestoreReport{1, {"A：x", "B：y"}}).error(), "A：x；B：y");
  // No error but nothing restored either, which counts as a failure so that the user is told why
  // nothing happened.
  EXPECT_EQ(colour_restore_outcome(RestoreReport{0, {}}).error(), "沒有待還原的色溫");
  EXPECT_TRUE(colour_restore_outcome(RestoreReport{2, {}}).has_value());
}

TEST_F(HotkeyActionTest, CountsScaleTheStepUpToAThousandPresses) {
  const SimScreen a = screen(1, 50);
  start({a});
  ASSERT_TRUE(press(BindingAction::increase, 0).has_value());
  EXPECT_EQ(level_of(a), 55u) << "a count of 0 is one step";
  // Three presses are 15 percent, from 55 down to 40.
  ASSERT_TRUE(press(BindingAction::decrease, 3).has_value());
  EXPECT_EQ(level_of(a), 40u);
  ASSERT_TRUE(press(BindingAction::increase, 1500).has_value());
  EXPECT_EQ(level_of(a), 100u);
  // This count times 5 does not fit in 32 bits; a wrapped product could give a small step instead
  // of reaching 0.
  ASSERT_TRUE(press(BindingAction::decrease, 4294967295u).has_value());
  EXPECT_EQ(level_of(a), 0u);
}

TEST_F(HotkeyActionTest, EachStepMovesACoarseMonitorOneRawStepUntilItsBound) {
  // Five percent is half a raw step on a 0-10 scale and 0.15 of one on a 0-3 scale, so rounding to
  // the nearest level could leave the monitor where it is.
  for (const std::uint32_t maximum : {10u, 3u}) {
    for (const SyncMode mode : {SyncMode::relative, SyncMode::absolute}) {
      const std::string which =
          "0-" + std::to_string(maximum) + (mode == SyncMode::relative ? " relative" : " absolute");
      // Starts afresh for each scale and mode, with the monitor at its top.
      start({coarse_screen(1, maximum, maximum)}, with_sync(mode));
      // One step more than the scale has, so the last press finds the monitor at its bound.
      for (std::uint32_t raw = maximum; raw-- > 0;) {
        ASSERT_TRUE(press(BindingAction::decrease).has_value()) << which;
        EXPECT_EQ(raw_of(0), raw) << which;
      }
      // A press at the bound still succeeds, although the raw level cannot move any further.
      EXPECT_TRUE(press(BindingAction::decrease).has_value()) << which;
      EXPECT_EQ(raw_of(0), 0u) << which << ": nothing below the bottom";
      for (std::uint32_t raw = 1; raw <= maximum; ++raw) {
        ASSERT_TRUE(press(BindingAction::increase).has_value()) << which;
        EXPECT_EQ(raw_of(0), raw) << which;
      }
      EXPECT_TRUE(press(BindingAction::increase).has_value()) << which;
      EXPECT_EQ(raw_of(0), maximum) << which << ": nothing above the top";
    }
  }
}

TEST_F(HotkeyActionTest, PressesThatArriveTogetherEachMoveACoarseMonitorOneRawStep) {
  // Presses queued while a slow monitor is written reach the controller as one count.
  for (const std::uint32_t maximum : {10u, 3u}) {
    const std::string which = "0-" + std::to_string(maximum);
    start({coarse_screen(1, maximum, maximum)});
    // Two presses are 10 percent, which is just one raw step on the 0-10 scale and less than one
    // on the 0-3 scale. Two raw steps are expected all the same: 10 goes to 8 and 3 goes to 1.
    ASSERT_TRUE(press(BindingAction::decrease, 2).has_value()) << which;
    EXPECT_EQ(raw_of(0), maximum - 2) << which;
    // Far more presses than raw steps remain, so the unsigned level has to stop at 0 and not wrap
    // around.
    ASSERT_TRUE(press(BindingAction::decrease, 1000).has_value()) << which;
    EXPECT_EQ(raw_of(0), 0u) << which;
    ASSERT_TRUE(press(BindingAction::increase, 4294967295u).has_value()) << which;
    EXPECT_EQ(raw_of(0), maximum) << which;
  }
}

TEST_F(HotkeyActionTest, EveryGroupMemberThatANearestLevelWouldLeaveInPlaceMovesOneRawStep) {
  struct Case {
    BindingAction action;
    std::vector<std::uint32_t> raw_before;  // a 0-100, a 0-10 and a 0-3 screen, the first the reference
    std::vector<std::uint32_t> percent_after;
  };
  // Down from 50, 50 and 67: 45 % would leave the 0-10 screen at raw 5, and relatively 62 % the 0-3 screen at
  // raw 2. Up from 30, 30 and 33: 35 % moves the 0-10 screen by itself, while 35 % or relatively 38 % would leave
  // the 0-3 screen at raw 1.
  const std::vector<Case> cases{
      {BindingAction::decrease, {50, 5, 2}, {45, 40, 33}},
      {BindingAction::increase, {30, 3, 1}, {35, 40, 67}},
  };
  // Both modes end at the same percents, by different routes. For the 0-3 screen going down,
  // absolute 45 percent is raw 1.35 and rounds to 1, while relative 62 percent is raw 1.86 and
  // would round back to 2, so it is pushed to 1. Raw 1 of 3 reads as 33 percent.
  for (const SyncMode mode : {SyncMode::relative, SyncMode::absolute}) {
    for (const Case& c : cases) {
      start({coarse_screen(1, c.raw_before[0], 100), coarse_screen(2, c.raw_before[1], 10),
             coarse_screen(3, c.raw_before[2], 3)},
            with_sync(mode));
      ASSERT_TRUE(press(c.action).has_value());
      // The notice carries the percent that the reached raw level stands for, such as 33, and not
      // the requested 45.
      EXPECT_EQ(notice_levels(), c.percent_after) << (mode == SyncMode::relative ? "relative" : "absolute");
    }
  }
}

TEST_F(HotkeyActionTest, WithoutTargetAndSyncOffEveryReadableMonitorMovesRelatively) {
  const SimScreen a = screen(1, 50);
  const SimScreen b = screen(2, 98);
  const SimScreen silent = screen(3, std::nullopt);
  start({a, b, silent});
  ASSERT_TRUE(press(BindingAction::increase).has_value());
  // The second screen has room for only 2 percent, so the whole group moves by 2 instead of 5 and
  // the distance between the screens is kept. The silent screen is left out without failing the
  // press.
  EXPECT_EQ(level_of(a), 52u);
  EXPECT_EQ(level_of(b), 100u);
}

TEST_F(HotkeyActionTest, TheCursorTargetMovesOnlyTheMonitorUnderThePointerEvenInASyncGroup) {
  const SimScreen a = screen(1, 50);
  const SimScreen b = screen(2, 30);
  const SimScreen silent = screen(3, std::nullopt);
  start({a, b, silent}, with_target("@cursor", SyncSettings{true, SyncMode::absolute, {}}));
  // The screens stand side by side, each 1920 wide, so x 1925 falls on the second one. It goes
  // from 30 to 35 while the first stays put, although sync is on.
  ASSERT_TRUE(press(BindingAction::increase, 1, ScreenPoint{1920 + 5, 10}).has_value());
  EXPECT_EQ(level_of(a), 50u);
  EXPECT_EQ(level_of(b), 35u);

  EXPECT_EQ(press(BindingAction::increase).error(), "無法取得游標位置，未調整任何螢幕");
  EXPECT_EQ(press(BindingAction::decrease, 1, ScreenPoint{3 * 1920, 0}).error(), "游標所在位置沒有可辨識的螢幕")
      << "the right edge of the last monitor is outside it";
  // x 3841 lies on the third screen, which has no readable brightness: a monitor is found but
  // cannot be controlled, hence a different text from the one for an empty spot.
  EXPECT_EQ(press(BindingAction::decrease, 1, ScreenPoint{2 * 1920 + 1, 0}).error(), "快捷鍵控制對象未連接或無法控制");
}

TEST_F(HotkeyActionTest, AKeyTargetMovesItsSyncGroupOnlyWhileSyncIsOn) {
  const SimScreen a = screen(1, 50);
  const SimScreen b = screen(2, 30);
  start({a, b}, with_target(screen_key(b), SyncSettings{true, SyncMode::absolute, {screen_key(a), screen_key(b)}}));
  ASSERT_TRUE(press(BindingAction::increase).has_value());
  // The target's 30 plus 5 is 35, and in absolute mode the other member drops from 50 to that same
  // level.
  EXPECT_EQ(level_of(a), 35u) << "every member takes the target's new level";
  EXPECT_EQ(level_of(b), 35u);

  // The members are still listed, so only the switch keeps the first screen at 50.
  start({a, b}, with_target(screen_key(b), SyncSettings{false, SyncMode::absolute, {screen_key(a), screen_key(b)}}));
  ASSERT_TRUE(press(BindingAction::increase).has_value());
  EXPECT_EQ(level_of(a), 50u);
  EXPECT_EQ(level_of(b), 35u);

  start({a, b}, with_target("\\\\?\\unplugged"));
  // A target that is not connected fails the press; it does not fall back to moving the other
  // monitors.
  EXPECT_EQ(press(BindingAction::increase).error(), "快捷鍵控制對象未連接或無法控制");
}

TEST_F(HotkeyActionTest, RestoreDefaultWritesSavedProfilesOnly) {
  const SimScreen a = screen(1, 50);
  const SimScreen b = screen(2, 30);
  start({a, b});
  EXPECT_FALSE(press(BindingAction::restore).has_value()) << "nothing saved: the notice's nothing-changed text";
  EXPECT_EQ(brightness_writes(), 0u);

  Settings settings;
  // Only the second screen gets a profile, so the first has to be skipped without turning the
  // press into a failure.
  settings.profiles[screen_key(b)] = Profile{"Screen 2", 80, true, 15};
  start({a, b}, settings);
  ASSERT_TRUE(press(BindingAction::restore).has_value());
  EXPECT_EQ(level_of(a), 50u);
  EXPECT_EQ(level_of(b), 80u);
  // The hotkey uses its own notice title, unlike restore_defaults, which shows its result under
  // "亮度".
  EXPECT_EQ(controller_->osd_state()->title, "恢復預設");
}

TEST_F(HotkeyActionTest, ACycleWithoutScenesAsksForOne) {
  start({screen(1, 50)});
  // An empty list is answered before a position is worked out, as a remainder by zero scenes has
  // no meaning.
  EXPECT_EQ(press(BindingAction::cycle_scene).error(), "請先儲存至少一組情境");
}

}  // namespace
}  // namespace sorivane::test
