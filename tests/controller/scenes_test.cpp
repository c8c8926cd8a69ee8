// Scenes, schedules, the sync group and the OSD switch: the operations of the automation command.
#include "controller_fixture.hpp"
#include "settings/settings_json.hpp"

namespace sorivane::test {
namespace {

// The screens differ in what a scene target needs: kLeft and kRight have both a device path and a
// reading, kAnonymous has no device path, and kSilent has no reading. The ranges run from 0 to
// 100, so a raw reading equals its percent.
const SimScreen kLeft{"\\\\.\\DISPLAY1", "\\\\?\\DISPLAY#AAA0001#1", "Left", BrightnessReading{0, 40, 100}, 15};
const SimScreen kRight{"\\\\.\\DISPLAY2", "\\\\?\\DISPLAY#BBB0002#2", "Right", BrightnessReading{0, 80, 100}, 17};
const SimScreen kAnonymous{"\\\\.\\DISPLAY3", std::nullopt, "Anon", BrightnessReading{0, 60, 100}, 15};
const SimScreen kSilent{"\\\\.\\DISPLAY4", "\\\\?\\DISPLAY#DDD0004#4", "Silent", std::nullopt, 15};

// Builds a scene without a controller. The " saved" suffix lets a test tell a name stored in the
// scene from one that detection reports: a missing kRight shows up as "Right saved".
Scene scene_of(std::string id, std::string name, std::vector<std::pair<const SimScreen*, std::uint32_t>> levels) {
  Scene scene{std::move(id), std::move(name), {}};
  for (const auto& [screen, percent] : levels) {
    scene.targets[screen_key(*screen)] = SceneTarget{screen->description + " saved", percent, screen->input_source};
  }
  return scene;
}

// An empty id asks save_schedule for a new schedule, any other id for an edit of an existing one.
// The default day and time pass its checks, so a test changes only the part it is about.
Schedule schedule_of(std::string id, std::string scene_id, std::vector<std::uint32_t> days = {0}) {
  return Schedule{std::move(id), std::move(scene_id), "22:00", std::move(days), true};
}

class ScenesTest : public ControllerTest {
 protected:
  // Runs a full detection, so it fills the cache and adds to the detection count. The index
  // follows the order of the screens given to start().
  std::string name_of(std::size_t index) { return controller_->refresh_monitors().value().at(index).name; }
  // Reads the file instead of the controller's memory, to show what was really stored. A missing
  // file is read as an empty object and unparsable text becomes default settings, so tests that
  // care whether the file exists check that separately.
  Settings saved_settings() {
    return deserialize_settings(read_file(settings_path_).value_or("{}")).value_or(Settings{});
  }
  // Removes the screen from both simulated lists, which must stay in step. The controller isn't
  // told; it has to find out at its next look at the displays.
  void unplug(std::size_t index) {
    api_->edit([&](SimRig& rig) {
      rig.desktop_monitors.erase(rig.desktop_monitors.begin() + static_cast<std::ptrdiff_t>(index));
      rig.display_config.paths.erase(rig.display_config.paths.begin() + static_cast<std::ptrdiff_t>(index));
    });
  }
  // Plants a pending schedule straight into the state, with a count of 1 to match its single
  // target. Neither id has to exist in the settings, and a second call puts back what an operation
  // has cleared.
  void make_pending(const std::string& scene_id, const std::string& schedule_id) {
    ControllerStateProbe::edit(*controller_, [&](ControllerState& state) {
      state.pending_targets[screen_key(kRight)] = SceneTarget{"Right", 10, std::nullopt};
      state.pending_scene_id = scene_id;
      state.pending_schedule_id = schedule_id;
      state.pending_scheduled_displays = 1;
    });
  }
  // True only when all four pending fields are reset. False means that at least one is still set,
  // not that they are all untouched.
  bool pending_cleared() {
    const ControllerState state = ControllerStateProbe::copy(*controller_);
    return state.pending_targets.empty() && !state.pending_scene_id && !state.pending_schedule_id &&
           state.pending_scheduled_displays == 0;
  }
};

TEST_F(ScenesTest, ANewSceneStoresTheTrimmedNameAndEveryIdentifiedReadableMonitor) {
  start({kLeft, kRight, kAnonymous, kSilent});
  const std::string left = name_of(0), right = name_of(1);
  // The padding includes an ideographic space and a no-break space, so trimming ASCII blanks alone
  // would not give the expected name.
  ASSERT_TRUE(controller_->save_scene(std::nullopt, "\u3000 夜間\u00a0 ").has_value());
  const std::vector<Scene> scenes = snap().settings.scenes;
  ASSERT_EQ(scenes.size(), 1u);
  EXPECT_EQ(scenes[0].id, "1700000000000-0");
  EXPECT_EQ(scenes[0].name, "夜間");
  // kAnonymous has no identity to be keyed by and kSilent has no level to store, so neither gets a
  // target. The names are the detected ones, which is why they were fetched before the save.
  const std::map<std::string, SceneTarget> expected{{screen_key(kLeft), SceneTarget{left, 40, 15}},
                                                    {screen_key(kRight), SceneTarget{right, 80, 17}}};
  EXPECT_EQ(scenes[0].targets, expected);
  EXPECT_EQ(saved_settings().scenes, scenes);
  EXPECT_EQ(brightness_writes(), 0u);
  EXPECT_EQ(snap().last_action, std::nullopt);
}

TEST_F(ScenesTest, ScenesAndSchedulesShareOneIdCounter) {
  start({kLeft});
  ASSERT_TRUE(controller_->save_scene(std::nullopt, "A").has_value());
  const std::string scene_id = snap().settings.scenes.at(0).id;
  // The first half of an id is the clock in milliseconds, so this step turns 1700000000000 into
  // 1700000001500. The second half goes from 0 to 1 only because the scene already used the shared
  // counter.
  clock_.advance(std::chrono::milliseconds(1500));
  ASSERT_TRUE(controller_->save_schedule(schedule_of("", scene_id)).has_value());
  EXPECT_EQ(scene_id, "1700000000000-0");
  EXPECT_EQ(snap().settings.schedules.at(0).id, "1700000001500-1");
}

TEST_F(ScenesTest, TheSceneLimitIsCheckedAfterDetectionAndAllowsAReplacement) {
  Settings full;
  for (int i = 0; i < 32; ++i) full.scenes.push_back(scene_of("s" + std::to_string(i), "S", {{&kLeft, 10}}));
  start({kLeft}, full);
  EXPECT_EQ(controller_->save_scene(std::nullopt, "one more").error(), "最多可儲存 32 組情境");
  // The save was refused for the limit, but one detection had already run by then.
  EXPECT_EQ(detections(), 1u);
  // Replacing adds no scene, so 32 stays within the limit. The scene keeps its place at index 5,
  // and its target goes from the stored 10 to the current 40.
  ASSERT_TRUE(controller_->save_scene("s5", "replaced").has_value());
  const std::vector<Scene> scenes = snap().settings.scenes;
  ASSERT_EQ(scenes.size(), 32u);
  EXPECT_EQ(scenes[5].name, "replaced");
  EXPECT_EQ(scenes[5].targets.at(screen_key(kLeft)).percent, 40u);
}

TEST_F(ScenesTest, WithoutAQualifyingMonitorNothingIsSavedWhateverTheId) {
  Settings settings;
  settings.scenes = {scene_of("kept", "Kept", {{&kLeft, 10}})};
  start({kAnonymous, kSilent}, settings);
  // No id, a known id and an unknown one all give the same message, so the monitors are checked
  // before the id is looked up.
  for (const std::optional<std::string>& id :
       {std::optional<std::string>(), std::optional<std::string>("kept"), std::optional<std::string>("unknown")}) {
    EXPECT_EQ(controller_->save_scene(id, "x").error(), "沒有可讀取且具有唯一識別的螢幕，無法儲存情境");
  }
  EXPECT_EQ(snap().settings, settings);
  // start() puts the settings in memory without writing them, so a file here could only come from
  // a refused save.
  EXPECT_FALSE(fs::exists(settings_path_));
}

TEST_F(ScenesTest, RefusedNamesAndIdsChangeNothing) {
  Settings settings;
  settings.scenes = {scene_of("a", "A", {{&kLeft, 10}})};
  start({kLeft}, settings);
  // Two blanks trim down to an empty name, which is below the minimum of one character; the 41
  // letters further down are one above the maximum.
  EXPECT_EQ(controller_->save_scene(std::nullopt, "  ").error(), "情境名稱須為 1–40 個字元");
  EXPECT_EQ(controller_->save_scene("b", "B").error(), "情境不存在");
  EXPECT_EQ(controller_->rename_scene("b", "B").error(), "情境不存在");
  EXPECT_EQ(controller_->rename_scene("a", std::string(41, 'x')).error(), "情境名稱須為 1–40 個字元");
  EXPECT_EQ(snap().settings, settings);
  ASSERT_TRUE(controller_->rename_scene("a", " Work ").has_value());
  EXPECT_EQ(saved_settings().scenes.at(0).name, "Work");
}

TEST_F(ScenesTest, ResavingDropsTheTargetOfADisconnectedMonitor) {
  Settings settings;
  settings.scenes = {scene_of("a", "A", {{&kLeft, 10}, {&kRight, 20}})};
  start({kLeft, kRight}, settings);
  // The screen goes after start(), so the save has to look at the displays itself. The targets are
  // rebuilt from what it finds, and kRight's stored 20 is not carried over.
  unplug(1);
  ASSERT_TRUE(controller_->save_scene("a", "A").has_value());
  const Scene scene = snap().settings.scenes.at(0);
  ASSERT_EQ(scene.targets.size(), 1u);
  EXPECT_EQ(scene.targets.begin()->first, screen_key(kLeft));
}

TEST_F(ScenesTest, DeletingASceneTakesItsSchedulesInOneWriteAndClearsWhatPointsAtIt) {
  Settings settings;
  settings.scenes = {scene_of("a", "A", {{&kLeft, 10}}), scene_of("b", "B", {{&kLeft, 20}})};
  // The schedules of "a" stand on both sides of the one for "b", so removal has to go by scene id
  // and keep what lies between.
  settings.schedules = {schedule_of("x", "a"), schedule_of("y", "b"), schedule_of("z", "a")};
  start({kLeft}, settings);
  ControllerStateProbe::edit(*controller_, [](ControllerState& state) { state.active_scene = "a"; });
  // The active scene is "a" while the pending schedule belongs to "b", so the first deletion must
  // clear one and leave the other.
  make_pending("b", "y");

  ASSERT_TRUE(controller_->delete_scene("a").has_value());
  const Settings saved = saved_settings();
  ASSERT_EQ(saved.scenes.size(), 1u);
  EXPECT_EQ(saved.scenes[0].id, "b");
  ASSERT_EQ(saved.schedules.size(), 1u);
  EXPECT_EQ(saved.schedules[0].id, "y");
  EXPECT_EQ(snap().active_scene, std::nullopt);
  EXPECT_FALSE(pending_cleared()) << "another scene's pending schedule stays";

  // Now the pending scene itself is deleted, and its pending targets, ids and count have to go
  // with it.
  ASSERT_TRUE(controller_->delete_scene("b").has_value());
  EXPECT_TRUE(pending_cleared());
}

TEST_F(ScenesTest, DeletingAnUnknownIdStillWritesTheFile) {
  Settings settings;
  settings.scenes = {scene_of("a", "A", {{&kLeft, 10}})};
  settings.schedules = {schedule_of("x", "a")};
  start({kLeft}, settings);
  ASSERT_TRUE(controller_->delete_scene("nope").has_value());
  EXPECT_EQ(saved_settings(), settings);
  // With the file gone, the comparison below can hold only if delete_schedule writes the whole
  // settings again, although it found nothing to delete.
  fs::remove(settings_path_);
  ASSERT_TRUE(controller_->delete_schedule("nope").has_value());
  EXPECT_EQ(saved_settings(), settings);
}

TEST_F(ScenesTest, ApplyingWritesTheConnectedTargetsAndNamesTheMissingOne) {
  SimScreen other_input = kLeft;
  other_input.input_source = 27;  // applied by hand: the stored input source plays no part
  Settings settings;
  settings.scenes = {scene_of("a", "Night", {{&kLeft, 25}, {&kRight, 35}})};
  start({other_input, kRight}, settings);
  const std::string left = name_of(0);
  // name_of has just cached both monitors, so the cache still lists kRight when the scene is
  // applied.
  unplug(1);
  make_pending("a", "x");

  const auto applied = controller_->apply_scene("a");
  // A partly applied scene returns an error, yet it counts as applied: kLeft is set to 25, the
  // scene becomes active and the notice lists the one change that worked. The error text also
  // becomes the last action.
  ASSERT_FALSE(applied.has_value());
  EXPECT_NE(applied.error().find("Right saved 未連接或無法控制"), std::string::npos) << applied.error();
  EXPECT_EQ(controller_->cached_monitors().value().at(0).brightness, 25u);
  const ControlSnapshot s = snap();
  EXPECT_EQ(s.active_scene, "a");
  EXPECT_EQ(s.last_action, applied.error());
  ASSERT_TRUE(s.osd.has_value());
  EXPECT_EQ(s.osd->title, "情境 · Night");
  EXPECT_EQ(s.osd->changes, (std::vector<BrightnessChange>{{left, 25}}));
  EXPECT_TRUE(pending_cleared());
}

TEST_F(ScenesTest, ApplyingWithEveryMonitorGoneKeepsTheActiveScene) {
  Settings settings;
  settings.scenes = {scene_of("a", "A", {{&kRight, 35}}), scene_of("b", "B", {{&kLeft, 35}})};
  start({kLeft}, settings);
  // No target of "a" can be reached, so "b" must stay active. Compare the test above, where one
  // reachable monitor was enough to switch.
  ControllerStateProbe::edit(*controller_, [](ControllerState& state) { state.active_scene = "b"; });
  EXPECT_FALSE(controller_->apply_scene("a").has_value());
  EXPECT_EQ(snap().active_scene, "b");
  EXPECT_EQ(brightness_writes(), 0u);
  EXPECT_EQ(controller_->apply_scene("zzz").error(), "情境不存在");
}

TEST_F(ScenesTest, ApplyingAbandonsThePendingScheduleEvenWhenDetectionFails) {
  Settings settings;
  settings.scenes = {scene_of("a", "A", {{&kLeft, 35}})};
  start({kLeft}, settings);
  make_pending("a", "x");
  api_->edit([](SimRig& rig) { rig.enum_error = 5; });
  EXPECT_FALSE(controller_->apply_scene("a").has_value());
  // Applying by hand gives up the pending schedule even though detection fails and no level can be
  // written.
  EXPECT_TRUE(pending_cleared());
}

TEST_F(ScenesTest, SchedulesAreCheckedThenNormalisedThenStored) {
  Settings settings;
  settings.scenes = {scene_of("a", "A", {{&kLeft, 10}})};
  start({kLeft}, settings);
  Schedule bad_time = schedule_of("", "a");
  // The hour and minute are in range, but each lacks its second digit. Each refused schedule here
  // has a single fault, so each message can be tied to one check.
  bad_time.time = "7:5";
  EXPECT_EQ(controller_->save_schedule(bad_time).error(), "排程時間必須為 HH:MM");
  EXPECT_EQ(controller_->save_schedule(schedule_of("", "a", {})).error(), "請至少選擇一個有效的星期");
  // Days run from 0 to 6, so 7 is the first value past the end.
  EXPECT_EQ(controller_->save_schedule(schedule_of("", "a", {7})).error(), "請至少選擇一個有效的星期");
  EXPECT_EQ(controller_->save_schedule(schedule_of("", "b")).error(), "請選擇存在的情境");
  EXPECT_EQ(controller_->save_schedule(schedule_of("nope", "a")).error(), "排程不存在");
  EXPECT_FALSE(fs::exists(settings_path_));

  // The days come back sorted and without the repeated 6: {6, 0, 6, 3} is stored as {0, 3, 6}.
  ASSERT_TRUE(controller_->save_schedule(schedule_of("", "a", {6, 0, 6, 3})).has_value());
  Schedule stored = snap().settings.schedules.at(0);
  EXPECT_EQ(stored.days, (std::vector<std::uint32_t>{0, 3, 6}));
  // The copy carries the id it was given on saving, so the second save edits that schedule, and
  // the file must still hold just one.
  stored.time = "06:30";
  ASSERT_TRUE(controller_->save_schedule(stored).has_value());
  EXPECT_EQ(saved_settings().schedules, std::vector<Schedule>{stored});
}

TEST_F(ScenesTest, AMissingSceneIsReportedBeforeTheScheduleLimit) {
  Settings full;
  full.scenes = {scene_of("a", "A", {{&kLeft, 10}})};
  for (int i = 0; i < 64; ++i) full.schedules.push_back(schedule_of("s" + std::to_string(i), "a"));
  start({kLeft}, full);
  // Both faults apply to this call, a full list and an unknown scene; the scene is the one
  // reported.
  EXPECT_EQ(controller_->save_schedule(schedule_of("", "b")).error(), "請選擇存在的情境");
  EXPECT_EQ(controller_->save_schedule(schedule_of("", "a")).error(), "最多可儲存 64 個排程");
  // An edit adds no entry, so a full list of 64 doesn't stand in its way.
  EXPECT_TRUE(controller_->save_schedule(schedule_of("s9", "a", {2})).has_value());
}

TEST_F(ScenesTest, OnlyAnEditOfThePendingScheduleClearsIt) {
  Settings settings;
  settings.scenes = {scene_of("a", "A", {{&kLeft, 10}})};
  settings.schedules = {schedule_of("x", "a"), schedule_of("y", "a")};
  start({kLeft}, settings);
  make_pending("a", "x");
  // These three operations concern the same scene as the pending schedule but not schedule "x", so
  // a match by scene id would clear too much.
  ASSERT_TRUE(controller_->save_schedule(schedule_of("", "a")).has_value());
  ASSERT_TRUE(controller_->save_schedule(schedule_of("y", "a")).has_value());
  ASSERT_TRUE(controller_->delete_schedule("y").has_value());
  EXPECT_FALSE(pending_cleared());
  ASSERT_TRUE(controller_->save_schedule(schedule_of("x", "a", {1})).has_value());
  EXPECT_TRUE(pending_cleared());
  // The edit has just cleared the pending state, so it is planted again to test deletion on its
  // own.
  make_pending("a", "x");
  ASSERT_TRUE(controller_->delete_schedule("x").has_value());
  EXPECT_TRUE(pending_cleared());
}

TEST_F(ScenesTest, TheSyncGroupIsStoredExactlyAsGiven) {
  start({kLeft});
  // Unlike schedule days, the members are neither sorted nor checked: the repeated "b" and the
  // unknown entry must both survive.
  const SyncSettings sync{true, SyncMode::absolute, {"b", "a", "b", "unknown"}};
  ASSERT_TRUE(controller_->set_sync(sync).has_value());
  EXPECT_EQ(saved_settings().sync, sync);
  EXPECT_EQ(snap().settings.sync, sync);
}

TEST_F(ScenesTest, TurningTheOsdOffDropsTheNoticeAndWakesTheWorker) {
  start({kLeft, kSilent});
  ASSERT_TRUE(controller_->preview_osd().has_value());
  ASSERT_TRUE(snap().osd.has_value());
  EXPECT_EQ(snap().osd->title, "亮度浮層預覽");
  // kSilent has no level to show, so the preview lists kLeft alone.
  EXPECT_EQ(snap().osd->changes, (std::vector<BrightnessChange>{{name_of(0), 40}}));
  // Taken after the preview, so the checks below count only the wake-ups that set_osd causes.
  const int wakes = wake_.wakes;

  ASSERT_TRUE(controller_->set_osd(false).has_value());
  EXPECT_EQ(controller_->osd_state(), std::nullopt);
  EXPECT_EQ(wake_.wakes, wakes + 1);
  EXPECT_FALSE(saved_settings().osd_enabled);
  EXPECT_EQ(controller_->preview_osd().error(), "請先啟用亮度浮層");
  ASSERT_TRUE(controller_->set_osd(true).has_value());
  EXPECT_EQ(wake_.wakes, wakes + 1) << "turning it on wakes nothing";
}

TEST_F(ScenesTest, APreviewWithoutAReadableMonitorShowsNothing) {
  start({kSilent});
  // Having nothing to show is no error: the call succeeds, but leaves no notice and wakes nobody.
  EXPECT_TRUE(controller_->preview_osd().has_value());
  EXPECT_EQ(snap().osd, std::nullopt);
  EXPECT_EQ(wake_.wakes, 0);
  EXPECT_EQ(brightness_writes(), 0u);
}

TEST_F(ScenesTest, AStorageErrorRefusesEveryEditButApplyingStillWorks) {
  Settings settings;
  settings.scenes = {scene_of("a", "A", {{&kLeft, 10}})};
  // The third argument puts the controller in a storage-error state, and each refused edit returns
  // that text unchanged.
  start({kLeft}, settings, "壞檔");
  EXPECT_EQ(controller_->save_scene(std::nullopt, "B").error(), "壞檔");
  EXPECT_EQ(controller_->delete_scene("a").error(), "壞檔");
  EXPECT_EQ(controller_->save_schedule(schedule_of("", "a")).error(), "壞檔");
  EXPECT_EQ(controller_->set_sync(SyncSettings{}).error(), "壞檔");
  EXPECT_EQ(controller_->set_osd(false).error(), "壞檔");
  EXPECT_EQ(snap().settings, settings);
  // Applying a scene sets monitor levels and saves no settings, so the storage error doesn't block
  // it.
  EXPECT_TRUE(controller_->apply_scene("a").has_value());
  EXPECT_FALSE(fs::exists(settings_path_));
}

TEST_F(ScenesTest, APoisonedStateLockIsReportedByEveryOperation) {
  Settings settings;
  settings.scenes = {scene_of("a", "A", {{&kLeft, 10}})};
  start({kLeft}, settings);
  poison_state_lock();
  // A braced list is evaluated from left to right, so the calls run in the order written. The lock
  // stays poisoned throughout, and each call must return the error instead of throwing.
  const std::vector<Status> outcomes{controller_->save_scene(std::nullopt, "B"),
                                     controller_->rename_scene("a", "B"),
                                     controller_->delete_scene("a"),
                                     controller_->apply_scene("a"),
                                     controller_->save_schedule(schedule_of("", "a")),
                                     controller_->delete_schedule("x"),
                                     controller_->set_sync(SyncSettings{}),
                                     controller_->set_osd(false),
                                     controller_->preview_osd(),
                                     controller_->automation_tick()};
  for (const Status& outcome : outcomes) EXPECT_EQ(outcome, Status(fail(kPoisonedLockText)));
}

}  // namespace
}  // namespace sorivane::test
