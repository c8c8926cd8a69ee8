// Saved defaults, restoring them, the automatic-restore flag, and the plain settings changes.
#include "controller_fixture.hpp"
#include "settings/settings_json.hpp"

namespace sorivane::test {
namespace {

// Checks how a monitor's present brightness becomes its saved default, how defaults are written
// back, and how other settings changes are stored. save_default detects the monitors anew, puts a
// profile under the monitor's key and writes the settings file; restoring looks the profile up and
// sends its percent to the monitor. Callers name a monitor by its id, but profiles, last levels
// and update_auto_restore go by its key. A change that is refused or cannot be written leaves the
// settings in memory as they were.
const SimScreen kLeft{"\\\\.\\DISPLAY1", "\\\\?\\DISPLAY#AAA0001#1", "Left", BrightnessReading{0, 40, 100}, 15};
// Both screens use a raw scale of 0 to 100, so raw level and percent are the same number: 40 on
// the left and 80 here.
const SimScreen kRight{"\\\\.\\DISPLAY2", "\\\\?\\DISPLAY#BBB0002#2", "Right", BrightnessReading{0, 80, 100}, 17};

Settings with_profile(const SimScreen& screen, std::uint32_t percent, bool auto_restore) {
  Settings settings;
  // The fourth field stays empty here, whereas a real save fills it from the screen, with 15 for
  // kLeft.
  settings.profiles[screen_key(screen)] = Profile{"Saved", percent, auto_restore, std::nullopt};
  return settings;
}

class DefaultsTest : public ControllerTest {
 protected:
  // Runs a detection of its own, so a test that counts detections has to call this before it takes
  // its starting count.
  std::string name_of(std::size_t index) { return controller_->refresh_monitors().value().at(index).name; }
  Settings saved_settings() {
    const auto bytes = read_file(settings_path_);
    EXPECT_TRUE(bytes.has_value());
    // A missing file fails the check above. A file that does not parse becomes default settings
    // and shows up only in the caller's comparison.
    return deserialize_settings(bytes.value_or("{}")).value_or(Settings{});
  }
};

TEST_F(DefaultsTest, SavingADefaultStoresTheFreshReadingAndWritesTheFile) {
  start({kLeft});
  const std::string name = name_of(0);
  // The controller has already cached 40 from name_of. Changing the rig to 65 afterwards lets the
  // test tell a fresh reading from the cached one.
  api_->edit([](SimRig& rig) { rig.desktop_monitors[0].physical[0].brightness->current = 65; });
  const std::size_t before = detections();

  ASSERT_TRUE(controller_->save_default(screen_id(kLeft)).has_value());
  EXPECT_EQ(detections(), before + 1) << "always a fresh detection";
  // A first save switches automatic restore on and also records the input source, 15.
  const Profile expected{name, 65, true, 15};
  EXPECT_EQ(snap().settings.profiles.at(screen_key(kLeft)), expected);
  EXPECT_EQ(saved_settings().profiles.at(screen_key(kLeft)), expected);
  EXPECT_EQ(snap().last_action, "已儲存 " + name + " 的預設亮度 65%");
  // The saved level also becomes the last known level under the same key.
  EXPECT_EQ(ControllerStateProbe::copy(*controller_).last_levels.at(screen_key(kLeft)), 65u);
  EXPECT_EQ(controller_->cached_monitors().value().at(0).brightness, 40u) << "the cache is left alone";
}

TEST_F(DefaultsTest, ResavingKeepsAutomaticRestoreOff) {
  start({kLeft}, with_profile(kLeft, 10, false));
  ASSERT_TRUE(controller_->save_default(screen_id(kLeft)).has_value());
  const Profile saved = snap().settings.profiles.at(screen_key(kLeft));
  // The percent moves from 10 to the present 40, but the user's choice to keep automatic restore
  // off survives; only a new profile starts with it on.
  EXPECT_FALSE(saved.auto_restore);
  EXPECT_EQ(saved.percent, 40u);
}

TEST_F(DefaultsTest, SavingADefaultNeedsAKnownIdentifiedReadableMonitor) {
  SimScreen anonymous = kRight;
  // Without a device path there is nothing to tell this monitor from another, so no profile can be
  // tied to it.
  anonymous.device_path.reset();
  SimScreen silent{"\\\\.\\DISPLAY3", "\\\\?\\DISPLAY#CCC0003#3", "Silent", std::nullopt};
  start({kLeft, anonymous, silent});
  EXPECT_EQ(controller_->save_default("\\\\.\\DISPLAY9:0").error(), "螢幕已移除，請重新偵測");
  EXPECT_EQ(controller_->save_default(screen_id(anonymous)).error(), "無法唯一識別此螢幕，不能儲存預設值");
  EXPECT_EQ(controller_->save_default(screen_id(silent)).error(), "無法讀取此螢幕的亮度");
  // All three refusals come before anything is written.
  EXPECT_FALSE(fs::exists(settings_path_));
}

TEST_F(DefaultsTest, AStorageErrorRefusesTheSaveAndLeavesFileAndStateAlone) {
  fs::create_directories(settings_path_.parent_path());
  const std::string damaged = "{\"profiles\": broken";
  write_file(settings_path_, damaged);
  // The storage error is handed in directly, so the damaged file is not parsed here; the error
  // alone must stop the save.
  start({kLeft}, Settings{}, "預設值設定檔格式無效，請先備份並修復 profiles.json");
  controller_->push_notice("before");

  EXPECT_EQ(controller_->save_default(screen_id(kLeft)).error(), "預設值設定檔格式無效，請先備份並修復 profiles.json");
  EXPECT_EQ(read_file(settings_path_), damaged);
  const ControllerState state = ControllerStateProbe::copy(*controller_);
  EXPECT_TRUE(state.settings.profiles.empty());
  // The last level is recorded only when the save succeeds, just like the profile and the status
  // line.
  EXPECT_TRUE(state.last_levels.empty());
  EXPECT_EQ(state.last_action, "before");
}

TEST_F(DefaultsTest, RestoringOneDefaultWritesItsPercent) {
  start({kLeft, kRight}, with_profile(kLeft, 25, true));
  // The result is the percent from the profile, 25, and not the 40 the screen showed before.
  EXPECT_EQ(controller_->restore_default(screen_id(kLeft)), 25u);
  // This screen is connected but has no profile, while the next id is not connected at all; the
  // two cases have their own texts.
  EXPECT_EQ(controller_->restore_default(screen_id(kRight)).error(), "請先儲存預設亮度");
  EXPECT_EQ(controller_->restore_default("\\\\.\\DISPLAY9:0").error(), "螢幕已移除");
}

TEST_F(DefaultsTest, RestoringManyHandlesEachIdOnceAndReportsEveryFailure) {
  Settings settings = with_profile(kLeft, 25, true);
  settings.profiles[screen_key(kRight)] = Profile{"R", 60, true, std::nullopt};
  const SimScreen third{"\\\\.\\DISPLAY3", "\\\\?\\DISPLAY#CCC0003#3", "Third"};
  start({kLeft, kRight, third}, settings);
  const std::string right_name = name_of(1);
  // Makes each write to the right screen fail, although it is connected and has a profile.
  api_->edit([](SimRig& rig) { rig.desktop_monitors[1].physical[0].set_brightness_error = 31; });
  controller_->push_notice("before");

  auto report =
      controller_->restore_defaults({screen_id(kLeft), screen_id(kLeft), "gone", screen_id(third), screen_id(kRight)});
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ(report->restored, 1u);
  ASSERT_EQ(report->errors.size(), 3u);
  EXPECT_EQ(report->errors[0], "gone：未連接或尚未儲存預設");
  EXPECT_EQ(report->errors[1], screen_id(third) + "：未連接或尚未儲存預設");
  // rfind with position 0 can match only at the start, so this is a prefix check that leaves the
  // system's detail open.
  EXPECT_EQ(report->errors[2].rfind(right_name + "：調整亮度失敗：", 0), 0u) << report->errors[2];
  // One write for the left screen, despite its repeated id, and one failed attempt for the right.
  EXPECT_EQ(brightness_writes(), 2u);
  // The outcome goes back in the report, so the status line keeps its old text, while the OSD
  // still gets a notice.
  EXPECT_EQ(snap().last_action, "before");
  EXPECT_EQ(controller_->osd_state()->title, "亮度");
}

TEST_F(DefaultsTest, MoreThan64IdsAreRefusedBeforeAnyDetection) {
  start({kLeft});
  // The same id 65 times: the limit counts the ids as given, before duplicates are dropped.
  const std::vector<std::string> ids(65, screen_id(kLeft));
  EXPECT_EQ(controller_->restore_defaults(ids).error(), "一次最多恢復 64 台螢幕");
  EXPECT_TRUE(api_->calls().empty());
  // 64 is still accepted. Unknown ids do not fail the call, since they belong in the report's
  // errors.
  EXPECT_TRUE(controller_->restore_defaults(std::vector<std::string>(64, "x")).has_value());
}

TEST_F(DefaultsTest, SwitchingAutomaticRestoreForgetsTheLevelAndWhenOffThePauseText) {
  start({kLeft}, with_profile(kLeft, 25, true));
  const std::string key = screen_key(kLeft);
  EXPECT_EQ(controller_->update_auto_restore("unknown", true).error(), "請先儲存此螢幕的預設亮度");
  // Plants a last level and a pause text directly, as this test runs no automatic restore that
  // could produce them.
  ControllerStateProbe::edit(*controller_, [&](ControllerState& state) {
    state.last_levels[key] = 40;
    state.monitor_errors[key] = "自動恢復已暫停";
  });

  // The flag was already on, yet setting it again still drops the last level.
  ASSERT_TRUE(controller_->update_auto_restore(key, true).has_value());
  ControllerState state = ControllerStateProbe::copy(*controller_);
  EXPECT_FALSE(state.last_levels.contains(key));
  EXPECT_TRUE(state.monitor_errors.contains(key)) << "switching on keeps the text";

  ASSERT_TRUE(controller_->update_auto_restore(key, false).has_value());
  state = ControllerStateProbe::copy(*controller_);
  EXPECT_FALSE(state.monitor_errors.contains(key));
  EXPECT_FALSE(state.settings.profiles.at(key).auto_restore);
  EXPECT_FALSE(saved_settings().profiles.at(key).auto_restore);
}

TEST_F(DefaultsTest, ShortcutsAndAppearanceAreValidatedBeforeTheyAreSaved) {
  start({});
  Bindings bad;
  bad.increase = "not a shortcut";
  // The bindings are checked even when they come with a valid enabled flag, and the refusal leaves
  // no file behind.
  EXPECT_EQ(controller_->save_shortcuts(true, bad).error(), "設定內容無效");
  EXPECT_FALSE(fs::exists(settings_path_));

  ASSERT_TRUE(controller_->save_appearance(Appearance::light).has_value());
  ASSERT_TRUE(controller_->save_shortcuts(false, Bindings{}).has_value());
  EXPECT_EQ(snap().settings.appearance, Appearance::light);
  EXPECT_FALSE(saved_settings().shortcuts_enabled);
  // The second save wrote the shortcuts, so finding the appearance here shows that it kept the
  // first change instead of starting from defaults.
  EXPECT_EQ(saved_settings().appearance, Appearance::light);
}

TEST_F(DefaultsTest, AFailedWriteKeepsTheSettingsInMemory) {
  start({});
  fs::create_directories(settings_path_.parent_path());
  fs::create_directories(settings_path_);  // a folder where the file should be: the rename fails
  auto saved = controller_->save_appearance(Appearance::system);
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error().rfind("無法更新預設值：", 0), 0u) << saved.error();
  // Still the default: the new value reaches memory only after the file has been written, so
  // memory does not run ahead of the disk.
  EXPECT_EQ(snap().settings.appearance, Appearance::dark);
}

TEST_F(DefaultsTest, WithoutASettingsPathEveryChangeIsRefused) {
  start_without_path({});
  // With nowhere to store it, the change is refused outright instead of being kept for this
  // session only.
  EXPECT_EQ(controller_->save_appearance(Appearance::light).error(), "無法取得設定儲存位置");
  EXPECT_EQ(snap().settings.appearance, Appearance::dark);
}

}  // namespace
}  // namespace sorivane::test
