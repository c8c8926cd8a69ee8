/*
 * Tests the file helpers against real files in a temporary folder that is made anew for each test.
 * The helpers return results instead of throwing, and reads have two layers: the outer one tells
 * whether reading worked, the inner one whether the file exists. The locking tests follow the save
 * sequence of writing a temporary file, flushing it, renaming it over the real one and flushing
 * the folder.
 */
#include "platform/files.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

namespace sorivane {
namespace {

namespace fs = std::filesystem;

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // One folder per run as well, so builds testing side by side never share files.
    static const std::string run = std::to_string(std::random_device{}());
    // The test name keeps tests of one run apart, and the random number keeps runs apart. Removing
    // the folder before creating it makes sure the test starts empty.
    folder_ = fs::temp_directory_path() /
              ("sorivane-files-" + run + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  void write_plain(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

  fs::path folder_;
};

TEST_F(FilesTest, ReadTellsMissingFromPresentAndKeepsEveryByte) {
  const auto missing = read_file_if_exists(folder_ / "none.json");
  ASSERT_TRUE(missing.has_value());
  EXPECT_FALSE(missing->has_value());

  // The length is given because the bytes contain a zero, at which a plain C string would end: 7
  // for the JSON, 1 for the zero, 4 for tail and 1 for 0xFF make 13.
  const std::string bytes("{\"a\":1}\0tail\xFF", 13);
  write_plain(folder_ / "x.json", bytes);
  const auto present = read_file_if_exists(folder_ / "x.json");
  ASSERT_TRUE(present.has_value() && present->has_value());
  EXPECT_EQ(**present, bytes);
}

TEST_F(FilesTest, BoundedReadStopsAtTheLimit) {
  // The file is longer than the limit, so a result of exactly 65537 bytes shows that the limit cut
  // it and not the end of the file.
  write_plain(folder_ / "big.json", std::string(70000, 'x'));
  const auto prefix = read_file_prefix_if_exists(folder_ / "big.json", 65537);
  ASSERT_TRUE(prefix.has_value() && prefix->has_value());
  EXPECT_EQ((*prefix)->size(), 65537u);
  const auto missing = read_file_prefix_if_exists(folder_ / "none.json", 10);
  ASSERT_TRUE(missing.has_value());
  EXPECT_FALSE(missing->has_value());
}

TEST_F(FilesTest, ReadingAFolderFails) {
  // A folder exists but has no bytes to read, so it must come back as an error and not as a
  // missing file.
  const auto result = read_file_if_exists(folder_);
  EXPECT_FALSE(result.has_value());
}

TEST_F(FilesTest, CreateFoldersMakesParentsAndAcceptsExisting) {
  const fs::path nested = folder_ / "a" / "b";
  EXPECT_TRUE(create_folders(nested).has_value());
  EXPECT_TRUE(create_folders(nested).has_value());
  EXPECT_TRUE(fs::is_directory(nested));
  write_plain(folder_ / "file", "x");
  // A regular file stands where a parent folder is needed, so creation can't succeed at any depth
  // below it.
  const auto blocked = create_folders(folder_ / "file" / "sub");
  ASSERT_FALSE(blocked.has_value());
  // The code is the system's own, so its text names the real cause.
  EXPECT_EQ(blocked.error().text(), os_error_text(blocked.error().code));
  const auto is_file = create_folders(folder_ / "file");
  ASSERT_FALSE(is_file.has_value());
  EXPECT_EQ(is_file.error().text(), os_error_text(is_file.error().code));
}

TEST_F(FilesTest, LockedRewriteReplacesContentAndCanBeRenamedWhileOpen) {
  const fs::path temp = folder_ / "profiles.json.tmp";
  const fs::path real = folder_ / "profiles.json";
  write_plain(temp, "old content that is longer");
  write_plain(real, "previous");

  auto file = LockedFile::open(temp, LockedFileMode::rewrite);
  ASSERT_TRUE(file.has_value()) << file.error().text();
  // The new text is shorter than the old, so leftover bytes would show in the final comparison if
  // rewrite mode didn't empty the file.
  ASSERT_TRUE(file->write_all("new").has_value());
  ASSERT_TRUE(file->flush().has_value());
  // The rename happens while the file is still open, so the lock is held until the new content is
  // in place. Flushing comes before it, so the real name never points at unwritten data.
  ASSERT_TRUE(replace_file(temp, real).has_value());
  ASSERT_TRUE(file->close().has_value());
  EXPECT_TRUE(flush_folder(folder_).has_value());

  EXPECT_EQ(**read_file_if_exists(real), "new");
  EXPECT_FALSE(fs::exists(temp));
}

TEST_F(FilesTest, SecondHolderOfALockedFileFailsAtOnce) {
  for (const auto mode : {LockedFileMode::rewrite, LockedFileMode::lock_only}) {
    const fs::path path = folder_ / "color-originals.lock";
    auto first = LockedFile::open(path, mode);
    ASSERT_TRUE(first.has_value()) << first.error().text();
    const auto second = LockedFile::open(path, mode);
    ASSERT_FALSE(second.has_value());
    EXPECT_FALSE(second.error().text().empty());
    // The lock has to be released before the last open. That open succeeding shows that the
    // earlier refusal came from the first holder and left nothing locked behind.
    ASSERT_TRUE(first->close().has_value());
    EXPECT_TRUE(LockedFile::open(path, mode).has_value());
  }
}

TEST_F(FilesTest, LockOnlyKeepsTheContent) {
  const fs::path path = folder_ / "held.lock";
  write_plain(path, "keep");
  // The returned lock is a temporary that is gone at the end of this statement, so the read below
  // meets an unlocked file.
  ASSERT_TRUE(LockedFile::open(path, LockedFileMode::lock_only).has_value());
  EXPECT_EQ(**read_file_if_exists(path), "keep");
}

TEST_F(FilesTest, FlushingAnExistingFileNeverCreatesOne) {
  write_plain(folder_ / "present.json", "{}");
  EXPECT_TRUE(flush_existing_file(folder_ / "present.json").has_value());
  // Failure alone isn't enough: an open that creates missing files would leave an empty one
  // behind, which the next check rules out.
  EXPECT_FALSE(flush_existing_file(folder_ / "absent.json").has_value());
  EXPECT_FALSE(fs::exists(folder_ / "absent.json"));
}

TEST_F(FilesTest, ReplaceFailsWhenTheSourceIsMissing) {
  const auto result = replace_file(folder_ / "absent", folder_ / "target");
  ASSERT_FALSE(result.has_value());
  EXPECT_NE(result.error().code, 0);
}

TEST(Paths, Utf8RoundTripsThroughNonAsciiNames) {
  // Mixes characters of two and three UTF-8 bytes, so a conversion through a narrow code page
  // would lose some of them.
  const std::string name = "色溫 ä.json";
  EXPECT_EQ(path_to_utf8(path_from_utf8(name)), name);
  const fs::path joined = path_from_utf8("設定") / path_from_utf8(name);
  EXPECT_EQ(path_to_utf8(joined.filename()), name);
  EXPECT_EQ(path_to_utf8(joined.parent_path()), "設定");
}

}  // namespace
}  // namespace sorivane
