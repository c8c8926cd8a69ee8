// "color-originals.json" and its lock file.
#include "controller/color_originals_file.hpp"
#include "controller_fixture.hpp"
#include "settings/settings_json.hpp"

namespace sorivane::test {
namespace {

// Three separate refusals: too many bytes, a shape that cannot be read as a map of baselines, and
// a readable map that breaks a limit.
const std::string kTooLarge = "原始色溫備份過大，請先備份並修復 color-originals.json";
const std::string kBadFormat = "原始色溫備份格式無效，請先備份並修復 color-originals.json";
const std::string kBadContent = "原始色溫備份內容無效，請先備份並修復 color-originals.json";

// Key and name are pasted in without escaping, so they must not contain quotes, backslashes or
// control characters.
std::string entry_json(const std::string& key, const std::string& name = "M", std::uint32_t kelvin = 6500) {
  return "\"" + key + "\":{\"name\":\"" + name + "\",\"kelvin\":" + std::to_string(kelvin) + ",\"input_source\":null}";
}

// Numbered keys keep the entries distinct; repeated keys would merge and lower the count under
// test. Zero entries give "{}".
std::string map_json(std::size_t entries) {
  std::string text = "{";
  for (std::size_t i = 0; i < entries; ++i) text += (i ? "," : "") + entry_json("k" + std::to_string(i));
  return text + "}";
}

class ColorOriginalsTest : public ControllerTest {
 protected:
  fs::path originals() const { return settings_path_.parent_path() / "color-originals.json"; }
  // The folder has to be made first, or the write would silently produce no file.
  void write_originals(std::string_view bytes) {
    fs::create_directories(settings_path_.parent_path());
    write_file(originals(), bytes);
  }
  // Three outcomes: an error for an unusable file, an empty optional for a missing one, and
  // otherwise the map.
  Result<std::optional<BaselineMap>> load() { return load_color_originals(settings_path_); }
};

TEST_F(ColorOriginalsTest, TheFilesLieBesideTheSettings) {
  EXPECT_EQ(color_originals_path(settings_path_), originals());
  EXPECT_EQ(color_originals_lock_path(settings_path_), settings_path_.parent_path() / "color-originals.lock");
}

TEST_F(ColorOriginalsTest, AMissingFileIsAbsentAndAReadableOneGivesItsMap) {
  EXPECT_EQ(load().value(), std::nullopt);
  // Mixes both accepted forms: a list of name, kelvin and input source in that order, and an
  // object with named fields. White space around the root is allowed.
  write_originals(" {\"b\":[\"B\",5000,12]," + entry_json("a", "甲", 4000) + ",\"b\":[\"B2\",4000,null]}\r\n\t ");
  const BaselineMap expected = {{"a", Baseline{"甲", 4000, std::nullopt}}, {"b", Baseline{"B2", 4000, std::nullopt}}};
  EXPECT_EQ(load().value(), expected) << "the later of two equal keys wins";
}

struct FileCase {
  const char* what;
  std::string bytes;
  std::optional<std::string> error;  // none: accepted
};

TEST_F(ColorOriginalsTest, TheFileIsCheckedForSizeFormAndLimits) {
  const std::string name_1024(1024, 'n');
  const std::string key_4096(4096, 'k');
  std::string exact = map_json(1);
  // Spaces go in before the closing brace until the file is exactly at the limit, so it stays
  // valid JSON and one more byte tips it over.
  exact.insert(exact.size() - 1, std::string(kMaxColorOriginalsBytes - exact.size(), ' '));
  // Most limits are tested in pairs, the last accepted value and the first refused one. Oversized
  // bytes that are not JSON get the size text, which shows that size is judged before form. A list
  // of two values is refused, although three are accepted.
  const std::vector<FileCase> cases = {
      {"exactly the size limit", exact, std::nullopt},
      {"one byte more", exact + " ", kTooLarge},
      {"too large and not JSON", std::string(kMaxColorOriginalsBytes + 1, 'x'), kTooLarge},
      {"byte-order mark", "\xEF\xBB\xBF{}", kBadFormat},
      {"array root", "[]", kBadFormat},
      {"text after the object", "{} x", kBadFormat},
      {"empty", "", kBadFormat},
      {"a baseline the reader refuses", "{\"a\":[\"A\",4000]}", kBadFormat},
      {"64 entries", map_json(64), std::nullopt},
      {"65 entries", map_json(65), kBadContent},
      {"key of 4096 bytes", "{" + entry_json(key_4096) + "}", std::nullopt},
      {"key of 4097 bytes", "{" + entry_json(key_4096 + "k") + "}", kBadContent},
      {"empty key", "{" + entry_json("") + "}", kBadContent},
      {"name of 1024 bytes", "{" + entry_json("a", name_1024) + "}", std::nullopt},
      {"name of 1025 bytes", "{" + entry_json("a", name_1024 + "n") + "}", kBadContent},
      {"kelvin 6000", "{" + entry_json("a", "A", 6000) + "}", kBadContent},
  };
  for (const FileCase& c : cases) {
    write_originals(c.bytes);
    const auto loaded = load();
    if (c.error) {
      ASSERT_FALSE(loaded.has_value()) << c.what;
      EXPECT_EQ(loaded.error(), *c.error) << c.what;
    } else {
      // The inner check matters: an accepted file must yield a map and not pass for a missing one.
      EXPECT_TRUE(loaded.has_value() && loaded->has_value()) << c.what;
    }
  }
}

TEST_F(ColorOriginalsTest, AFileThatCannotBeReadGivesTheReadText) {
  fs::create_directories(originals());  // a folder in its place
  const auto loaded = load();
  ASSERT_FALSE(loaded.has_value());
  // A folder may be refused when it is opened or when it is read, depending on the platform, so
  // either text is accepted.
  EXPECT_TRUE(loaded.error().starts_with("無法讀取原始色溫備份：") || loaded.error().starts_with("無法讀取色溫備份："))
      << loaded.error();
  EXPECT_NE(loaded.error().find("(os error "), std::string::npos);
}

TEST_F(ColorOriginalsTest, ReloadReplacesTheBaselinesOnlyWhenTheFileExists) {
  Settings settings;
  settings.color_baselines = {{"old", Baseline{"Old", 6500, std::nullopt}}};
  start({}, settings);
  ASSERT_TRUE(controller_->reload_color_originals().has_value());
  EXPECT_EQ(snap().settings.color_baselines, settings.color_baselines) << "missing file: profiles.json stands";

  // A damaged file is reported and the baselines in memory stay as they were.
  write_originals("x");
  EXPECT_EQ(controller_->reload_color_originals().error(), kBadFormat);
  EXPECT_EQ(snap().settings.color_baselines, settings.color_baselines);

  // An empty map is a real answer, unlike a missing file, so it clears the baselines.
  write_originals("{}");
  ASSERT_TRUE(controller_->reload_color_originals().has_value());
  EXPECT_TRUE(snap().settings.color_baselines.empty());
}

TEST_F(ColorOriginalsTest, SavingWritesThePrettyFileAndReplacesOnlyTheBaselines) {
  start({});
  // Changes another setting first, so the check at the end can show that saving the originals
  // leaves it alone.
  ASSERT_TRUE(controller_->save_appearance(Appearance::light).has_value());
  const BaselineMap saved = {{"b", Baseline{"B", 5000, 12}}, {"a", Baseline{"A", 6500, std::nullopt}}};
  ASSERT_TRUE(controller_->save_color_originals(saved).has_value());
  // Keys come out sorted although b was given first, with two-space indents and no final line
  // break.
  EXPECT_EQ(read_file(originals()),
            "{\n  \"a\": {\n    \"name\": \"A\",\n    \"kelvin\": 6500,\n    \"input_source\": null\n  },\n"
            "  \"b\": {\n    \"name\": \"B\",\n    \"kelvin\": 5000,\n    \"input_source\": 12\n  }\n}");
  EXPECT_EQ(snap().settings.color_baselines, saved);
  EXPECT_EQ(snap().settings.appearance, Appearance::light);

  ASSERT_TRUE(controller_->save_color_originals({}).has_value());
  // Saving no baselines leaves a file holding an empty map; it does not delete the file. A later
  // reload therefore clears the baselines.
  EXPECT_EQ(read_file(originals()), "{}");
}

TEST_F(ColorOriginalsTest, SavingIgnoresTheStorageErrorButRefusesBadMaps) {
  // The third argument puts the controller in a state with a storage error before the first save.
  start({}, Settings{}, "壞檔");
  ASSERT_TRUE(controller_->save_color_originals({{"a", Baseline{"A", 4000, std::nullopt}}}).has_value());
  EXPECT_EQ(controller_->save_color_originals({{"a", Baseline{"A", 6000, std::nullopt}}}).error(),
            "無法保存原始色溫，未完成操作：原始色溫備份內容無效，未寫入");
  // The refused map changed nothing: the value from the earlier save is still in memory.
  EXPECT_EQ(snap().settings.color_baselines.at("a").kelvin, 4000u);
}

TEST_F(ColorOriginalsTest, AFailedRenameLeavesTheTemporaryFileAndTheOldFile) {
  start({});
  fs::create_directories(originals() / "occupied");  // a non-empty folder cannot be replaced
  const auto saved = controller_->save_color_originals({{"a", Baseline{"A", 4000, std::nullopt}}});
  ASSERT_FALSE(saved.has_value());
  EXPECT_TRUE(saved.error().starts_with("無法保存原始色溫，未完成操作：")) << saved.error();
  EXPECT_NE(saved.error().find("(os error "), std::string::npos);
  EXPECT_TRUE(fs::is_directory(originals()));
  // The complete text goes to the temporary file before the rename, so a failed rename leaves the
  // new data there and the old path untouched.
  EXPECT_TRUE(read_file(settings_path_.parent_path() / "color-originals.json.tmp")->starts_with("{\n  \"a\""));
  // Memory follows the file: the baselines are not replaced when the save fails.
  EXPECT_TRUE(snap().settings.color_baselines.empty());
}

TEST_F(ColorOriginalsTest, ABareFileNameHasNoFolderForTheFiles) {
  // A path of just a file name has an empty parent, so there is no folder in which to put the lock
  // or the backup.
  const fs::path bare = "profiles.json";
  EXPECT_EQ(lock_color_originals_file(bare).error(), "備份路徑無效");
  EXPECT_EQ(write_color_originals(bare, {}).error(), "無法保存原始色溫，未完成操作：色溫備份路徑無效");
}

TEST_F(ColorOriginalsTest, WithoutASettingsPathThereIsNoFileAndNoLock) {
  start_without_path({});
  auto lock = controller_->lock_color_originals();
  ASSERT_TRUE(lock.has_value());
  // Success with an empty optional means there was nothing to lock, which callers must tell apart
  // from a failed lock.
  EXPECT_FALSE(lock->has_value());
  EXPECT_TRUE(controller_->reload_color_originals().has_value());
  EXPECT_EQ(controller_->save_color_originals({}).error(), "無法取得原始色溫備份路徑");
}

TEST_F(ColorOriginalsTest, TheLockShutsOutASecondHolderUntilReleased) {
  start({});
  auto first = controller_->lock_color_originals();
  ASSERT_TRUE(first.has_value() && first->has_value()) << (first ? "" : first.error());
  EXPECT_TRUE(fs::exists(settings_path_.parent_path() / "color-originals.lock"));

  // The second attempt comes from the same controller in the same process, so the lock also
  // excludes its own holder.
  auto second = controller_->lock_color_originals();
  ASSERT_FALSE(second.has_value());
  const std::string prefix = "無法鎖定原始色溫備份；另一個 Sorivane 可能正在處理色溫，請稍後重試：";
  EXPECT_TRUE(second.error().starts_with(prefix)) << second.error();
  EXPECT_NE(second.error().find("(os error "), std::string::npos);

  // Empties the optional inside the result, which destroys the lock object and lets the third
  // attempt through.
  first->reset();
  auto third = controller_->lock_color_originals();
  EXPECT_TRUE(third.has_value() && third->has_value());
}

}  // namespace
}  // namespace sorivane::test
