/*
 * Linux-only checks of where application data goes and how system errors are told apart. The
 * folder cases change the process environment and then ask for the folder again, so the answer has
 * to follow the variables as they are at the time of the call. The others pin the exact error
 * text, made of the system's message and its number.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "linux/scoped_environment.hpp"
#include "platform/app_data.hpp"
#include "platform/files.hpp"
#include "platform/os_error.hpp"

namespace sorivane {
namespace {

TEST(AppDataLinux, PrefersAnAbsoluteXdgConfigHomeThenHome) {
  test::ScopedEnvironment xdg("XDG_CONFIG_HOME");
  test::ScopedEnvironment home("HOME");
  struct Case {
    const char* xdg;
    const char* home;
    std::optional<std::string> expected;
  };
  // A relative XDG_CONFIG_HOME is skipped just like an absent one, and HOME then gets .config
  // added. With neither set there is no folder to name, so an error is expected.
  const Case cases[] = {
      {"/x/conf", "/home/u", "/x/conf/id"},
      {"relative", "/home/u", "/home/u/.config/id"},
      {nullptr, "/home/u", "/home/u/.config/id"},
      {nullptr, nullptr, std::nullopt},
  };
  for (const auto& c : cases) {
    xdg.set(c.xdg);
    home.set(c.home);
    const auto folder = user_app_data_folder("id");
    if (c.expected) {
      ASSERT_TRUE(folder.has_value());
      EXPECT_EQ(path_to_utf8(*folder), *c.expected);
    } else {
      EXPECT_FALSE(folder.has_value());
    }
  }
}

TEST(FilesLinux, PathThroughARegularFileCountsAsFailedNotMissing) {
  const auto folder = std::filesystem::temp_directory_path() / ("sorivane-notdir-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  { auto file = LockedFile::open(folder / "plain", LockedFileMode::rewrite); }
  // The parent is a regular file, so the system answers ENOTDIR and not ENOENT. Only the latter
  // may count as a missing file; this one has to surface as an error.
  const auto result = read_file_if_exists(folder / "plain" / "profiles.json");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().text(), "Not a directory (os error 20)");
  std::filesystem::remove_all(folder);
}

TEST(OsErrorLinux, UsesTheSystemTextForErrno) { EXPECT_EQ(os_error_text(2), "No such file or directory (os error 2)"); }

}  // namespace
}  // namespace sorivane
