/*
 * Exercises reading and saving the settings file on the real file system, under a randomly named
 * temporary folder. A read ends in one of three outcomes: missing, loaded, or failed with a text.
 * A save first goes through its refusals, then writes a .tmp sibling, and only then renames that
 * over the settings file, so a failure on the way leaves the old settings in place. Two writers
 * meet at a lock on the sibling, and a stepping clock lets the tests cover the waiting without
 * real delays.
 */
#include "settings/settings_file.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <random>

#include "platform/files.hpp"
#include "settings/settings_json.hpp"

namespace sorivane {
namespace {

namespace fs = std::filesystem;

class SettingsFile : public testing::Test {
 protected:
  void SetUp() override {
    // The random suffix keeps test runs that overlap out of each other's folders. The app folder
    // below it is not created here, because the missing-file and first-save tests need it absent.
    root_ = fs::temp_directory_path() / ("sorivane-settings-" + std::to_string(std::random_device{}()));
    fs::create_directories(root_);
  }
  void TearDown() override {
    std::error_code ignored;
    // The error_code overload reports a refused removal instead of throwing out of TearDown.
    fs::remove_all(root_, ignored);
  }

  fs::path folder() const { return root_ / "app"; }
  fs::path settings_path() const { return folder() / "profiles.json"; }
  fs::path temp_path() const { return folder() / "profiles.json.tmp"; }

