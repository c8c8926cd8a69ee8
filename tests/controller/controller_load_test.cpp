// Building the controller at start-up from the two files.
#include "controller_fixture.hpp"
#include "settings/settings_json.hpp"

namespace sorivane::test {
namespace {

// Starts a controller from a settings file and a separate file of colour baselines, then checks
// which settings it holds and which error it reports. The tests put their bytes on disk first,
// because load reads them while it builds a fresh controller and returns that controller's
// snapshot. Valid baselines from the separate file replace those in the settings. A file that
// cannot be used leaves its text in storage_error, and later saves are refused with that text.
const std::string kInvalidSettings = "預設值設定檔格式無效，請先備份並修復 profiles.json";
const std::string kBadOriginals = "原始色溫備份格式無效，請先備份並修復 color-originals.json";

class ControllerLoadTest : public ControllerTest {
 protected:
  void SetUp() override {
    ControllerTest::SetUp();
    start({});  // the rig and services; the controller under test comes from load_settings
  }
  // Tests write "profiles.json" through this and then load settings_path_, which works only
  // because settings_path_ itself ends in that name.
  fs::path beside(const char* name) const { return settings_path_.parent_path() / name; }
  void write_beside(const char* name, std::string_view bytes) {
    // The folder may not exist yet, and a repeated call on an existing folder does no harm.
    fs::create_directories(settings_path_.parent_path());
    write_file(beside(name), bytes);
  }
  ControlSnapshot load(const SettingsLocation& location) {
    // Replaces the controller that start made, so a test can call load again after changing a
    // file.
    controller_ = Controller::load_settings(location, services());
    return snap();
  }
};

const BaselineMap kFileBaselines = {{"k", Baseline{"From file", 5000, 3}}};
// Must describe the same baseline as kFileBaselines, since the tests write this text and compare
// the result with that map.
const std::string kFileBaselinesJson = R"({"k":{"name":"From file","kelvin":5000,"input_source":3}})";

TEST_F(ControllerLoadTest, NoFilesGiveTheDefaultsAndTheFirstChangeCreatesTheFile) {
  const ControlSnapshot s = load(settings_path_);
  EXPECT_EQ(s.settings, Settings{});
  EXPECT_EQ(s.storage_error, std::nullopt);
  EXPECT_EQ(controller_->settings_path(), settings_path_);
  // Holds only while the clock stands still between the load and this comparison.
  EXPECT_EQ(ControllerStateProbe::copy(*controller_).last_tick, clock_.now());
  ASSERT_TRUE(controller_->save_appearance(Appearance::light).has_value());
  EXPECT_TRUE(fs::exists(settings_path_));
}

TEST_F(ControllerLoadTest, TheOriginalsFileStandsOverTheSettingsBaselines) {
  Settings settings;
  settings.appearance = Appearance::system;
  // The key "other" is missing from the expected map, which shows that the baselines are replaced
  // as a whole and not merged.
  settings.color_baselines = {{"other", Baseline{"Old", 6500, std::nullopt}}};
  write_beside("profiles.json", serialize_settings_pretty(settings));
  write_beside("color-originals.json", kFileBaselinesJson);
  const ControlSnapshot s = load(settings_path_);
  EXPECT_EQ(s.storage_error, std::nullopt);
  EXPECT_EQ(s.settings.appearance, Appearance::system);
  EXPECT_EQ(s.settings.color_baselines, kFileBaselines);
}

TEST_F(ControllerLoadTest, AnInvalidSettingsFileKeepsDefaultsWithTheFilesBaselinesAndIsProtected) {
  // Well-formed JSON with a wrong type for scenes, so the check on content has to reject it, not
  // the parser.
  const std::string damaged = R"({"scenes": 5})";
  write_beside("profiles.json", damaged);
  write_beside("color-originals.json", kFileBaselinesJson);
  const ControlSnapshot s = load(settings_path_);
  EXPECT_EQ(s.storage_error, kInvalidSettings);
  Settings expected;
  expected.color_baselines = kFileBaselines;
  EXPECT_EQ(s.settings, expected);
  // The save returns the text from the load, and the damaged bytes stay on disk for the user to
  // repair.
  EXPECT_EQ(controller_->save_appearance(Appearance::light).error(), kInvalidSettings);
  EXPECT_EQ(read_file(settings_path_), damaged);
}

TEST_F(ControllerLoadTest, ABadOriginalsFileWinsOverABadSettingsFile) {
  write_beside("profiles.json", "nonsense");
  // Also well-formed JSON, but an array where an object is needed.
  write_beside("color-originals.json", "[]");
  EXPECT_EQ(load(settings_path_).storage_error, kBadOriginals);

  // Only the settings file is replaced; the bad originals file from above is still there for the
  // second load.
  write_beside("profiles.json", "{}");
  EXPECT_EQ(load(settings_path_).storage_error, kBadOriginals) << "a good settings file is protected as well";
}

TEST_F(ControllerLoadTest, AnUnreadableSettingsFileGivesTheReadText) {
  fs::create_directories(settings_path_);  // a folder in its place
  const ControlSnapshot s = load(settings_path_);
  ASSERT_TRUE(s.storage_error.has_value());
  // Only the opening words are compared, so the detail after them may differ.
  EXPECT_TRUE(s.storage_error->starts_with("無法讀取預設值：")) << *s.storage_error;
}

TEST_F(ControllerLoadTest, AnUnresolvedFolderReadsNothingAndKeepsSetupsText) {
  write_beside("color-originals.json", kFileBaselinesJson);
  const ControlSnapshot s = load(std::unexpected(std::string("找不到應用程式資料夾")));
  EXPECT_EQ(s.storage_error, "找不到應用程式資料夾");
  // The originals file exists, so equality with plain defaults shows it was not read: its baseline
  // "k" would make the settings differ.
  EXPECT_EQ(s.settings, Settings{});
  EXPECT_EQ(controller_->settings_path(), std::nullopt);
}

}  // namespace
}  // namespace sorivane::test
