// Warm colour mode: switching on with the original saved first, the panel rows, restoring, Night Light.
#include "controller/color_originals_file.hpp"
#include "controller/night_light.hpp"
#include "controller_fixture.hpp"
#include "platform/fake/fake_uri_launcher.hpp"
#include "settings/settings_json.hpp"

namespace sorivane::test {
namespace {

// The refusal tests compare these texts whole with the operation's error, so a changed wording in
// the controller has to be changed here as well.
const std::string kNotOffered = "此螢幕不支援選擇的暖色色溫";
const std::string kUnknownCurrent = "目前為未知或自訂色彩模式，無法可靠保存原始色溫；請先在螢幕選單選擇標準色溫";
const std::string kOriginalNotOffered = "螢幕未回報可還原的原始色溫，未啟用暖色模式";
const std::string kOtherInput = "輸入來源不同或無法驗證，未變更色溫；請先切回原本輸入來源";
const std::string kNoWarm = "未回報 4000K／5000K 暖色預設，可改用 Windows 夜間光線";
const std::string kNoColorControl = "螢幕未回報硬體色溫控制能力，可改用 Windows 夜間光線";
const std::string kWriteFailed = "色溫設定失敗；原始設定仍保留，請在切換電腦前重試還原";
// Matched as a prefix, unlike the texts above: the message goes on after the colon with a reason
// that the test leaves open.
const std::string kLockText = "無法鎖定原始色溫備份；另一個 Sorivane 可能正在處理色溫，請稍後重試：";

// Supported-preset masks (bit 0 = 4000 K) and MC codes (1 = 4000 K, 3 = 6500 K).
constexpr std::uint32_t kBothWarm = 0b111;
// Bit n-1 stands for MC code n, so 0b101 offers codes 1 and 3: 4000 K and 6500 K are there, while
// 5000 K (code 2, bit 1) is missing.
constexpr std::uint32_t k4000Only = 0b101;
constexpr std::uint32_t kNoWarmMask = 0b100;
// Bit 2 is clear, so a monitor that now stands at 6500 K offers no preset to go back to.
constexpr std::uint32_t kWarmOnly = 0b011;
constexpr std::uint32_t kCode4000 = 1;
constexpr std::uint32_t kCode5000 = 2;
constexpr std::uint32_t kCode6500 = 3;

// A screen of make_rig with its colour control: none when `colour` is empty.
struct ColourScreen {
  SimScreen screen;
  std::optional<MonitorCapabilities> colour;
  // With 0, which matches no preset, the row has no current temperature and switching on is
  // refused unless an original is already known.
  std::uint32_t code = 0;  // the MC code of the active preset
};

// The number n goes into the device name, the device path and the shown name, so screens with
// different n get different ids and keys. An empty `input` makes a monitor whose input source
// cannot be read.
ColourScreen colour_screen(int n, std::uint32_t mask, std::uint32_t code, std::optional<std::uint32_t> input = 15) {
  const std::string digit = std::to_string(n);
  return ColourScreen{{"\\\\.\\DISPLAY" + digit, "\\\\?\\DISPLAY#TST000" + digit + "#" + digit, "Monitor " + digit,
                       BrightnessReading{0, 50, 100}, input},
                      MonitorCapabilities{8, mask},
                      code};
}

std::string screen_id(const ColourScreen& screen) { return screen_id(screen.screen); }
std::string screen_key(const ColourScreen& screen) { return screen_key(screen.screen); }

const ColourScreen kWarm = colour_screen(1, kBothWarm, kCode6500);
// Stands on input 17, while the originals saved for it in these tests carry input 15, so it is the
// screen with a mismatching input.
const ColourScreen kOther = colour_screen(2, kBothWarm, kCode6500, 17);

// The name differs from the "Monitor n" of the screens on purpose for the tests: a message that
// says "Saved" must have taken the name from the stored original and not from the connected
// monitor.
Baseline original(std::uint32_t kelvin, std::optional<std::uint32_t> input = 15, std::string name = "Saved") {
  return Baseline{std::move(name), kelvin, input};
}

class WarmModeTest : public ControllerTest {
 protected:
  // Starts the controller with the plain screens first and then writes the colour part into the
  // running rig. Screen i of the list must be desktop monitor i of the rig, as the two are paired
  // by index.
  void start_colour(const std::vector<ColourScreen>& screens, std::optional<std::string> storage_error = std::nullopt,
                    Settings settings = {}) {
    std::vector<SimScreen> plain;
    for (const ColourScreen& screen : screens) plain.push_back(screen.screen);
    start(plain, std::move(settings), std::move(storage_error));
    api_->edit([&](SimRig& rig) {
      for (std::size_t i = 0; i < screens.size(); ++i) {
        // An empty `colour` clears the capabilities, which gives a monitor without hardware colour
        // control.
        rig.desktop_monitors[i].physical[0].capabilities = screens[i].colour;
        rig.desktop_monitors[i].physical[0].color_temperature = screens[i].code;
      }
    });
  }
  fs::path originals_file() const { return settings_path_.parent_path() / "color-originals.json"; }
  // The originals as the file holds them now; none when there is no file.
  std::optional<BaselineMap> on_disk() const {
    // Reads the file anew at each call and does not ask the controller, so a test sees what has
    // really been stored. A missing file gives none, while a file with no originals gives an empty
    // map; the two do not compare equal. Broken JSON throws and fails the test.
    const auto bytes = read_file(originals_file());
    if (!bytes) return std::nullopt;
    return deserialize_baseline_map(nlohmann::json::parse(*bytes)).value();
  }
  // Saves through the controller, the way the program does, so an empty map also produces a file.
  // A failed ASSERT ends this helper but not the test that called it.
  void save_originals(const BaselineMap& originals) {
    ASSERT_TRUE(controller_->save_color_originals(originals).has_value());
  }
  // Needs a desktop monitor that has a colour code; start_colour gives one to each screen it is
  // passed.
  std::uint32_t rig_code(std::size_t desktop) const {
    return *api_->rig().desktop_monitors[desktop].physical[0].color_temperature;
  }
  std::size_t colour_writes() const { return api_->count(MonitorCall::set_monitor_color_temperature); }
};

// An empty `saved` means that the file holds no original for the screen when switching on is
// tried.
struct RefusalCase {
  const char* what;
  ColourScreen screen;
  std::uint32_t kelvin;
  std::optional<Baseline> saved;
  std::string error;
};

TEST_F(WarmModeTest, RefusalsWriteNothingToTheMonitor) {
  // The masks decide two cases. With 0b101 the request for 5000 K needs bit 1, which is clear.
  // With 0b011 the request for 4000 K could be met, but the current code 3 needs bit 2, so the
  // original could not be put back and nothing is switched. In the last two cases the saved input
  // 15 meets input 17 or no reading at all, and both count as a mismatch.
  const std::vector<RefusalCase> cases = {
      {"not a warm preset", kWarm, 4500, std::nullopt, kNotOffered},
      {"5000 on a 4000-only monitor", colour_screen(1, k4000Only, kCode6500), 5000, std::nullopt, kNotOffered},
      {"unknown preset, no original", colour_screen(1, kBothWarm, 0), 4000, std::nullopt, kUnknownCurrent},
      {"current preset cannot be put back", colour_screen(1, kWarmOnly, kCode6500), 4000, std::nullopt,
       kOriginalNotOffered},
      {"saved on input 15, now on 17", colour_screen(1, kBothWarm, kCode6500, 17), 4000, original(6500, 15),
       kOtherInput},
      {"saved on input 15, input unreadable", colour_screen(1, kBothWarm, kCode6500, std::nullopt), 4000,
       original(6500, 15), kOtherInput},
  };
  for (const RefusalCase& c : cases) {
    // Each case starts from an empty folder; otherwise the original saved by the case before could
    // decide the result of this one.
    fs::remove_all(settings_path_.parent_path());
    start_colour({c.screen});
    BaselineMap saved;
    if (c.saved) saved[screen_key(c.screen)] = *c.saved;
    save_originals(saved);
    EXPECT_EQ(controller_->enable_warm_mode(screen_id(c.screen), c.kelvin), Status(fail(c.error))) << c.what;
    EXPECT_EQ(colour_writes(), 0u) << c.what;
    // For a case without an original this expects an empty map, not a missing file, because
    // save_originals has written one before the refusal.
    EXPECT_EQ(on_disk(), saved) << c.what;
  }
}

TEST_F(WarmModeTest, AGoneMonitorAndAStorageErrorAreRefusedFirst) {
  // The storage error is in force for both calls below. The unknown id is still answered with the
  // text for a removed monitor, which shows that the id is looked up before the storage state is
  // considered.
  start_colour({kWarm}, "壞檔");
  EXPECT_EQ(controller_->enable_warm_mode("\\\\.\\DISPLAY9:0", 4000), Status(fail("螢幕已移除")));
  EXPECT_EQ(controller_->enable_warm_mode(screen_id(kWarm), 4000),
            Status(fail("設定檔狀態異常，未啟用暖色模式：壞檔")));
  EXPECT_EQ(colour_writes(), 0u);
  EXPECT_FALSE(fs::exists(originals_file()));
}

TEST_F(WarmModeTest, TheOriginalIsOnDiskBeforeTheWriteAndSurvivesASecondEnable) {
  start_colour({kWarm});
  const std::string key = screen_key(kWarm);
  std::vector<std::optional<BaselineMap>> at_writes;
  // The observer reads the file at the moment of each colour write. If the controller wrote to the
  // monitor first and saved afterwards, the first entry would lack the original.
  api_->set_call_observer([&](const SimMonitorApi::Call& call) {
    if (call.op == MonitorCall::set_monitor_color_temperature) at_writes.push_back(on_disk());
  });
  const BaselineMap expected{{key, Baseline{"Monitor 1", 6500, 15}}};

  ASSERT_TRUE(controller_->enable_warm_mode(screen_id(kWarm), 4000).has_value());
  EXPECT_EQ(rig_code(0), kCode4000);
  EXPECT_EQ(snap().last_action, "Monitor 1 已套用暖色 4000K");
  EXPECT_EQ(snap().osd, std::nullopt) << "no notice for a warm switch";
  ASSERT_TRUE(controller_->enable_warm_mode(screen_id(kWarm), 5000).has_value());
  EXPECT_EQ(rig_code(0), kCode5000);
  // When 5000 K is requested the active preset is 4000 K. Taking the original again at that point
  // would store 4000 in the second entry; it has to stay 6500.
  EXPECT_EQ(at_writes, (std::vector<std::optional<BaselineMap>>{expected, expected}));
  EXPECT_EQ(snap().settings.color_baselines, expected) << "the first original is kept";

  const auto report = controller_->restore_color_originals();
  EXPECT_EQ(report, Result<RestoreReport>(RestoreReport{1, {}}));
  EXPECT_EQ(rig_code(0), kCode6500);
  // After a full restore the file remains and holds an empty map, so on_disk() does not return
  // none here.
  EXPECT_EQ(on_disk(), BaselineMap{});
  EXPECT_EQ(snap().last_action, "已確認還原 1 台色溫，可手動切換電腦。");
}

TEST_F(WarmModeTest, AFailedWriteLeavesTheSavedOriginal) {
  start_colour({kWarm});
  api_->edit([](SimRig& rig) { rig.desktop_monitors[0].physical[0].set_color_fails = true; });
  EXPECT_EQ(controller_->enable_warm_mode(screen_id(kWarm), 4000), Status(fail(kWriteFailed)));
  // The original is stored before the write is tried and is not taken back when the write fails,
  // so a later restore still knows 6500 K.
  EXPECT_EQ(on_disk(), (BaselineMap{{screen_key(kWarm), Baseline{"Monitor 1", 6500, 15}}}));
}

TEST_F(WarmModeTest, RowsShowWhatCanBeSwitchedOnAndWhy) {
  const ColourScreen unknown = colour_screen(3, kBothWarm, 0);
  ColourScreen silent = colour_screen(5, 0, 0, std::nullopt);
  // The mask given above has no effect once the capabilities are gone; the row then names the
  // missing colour control as its reason.
  silent.colour.reset();
  const std::vector<ColourScreen> screens{kWarm,   kOther,
                                          unknown, colour_screen(4, kNoWarmMask, kCode6500),
                                          silent,  colour_screen(6, k4000Only, kCode4000, std::nullopt)};
  start_colour(screens);
  // Monitor 2 has an original from input 15 but stands on 17. Monitor 6 has one saved with no
  // input reading, and its input cannot be read now either.
  save_originals({{screen_key(kOther), original(6500, 15)}, {screen_key(screens[5]), original(6500, std::nullopt)}});

  const auto rows = controller_->color_monitor_status();
  ASSERT_TRUE(rows.has_value()) << rows.error();
  // Where an original is saved, the row shows the input stored with it: Monitor 2 gives 15
  // although it stands on 17. Two missing readings count as the same input, so Monitor 6 stays
  // usable; its mask 0b101 leaves 4000 as the one warm option. A row that carries an error has no
  // options.
  const std::vector<ColorMonitorRow> expected{
      {screen_id(kWarm), "Monitor 1", 6500, {4000, 5000}, std::nullopt, 15, std::nullopt},
      {screen_id(kOther), "Monitor 2", 6500, {}, 6500, 15, kOtherInput},
      {screen_id(unknown), "Monitor 3", std::nullopt, {}, std::nullopt, 15, kUnknownCurrent},
      {screen_id(screens[3]), "Monitor 4", 6500, {}, std::nullopt, 15, kNoWarm},
      {screen_id(silent), "Monitor 5", std::nullopt, {}, std::nullopt, std::nullopt, kNoColorControl},
      {screen_id(screens[5]), "Monitor 6", 4000, {4000}, 6500, std::nullopt, std::nullopt},
  };
  EXPECT_EQ(*rows, expected);
  // Compares the exact string, so the order of the keys is fixed along with the values, and the
  // backslashes of the id come out doubled.
  EXPECT_EQ(serialize_color_monitor_row(expected[1]),
            R"({"id":"\\\\.\\DISPLAY2:0","name":"Monitor 2","current":6500,"options":[],"original":6500,)"
            R"("input_source":15,"error":"輸入來源不同或無法驗證，未變更色溫；請先切回原本輸入來源"})");
  EXPECT_EQ(colour_writes(), 0u);
}

TEST_F(WarmModeTest, RestoringNothingStillTellsTheUserWithTheOsdOff) {
  Settings settings;
  settings.osd_enabled = false;
  start_colour({kWarm}, std::nullopt, settings);
  EXPECT_EQ(controller_->restore_color_originals(), Result<RestoreReport>(RestoreReport{}));
  const ControlSnapshot after = snap();
  EXPECT_EQ(after.last_action, "目前沒有待還原的色溫。");
  ASSERT_TRUE(after.osd.has_value());
  // The notice appears although the setting is off, since the user asked for the restore and would
  // otherwise get no answer.
  EXPECT_EQ(*after.osd, (OsdNotice{1, "還原色溫", {}, "目前沒有待還原的色溫。"}));
  EXPECT_EQ(wake_.wakes, 1);
  // With no originals saved there is nothing to look for, so the restore does not even detect the
  // monitors.
  EXPECT_EQ(api_->calls().size(), 0u);
}

struct RestoreCase {
  const char* what;
  std::vector<int> saved;    // of Monitors 1-3, whose originals are in the file
  std::vector<int> plugged;  // the last of them refuses colour writes when `last_write_fails`
  bool last_write_fails;
  RestoreReport report;
  std::string summary;
  // The numbers whose originals must still be stored afterwards. With {1, 2} saved and {1, 3}
  // plugged in, 1 is put back and 2 is kept; 3 has no original and is not mentioned.
  std::vector<int> kept;
};

TEST_F(WarmModeTest, RestoreGoesOnAfterAFailureAndKeepsWhatWasNotPutBack) {
  const std::string gone = "Saved 2：未連接或身分無法確認；原始色溫仍保留";
  const std::string failed = "Saved 3：" + kWriteFailed;
  // In the first case Monitor 2 is missing and the write to Monitor 3 fails. The error for 2 does
  // not stop the attempt on 3, so both errors are reported, none is restored and both originals
  // stay.
  const std::vector<RestoreCase> cases = {
      {"one unplugged, one write fails",
       {2, 3},
       {1, 3},
       true,
       {0, {gone, failed}},
       "已還原 0 台，2 台未完成。請查看設定，確認前勿切換。",
       {2, 3}},
      {"one unplugged", {1, 2}, {1, 3}, false, {1, {gone}}, "已還原 1 台，1 台未完成。請查看設定，確認前勿切換。", {2}},
  };
  const std::vector<ColourScreen> all{colour_screen(1, kBothWarm, kCode4000), colour_screen(2, kBothWarm, kCode4000),
                                      colour_screen(3, kBothWarm, kCode4000)};
  const auto originals_of = [&](const std::vector<int>& numbers) {
    BaselineMap map;
    for (int n : numbers) map[screen_key(all[n - 1])] = original(6500, 15, "Saved " + std::to_string(n));
    return map;
  };
  for (const RestoreCase& c : cases) {
    fs::remove_all(settings_path_.parent_path());
    std::vector<ColourScreen> plugged;
    for (int n : c.plugged) plugged.push_back(all[n - 1]);
    // A storage error blocks switching on, never the way back.
    start_colour(plugged, "壞檔");
    save_originals(originals_of(c.saved));
    if (c.last_write_fails) {
      // The last plugged monitor is Monitor 3 in both cases. The failure is set after the
      // originals are saved and before the restore runs.
      api_->edit([](SimRig& rig) { rig.desktop_monitors.back().physical[0].set_color_fails = true; });
    }

    EXPECT_EQ(controller_->restore_color_originals(), Result<RestoreReport>(c.report)) << c.what;
    EXPECT_EQ(on_disk(), originals_of(c.kept)) << c.what;
    // The originals in memory must shrink in step with the file, or a later save could bring back
    // one that has been restored.
    EXPECT_EQ(snap().settings.color_baselines, originals_of(c.kept)) << c.what;
    EXPECT_EQ(snap().last_action, c.summary) << c.what;
    EXPECT_EQ(snap().osd->message, c.summary) << c.what;
  }
}

TEST_F(WarmModeTest, ADetectionFailureKeepsEveryOriginal) {
  start_colour({kWarm, kOther});
  const BaselineMap saved{{screen_key(kWarm), original(6500)}, {screen_key(kOther), original(6500)}};
  save_originals(saved);
  api_->edit([](SimRig& rig) { rig.enum_error = 87; });

  const auto report = controller_->restore_color_originals();
  ASSERT_TRUE(report.has_value()) << report.error();
  EXPECT_EQ(report->restored, 0u);
  ASSERT_EQ(report->errors.size(), 1u);
  EXPECT_TRUE(report->errors[0].starts_with("無法偵測螢幕，原始色溫仍保留：螢幕偵測失敗：")) << report->errors[0];
  EXPECT_EQ(on_disk(), saved);
  // One failed detection gives a single error, but the summary counts by original: two are saved
  // and none is put back, so two are unfinished.
  EXPECT_EQ(snap().last_action, "已還原 0 台，2 台未完成。請查看設定，確認前勿切換。");
  EXPECT_EQ(colour_writes(), 0u);
}

TEST_F(WarmModeTest, ASecondHolderOfTheLockStopsEveryColourOperationBeforeAnyIo) {
  start_colour({kWarm});
  save_originals({{screen_key(kWarm), original(6500)}});
  const auto before = read_file(originals_file());
  // Kept in a variable so that the lock stays taken during the three operations below.
  auto held = lock_color_originals_file(settings_path_);
  ASSERT_TRUE(held.has_value());
  // Drops the calls made so far, so that the count below covers the three operations alone.
  api_->clear_calls();

  const auto enabled = controller_->enable_warm_mode(screen_id(kWarm), 4000);
  const auto rows = controller_->color_monitor_status();
  const auto restored = controller_->restore_color_originals();
  for (const std::string& error : {enabled.error(), rows.error(), restored.error()}) {
    EXPECT_TRUE(error.starts_with(kLockText)) << error;
  }
  EXPECT_EQ(api_->calls().size(), 0u);
  EXPECT_EQ(read_file(originals_file()), before);
  // A restore refused by the lock leaves no summary, unlike one that ran and found problems.
  EXPECT_EQ(snap().last_action, std::nullopt);
}

TEST(NightLight, OpensTheSettingsPageOrSaysHowToFindIt) {
  FakeUriLauncher works;
  EXPECT_TRUE(open_night_light_settings(works).has_value());
  EXPECT_EQ(works.opened(), std::vector<std::string>{"ms-settings:nightlight"});
  FakeUriLauncher refuses(false);
  EXPECT_EQ(open_night_light_settings(refuses), Status(fail("無法開啟 Windows 夜間光線設定，請從系統設定手動開啟")));
}

}  // namespace
}  // namespace sorivane::test