  static void write(const fs::path& path, std::string_view content) {
    // An ofstream creates no folders; without this the open would fail silently and the test would
    // run without its file.
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
  }
  static std::string read(const fs::path& path) {
    // Binary here and in write(), since text mode on Windows translates line ends and would spoil
    // byte comparisons.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  SettingsFileRead read_back() const { return read_settings_file(settings_path()); }

  fs::path root_;
};

// The OS part of a failure text depends on the system and its language.
void expect_os_error_after(const std::string& text, std::string_view prefix) {
  // Any text starts with an empty prefix, so passing "" leaves only the check of the tail.
  EXPECT_TRUE(text.starts_with(prefix)) << text;
  EXPECT_TRUE(text.ends_with(")") && text.find(" (os error ") != std::string::npos) << text;
}

// Differs from the defaults by one profile, so a saved result cannot be mistaken for Settings{}.
// The non-ASCII name also sends UTF-8 through the file.
Settings changed_settings() {
  Settings s;
  s.profiles["k"] = {"螢幕", 42, true, 15};
  return s;
}

TEST_F(SettingsFile, MissingFolderAndFileReadAsMissing) {
  EXPECT_TRUE(std::holds_alternative<SettingsMissing>(read_back()));
}

TEST_F(SettingsFile, FirstSaveCreatesTheFolderAndWritesThePrettyText) {
  ASSERT_TRUE(save_settings(settings_path(), changed_settings(), std::nullopt));
  const std::string content = read(settings_path());
  EXPECT_EQ(content, serialize_settings_pretty(changed_settings()));
  EXPECT_TRUE(content.starts_with("{\n  \"color_baselines\""));
  EXPECT_EQ(content.back(), '}');
  EXPECT_FALSE(fs::exists(temp_path()));
  const auto loaded = read_back();
  ASSERT_TRUE(std::holds_alternative<SettingsLoaded>(loaded));
  EXPECT_EQ(std::get<SettingsLoaded>(loaded).settings, changed_settings());
}

TEST_F(SettingsFile, ContentOutcomes) {
  struct Case {
    // A std::string and not a const char*, because one case has a NUL as its third byte and needs
    // an explicit length.
    std::string content;
    bool loads;
  };
  const Case cases[] = {
      {"{}", true},
      {"{}\r\n\n", true},
      {R"({"unknown_member":[1,2]})", true},
      {"", false},
      {"\xEF\xBB\xBF{}", false},
      {"{} x", false},
      {std::string("{}\0", 3), false},
      {R"({"bindings":{"step":0}})", false},  // reads, but does not validate
  };
  for (const Case& c : cases) {
    write(settings_path(), c.content);
    const auto outcome = read_back();
    if (c.loads) {
      ASSERT_TRUE(std::holds_alternative<SettingsLoaded>(outcome)) << c.content;
      // All three accepted contents give plain defaults: absent members take their default value
      // and the unknown one leaves no trace.
      EXPECT_EQ(std::get<SettingsLoaded>(outcome).settings, Settings{});
    } else {
      ASSERT_TRUE(std::holds_alternative<SettingsFailed>(outcome)) << c.content;
      // Broken syntax, an empty file and a value outside the rules share this one text.
      EXPECT_EQ(std::get<SettingsFailed>(outcome).text, kSettingsFileInvalidText);
    }
  }
}

TEST_F(SettingsFile, ADirectoryInPlaceOfTheFileFailsTheRead) {
  fs::create_directories(settings_path());
  const auto outcome = read_back();
  ASSERT_TRUE(std::holds_alternative<SettingsFailed>(outcome));
  expect_os_error_after(std::get<SettingsFailed>(outcome).text, "無法讀取預設值：");
}

TEST_F(SettingsFile, AFileWithTooManyScenesFailsAndIsNeverOverwritten) {
  Settings many;
  // One more than the 32 scenes validation allows. The serializer writes them all the same, which
  // is how a well-formed but invalid file gets onto the disk.
  many.scenes.assign(33, Scene{"s", "n", {}});
  const std::string original = serialize_settings_pretty(many);
  write(settings_path(), original);
  const auto outcome = read_back();
  ASSERT_TRUE(std::holds_alternative<SettingsFailed>(outcome));
  const std::string storage_error = std::get<SettingsFailed>(outcome).text;
  EXPECT_EQ(storage_error, kSettingsFileInvalidText);

  // The text of the failed read goes in as the storage error. The save hands it back unchanged and
  // writes nothing, so a file that could not be understood is not replaced by defaults.
  const Status saved = save_settings(settings_path(), Settings{}, storage_error);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), storage_error);
  EXPECT_EQ(read(settings_path()), original);
  EXPECT_FALSE(fs::exists(temp_path()));
}

TEST_F(SettingsFile, SaveRefusalsBeforeAnythingIsWritten) {
  struct Case {
    const char* name;
    std::optional<fs::path> path;
    std::optional<std::string> storage_error;
    std::string_view error;
  };
  // The storage error is judged before the path. The empty path and "/" both lack a file name and
  // get the invalid text, while the no-path text belongs to nullopt.
  const Case cases[] = {
      {"storage error wins over a missing path", std::nullopt, "壞了", "壞了"},
      {"no path", std::nullopt, std::nullopt, kNoSettingsPathText},
      {"empty path", fs::path(), std::nullopt, kSettingsPathInvalidText},
      {"root", fs::path("/"), std::nullopt, kSettingsPathInvalidText},
  };
  for (const Case& c : cases) {
    const Status saved = save_settings(c.path, Settings{}, c.storage_error);
    ASSERT_FALSE(saved) << c.name;
    EXPECT_EQ(saved.error(), c.error) << c.name;
  }
}

TEST_F(SettingsFile, AFileInPlaceOfTheFolderGivesTheBareOsError) {
  // With a regular file called app, the folder app/sub cannot be created, so the save fails before
  // it reaches a temporary file.
  write(root_ / "app", "not a folder");
  const Status saved = save_settings(root_ / "app" / "sub" / "profiles.json", Settings{}, std::nullopt);
  ASSERT_FALSE(saved);
  expect_os_error_after(saved.error(), "");
  // The read, write and rename failures start with this word; a folder failure is told apart by
  // not having it.
  EXPECT_FALSE(saved.error().starts_with("無法"));
}

TEST_F(SettingsFile, AStaleTemporaryFileIsReplaced) {
  // Much longer than the new content, so old bytes would remain at the end if the file were not
  // truncated before writing.
  write(temp_path(), std::string(100000, 'x'));
  ASSERT_TRUE(save_settings(settings_path(), changed_settings(), std::nullopt));
  EXPECT_EQ(read(settings_path()), serialize_settings_pretty(changed_settings()));
  EXPECT_FALSE(fs::exists(temp_path()));
}

TEST_F(SettingsFile, AnUnwritableTemporaryFileLeavesTheSettingsFileAlone) {
  write(settings_path(), "{}");
  // A directory under the temporary name cannot be opened for writing, so the save stops before
  // the rename.
  fs::create_directories(temp_path());
  const Status saved = save_settings(settings_path(), changed_settings(), std::nullopt);
  ASSERT_FALSE(saved);
  expect_os_error_after(saved.error(), "無法儲存預設值：");
  EXPECT_EQ(read(settings_path()), "{}");
}

TEST_F(SettingsFile, AFailedRenameKeepsTheNewContentInTheTemporaryFile) {
  // A file cannot be renamed over a non-empty directory, so the write succeeds and only the last
  // step fails.
  fs::create_directories(settings_path() / "blocker");
  const Status saved = save_settings(settings_path(), changed_settings(), std::nullopt);
  ASSERT_FALSE(saved);
  expect_os_error_after(saved.error(), "無法更新預設值：");
  EXPECT_EQ(read(temp_path()), serialize_settings_pretty(changed_settings()));
  EXPECT_TRUE(fs::is_directory(settings_path()));
}

// Time passes only when the code under test waits; `on_wait` runs at each wait.
class SteppingClock final : public Clock {
 public:
  explicit SteppingClock(std::function<void()> on_wait = [] {}) : on_wait_(std::move(on_wait)) {}
  TimePoint now() const override { return now_; }
  void sleep_for(Duration duration) override {
    // Time moves before on_wait_ runs, so the callback already sees the new now(). No real sleep
    // happens.
    now_ += duration;
    waited_ += duration;
    on_wait_();
  }
  // Jumps to the deadline through sleep_for, so this wait also adds to waited_ and runs on_wait_.
  // The lock stays held and the condition variable is not used.
  void wait_until(std::unique_lock<std::mutex>&, std::condition_variable_any&, TimePoint deadline) override {
    sleep_for(deadline - now_);
  }
  Duration waited() const { return waited_; }

