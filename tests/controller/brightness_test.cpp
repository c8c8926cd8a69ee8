// Writing one monitor and moving a sync group.
#include "controller_fixture.hpp"

namespace sorivane::test {
namespace {

// The number makes device, path and name distinct. The level is the raw value on a scale from 0 to
// the maximum, not a percentage: 9 with a maximum of 10 is 90 %.
SimScreen screen(int number, std::uint32_t level, std::uint32_t maximum = 100) {
  const std::string n = std::to_string(number);
  return SimScreen{"\\\\.\\DISPLAY" + n, "\\\\?\\DISPLAY#MON000" + n + "#" + n, "Screen " + n,
                   BrightnessReading{0, level, maximum}};
}

// An empty member list puts all monitors in the group, which the group tests below rely on.
Settings synced(SyncMode mode, std::vector<std::string> members = {}) {
  Settings settings;
  settings.sync = SyncSettings{true, mode, std::move(members)};
  return settings;
}

class BrightnessTest : public ControllerTest {
 protected:
  // Reads what the controller recorded, not the rig, and throws if the monitor has no recorded
  // level.
  std::uint32_t level_of(const SimScreen& s) { return snap().brightness.at(screen_id(s)); }
  // Runs a full detection, so it adds to the detection and read counts and fills the cache that
  // later calls use.
  std::string name_of(std::size_t index) { return controller_->refresh_monitors().value().at(index).name; }
  // The index follows the order of the screens given to start(). The error stays until the rig is
  // edited again and affects writes alone; reads go on working.
  void fail_writes_to(std::size_t index) {
    api_->edit([&](SimRig& rig) { rig.desktop_monitors[index].physical[0].set_brightness_error = 31; });
  }
};

TEST_F(BrightnessTest, ASingleWriteRecordsTheLevelReportedAndShowsIt) {
  // 50 % of a 0-3 scale is raw 1.5, which rounds to 2, and 2 of 3 reads back as 67 %. The level
  // reported, stored and shown is the one reached, not the one asked for.
  const SimScreen coarse = screen(1, 1, 3);
  start({coarse});
  const std::string name = name_of(0);
  auto set = controller_->set_brightness_alone(screen_id(coarse), 50);
  ASSERT_TRUE(set.has_value()) << set.error();
  EXPECT_EQ(*set, 67u) << "a 0-3 scale lands on 67";
  EXPECT_EQ(level_of(coarse), 67u);
  EXPECT_EQ(controller_->osd_state(), (OsdNotice{1, "亮度", {{name, 67}}, std::nullopt}));
  const ControllerState state = ControllerStateProbe::copy(*controller_);
  EXPECT_EQ(state.last_levels.at(screen_key(coarse)), 67u);
  EXPECT_EQ(api_->count(MonitorCall::get_monitor_brightness), 1u) << "only the detection reads: the range is cached";
}

TEST_F(BrightnessTest, AWriteOfSeveralStepsMovesACoarseMonitorAtLeastThatManyOfItsOwnSteps) {
  // From 90 % on a 0-10 scale, 85 % rounds to raw 9, where the monitor is.
  struct Case {
    Rounding rounding;
    std::uint32_t expected;
  };
  // One step down from raw 9 is 8, two steps give 7, and twenty steps run past the bottom and stop
  // at 0. Plain rounding does not move the monitor at all.
  for (const Case& c : std::vector<Case>{{Rounding::nearest(), 90},
                                         {Rounding::by_steps(1), 80},
                                         {Rounding::by_steps(2), 70},
                                         {Rounding::by_steps(20), 0}}) {
    const SimScreen coarse = screen(1, 9, 10);
    // A new rig and controller for each case, so the previous write does not shift the starting
    // level.
    start({coarse});
    EXPECT_EQ(controller_->set_brightness_alone(screen_id(coarse), 85, c.rounding), c.expected) << c.rounding.steps;
    EXPECT_EQ(level_of(coarse), c.expected) << c.rounding.steps;
  }
}

TEST_F(BrightnessTest, ASuccessfulWriteClearsWhatTheMonitorWasWaitingFor) {
  const SimScreen a = screen(1, 40);
  const SimScreen b = screen(2, 40);
  start({a, b});
  // Seeds every kind of waiting state by hand. The one pending target belongs to a, so writing a
  // leaves nothing for the scene or the schedule to wait for.
  ControllerStateProbe::edit(*controller_, [&](ControllerState& state) {
    state.active_scene = "scene-1";
    state.monitor_errors[screen_key(a)] = "自動恢復已暫停";
    state.pending_targets[screen_key(a)] = SceneTarget{"A", 10, std::nullopt};
    state.pending_scene_id = "scene-1";
    state.pending_schedule_id = "schedule-1";
    state.pending_scheduled_displays = 1;
  });
  ASSERT_TRUE(controller_->set_brightness_alone(screen_id(a), 20).has_value());
  const ControllerState state = ControllerStateProbe::copy(*controller_);
  EXPECT_FALSE(state.active_scene || state.pending_scene_id || state.pending_schedule_id);
  EXPECT_TRUE(state.monitor_errors.empty() && state.pending_targets.empty());
  EXPECT_EQ(state.pending_scheduled_displays, 0u);
}

TEST_F(BrightnessTest, AFailedSingleWriteDropsTheCacheSoTheNextOperationDetects) {
  const SimScreen a = screen(1, 40);
  start({a});
  // This first detection fills the cache. The failed write empties it, so the later call has to
  // detect again, which makes two.
  ASSERT_TRUE(controller_->current_monitors().has_value());
  fail_writes_to(0);
  auto set = controller_->set_brightness_alone(screen_id(a), 20);
  ASSERT_FALSE(set.has_value());
  // Compares just the start of the text, because what follows depends on the error reported by the
  // system.
  EXPECT_EQ(set.error().rfind("調整亮度失敗：", 0), 0u) << set.error();
  EXPECT_TRUE(controller_->cached_monitors()->empty());
  ASSERT_TRUE(controller_->current_monitors().has_value());
  EXPECT_EQ(detections(), 2u);
}

TEST_F(BrightnessTest, AnImpossibleRequestIsRefusedWithoutADdcCallAndDropsTheCache) {
  // Without a reading the first monitor has no known brightness, and the request of 101 % is out
  // of range as well.
  SimScreen silent = screen(1, 40);
  silent.brightness.reset();
  start({silent, screen(2, 40)});
  ASSERT_TRUE(controller_->current_monitors().has_value());
  // Forgets the calls made by the detection, so that the count of zero below speaks for the
  // refused request alone.
  api_->clear_calls();
  const MonitorEntry entry = controller_->cached_monitors().value().at(0);
  auto set = controller_->set_monitor_brightness(entry, 101);
  ASSERT_FALSE(set.has_value());
  EXPECT_EQ(set.error(), "亮度或硬體範圍無效");
  EXPECT_EQ(api_->ddc_call_count(), 0u);
  EXPECT_TRUE(controller_->cached_monitors()->empty());

  // Both ends of this range are equal, so there is no span to scale a percentage over. The request
  // of 50 is valid, which leaves the range as the reason for the refusal.
  MonitorEntry flat = entry;
  flat.ddc_range = BrightnessRange{10, 10};
  EXPECT_EQ(controller_->set_monitor_brightness(flat, 50).error(), "亮度或硬體範圍無效");
  EXPECT_EQ(api_->ddc_call_count(), 0u);
}

TEST_F(BrightnessTest, SceneWritesReadTheRangeRefuseAbove100AndKeepTheCacheOnFailure) {
  const SimScreen a = screen(1, 40);
  start({a});
  const MonitorEntry entry = controller_->current_monitors().value().at(0);
  EXPECT_EQ(controller_->write_brightness(entry, 101).error(), "亮度必須介於 0 到 100");

  // Clears the reads made by the detection; the read counted below then belongs to the write
  // itself.
  api_->clear_calls();
  ASSERT_EQ(controller_->write_brightness(entry, 70), 70u);
  EXPECT_GE(api_->count(MonitorCall::get_monitor_brightness), 1u) << "no range given: read first";
  EXPECT_EQ(level_of(a), 70u);

  fail_writes_to(0);
  ASSERT_FALSE(controller_->write_brightness(entry, 20).has_value());
  // Unlike set_brightness_alone, a failed write on this path leaves the cached list in place.
  EXPECT_EQ(controller_->cached_monitors()->size(), 1u);
}

TEST_F(BrightnessTest, AnUnknownMonitorIsRefused) {
  start({screen(1, 40)});
  EXPECT_EQ(controller_->set_brightness_alone("\\\\.\\DISPLAY9:0", 20).error(), "螢幕已移除，請重新偵測");
  EXPECT_EQ(controller_->set_brightness_synced("\\\\.\\DISPLAY9:0", 20).error(), "螢幕已移除");
}

// The percentage is what is asked of the monitor at index reference; expected lists the levels
// reached, in the same order as levels.
struct GroupCase {
  SyncMode mode;
  std::vector<std::uint32_t> levels;
  std::size_t reference;
  std::uint32_t percent;
  std::vector<std::uint32_t> expected;
};

TEST_F(BrightnessTest, ASyncedWriteMovesTheGroupAndAnswersTheReferenceLevel) {
  // A relative move shifts all members by one shared amount, cut short when a member reaches an
  // end, so their spacing survives. In the first case 50 to 80 asks for +30, but the monitor at 90
  // has room for +10, giving 30, 60 and 100. In the second, -50 is cut to -20 because one monitor
  // is at 20. An absolute move gives all members the same level, with 150 capped at 100.
  const std::vector<GroupCase> cases = {
      {SyncMode::relative, {20, 50, 90}, 1, 80, {30, 60, 100}},
      {SyncMode::relative, {20, 50}, 1, 0, {0, 30}},
      {SyncMode::absolute, {20, 50, 90}, 0, 150, {100, 100, 100}},
  };
  for (const GroupCase& c : cases) {
    std::vector<SimScreen> screens;
    for (std::size_t i = 0; i < c.levels.size(); ++i) screens.push_back(screen(static_cast<int>(i + 1), c.levels[i]));
    start(screens, synced(c.mode));
    auto set = controller_->set_brightness_synced(screen_id(screens[c.reference]), c.percent);
    ASSERT_TRUE(set.has_value()) << set.error();
    // The answer is the reference's real level, so the first case gives 60 although 80 was
    // requested.
    EXPECT_EQ(*set, c.expected[c.reference]);
    for (std::size_t i = 0; i < screens.size(); ++i) EXPECT_EQ(level_of(screens[i]), c.expected[i]) << i;
    EXPECT_EQ(snap().last_action, "同步亮度：已調整 " + std::to_string(screens.size()) + " 台螢幕");
    EXPECT_EQ(controller_->osd_state()->title, "同步亮度");
  }
}

TEST_F(BrightnessTest, AMonitorOutsideTheListedMembersIsWrittenAlone) {
  const SimScreen a = screen(1, 20);
  const SimScreen b = screen(2, 50);
  SimScreen anonymous = screen(3, 70);
  // Without a device path the monitor has no stable key, so the member list cannot name it.
  anonymous.device_path.reset();
  start({a, b, anonymous}, synced(SyncMode::absolute, {screen_key(a), screen_key(b)}));
  ASSERT_EQ(controller_->set_brightness_synced(screen_id(anonymous), 10), 10u);
  EXPECT_EQ(level_of(a), 20u);
  EXPECT_EQ(level_of(b), 50u);
  // Writing one monitor alone leaves the status line untouched; the group summary is set when a
  // group moves.
  EXPECT_EQ(snap().last_action, std::nullopt);

  ASSERT_EQ(controller_->set_brightness_synced(screen_id(a), 35), 35u);
  EXPECT_EQ(level_of(b), 35u);
  EXPECT_EQ(level_of(anonymous), 10u);
}

TEST_F(BrightnessTest, AnUnreadableReferenceIsRefusedWhenEveryMonitorSyncs) {
  SimScreen silent = screen(1, 20);
  silent.brightness.reset();
  // The silent monitor belongs to the group here, so it is not written alone, yet it has no level
  // from which to work out the shift. The refusal comes before any member is written.
  start({silent, screen(2, 50)}, synced(SyncMode::relative));
  EXPECT_EQ(controller_->set_brightness_synced(screen_id(silent), 30).error(), "無法讀取同步參考螢幕");
  EXPECT_EQ(brightness_writes(), 0u);
}

TEST_F(BrightnessTest, AFailedMemberDoesNotStopTheOthersAndFailsWithTheSummary) {
  const SimScreen a = screen(1, 20);
  const SimScreen b = screen(2, 50);
  const SimScreen c = screen(3, 60);
  start({a, b, c}, synced(SyncMode::absolute));
  // Fetched before the failure is set, because the summary names the monitor that failed.
  const std::string failing_name = name_of(1);
  fail_writes_to(1);
  auto set = controller_->set_brightness_synced(screen_id(a), 40);
  ASSERT_FALSE(set.has_value());
  // The failing monitor is in the middle, so a count of 2 shows that the one after it was still
  // written. The caller and the status line get the same text.
  const std::string prefix = "同步亮度：已調整 2 台；" + failing_name + "：調整亮度失敗：";
  EXPECT_EQ(set.error().rfind(prefix, 0), 0u) << set.error();
  EXPECT_EQ(snap().last_action, set.error());
  EXPECT_EQ(level_of(a), 40u);
  EXPECT_EQ(level_of(c), 40u);
  EXPECT_TRUE(controller_->cached_monitors()->empty());
}

TEST_F(BrightnessTest, AGroupNeedsMembersAndAReferenceInside) {
  start({screen(1, 20)});
  EXPECT_EQ(controller_->apply_group_brightness({}, 0, 50, SyncMode::relative, "同步亮度").error(), "沒有可控制的螢幕");
  const auto list = controller_->current_monitors().value();
  const SyncGroup group = sync_group_members(list, {});
  // The group has a single member, so index 1 lies outside it. The call fails with a count of zero
  // instead of moving anything.
  EXPECT_EQ(controller_->apply_group_brightness(group, 1, 50, SyncMode::relative, "同步亮度").error(),
            "同步亮度：已調整 0 台螢幕");
  EXPECT_EQ(brightness_writes(), 0u);
}

}  // namespace
}  // namespace sorivane::test