 private:
  std::function<void()> on_wait_;
  TimePoint now_{};
  Duration waited_{};
};

TEST_F(SettingsFile, ASecondWriterHoldingTheTemporaryFileIsNotInterleaved) {
  write(settings_path(), "{}");
  // Plays a second program halfway through its own save; the lock lasts from this open until
  // close().
  auto other_writer = LockedFile::open(temp_path(), LockedFileMode::rewrite);
  ASSERT_TRUE(other_writer);
  ASSERT_TRUE(other_writer->write_all("partial"));
  SteppingClock clock;
  const Status saved = save_settings(settings_path(), changed_settings(), std::nullopt, clock);
  ASSERT_FALSE(saved);
  expect_os_error_after(saved.error(), "無法儲存預設值：");
  // A holder that never lets go is waited for a bounded time, not for ever.
  EXPECT_GE(clock.waited(), std::chrono::seconds(1));
  EXPECT_LE(clock.waited(), std::chrono::seconds(2));
  ASSERT_TRUE(other_writer->close());  // on Windows nobody else may even read it while it is held
  EXPECT_EQ(read(temp_path()), "partial");
  EXPECT_EQ(read(settings_path()), "{}");
}

TEST_F(SettingsFile, AWriterThatLetsGoSoonIsWaitedFor) {
  write(settings_path(), "{}");
  auto other_writer = LockedFile::open(temp_path(), LockedFileMode::rewrite);
  ASSERT_TRUE(other_writer);
  int waits = 0;
  SteppingClock clock([&] {
    // Lets go during the third wait, from inside the clock, so no second thread is needed. The
    // save must keep trying after each wait to notice the change.
    if (++waits == 3) {
      ASSERT_TRUE(other_writer->close());
    }
  });
  const Status saved = save_settings(settings_path(), changed_settings(), std::nullopt, clock);
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(read(settings_path()), serialize_settings_pretty(changed_settings()));
}

// The new settings are in place once the rename is done; a close failure after it is no failed save.
TEST_F(SettingsFile, ACloseFailureAfterTheRenameStillReportsSuccess) {
  write(settings_path(), "{}");
  // Arms a failure for the next LockedFile close, so it has to come directly before the save it is
  // meant for.
  fail_next_locked_file_close(OsError{5});
  const Status saved = save_settings(settings_path(), changed_settings(), std::nullopt);
  EXPECT_TRUE(saved) << saved.error();
  EXPECT_EQ(read(settings_path()), serialize_settings_pretty(changed_settings()));
  EXPECT_FALSE(fs::exists(temp_path()));
}

TEST(SettingsTempPath, ReplacesTheExtension) {
  // The temporary file stays in the same folder, which keeps the later rename within one file
  // system.
  EXPECT_EQ(settings_temp_path(fs::path("a") / "profiles.json"), fs::path("a") / "profiles.json.tmp");
}

}  // namespace
}  // namespace sorivane
