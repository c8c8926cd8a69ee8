// The full-disk drill: the settings folder on a small tmpfs that fills up during a save. The save must say
// so, the file it would have replaced must still read as before, and once there is room again the next save
// must go through over whatever the failed one left. Mounting needs root; elsewhere the drill is skipped.
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "controller/color_originals_file.hpp"
#include "settings/settings_file.hpp"
#include "settings/validation.hpp"

namespace sorivane {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kPage = 4096;
constexpr const char* kNoSpace = "No space left on device (os error 28)";

Settings settings_with_profiles(int count, std::uint32_t percent) {
  Settings settings;
  for (int i = 0; i < count; ++i) {
    settings.profiles["monitor-" + std::to_string(i)] = Profile{std::string(100, 'p'), percent, true, 15};
  }
  return settings;
}

BaselineMap originals_of(int count, std::uint32_t kelvin) {
  BaselineMap originals;
  for (int i = 0; i < count; ++i) {
    originals["monitor-" + std::to_string(i) + std::string(200, 'k')] = Baseline{"Desk", kelvin, 15};
  }
  return originals;
}

// A filler file that takes every free page of the filesystem, then gives back `room` bytes.
void fill_leaving(const fs::path& filler, std::size_t room) {
  const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0) << std::strerror(errno);
  const std::string page(kPage, 'f');
  off_t size = 0;
  for (ssize_t n; (n = ::write(fd, page.data(), page.size())) > 0;) size += n;
  const int code = errno;
  EXPECT_EQ(code, ENOSPC);
  EXPECT_EQ(::ftruncate(fd, size - static_cast<off_t>(room)), 0) << std::strerror(errno);
  ::close(fd);
}

class FullDiskDrill : public testing::TestWithParam<std::size_t> {
 protected:
  void SetUp() override {
    char name[] = "/tmp/sorivane-full-disk-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    mount_point_ = name;
    if (::mount("sorivane-drill", name, "tmpfs", MS_NOSUID | MS_NODEV, "size=256k,mode=0700") != 0) {
      const std::string reason = std::strerror(errno);
      fs::remove(mount_point_);
      mount_point_.clear();
      GTEST_SKIP() << "a size-limited tmpfs cannot be mounted here (needs root): " << reason;
    }
  }
  // Whatever the test did, the filesystem goes away with it.
  void TearDown() override {
    if (mount_point_.empty()) return;
    EXPECT_EQ(::umount2(mount_point_.c_str(), MNT_DETACH), 0) << std::strerror(errno);
    std::error_code ignored;
    fs::remove(mount_point_, ignored);
  }

  fs::path settings_path() const { return mount_point_ / "com.sorivane.desktop" / "profiles.json"; }
  fs::path filler() const { return mount_point_ / "filler"; }

  fs::path mount_point_;
};

// Room for nothing, or for a page of a file that needs several.
INSTANTIATE_TEST_SUITE_P(Room, FullDiskDrill, testing::Values(std::size_t{0}, kPage));

TEST_P(FullDiskDrill, SettingsSaveSaysTheDiskIsFullAndLeavesTheOldFileWhole) {
  const Settings old_settings = settings_with_profiles(2, 40);
  const Settings new_settings = settings_with_profiles(100, 80);
  ASSERT_TRUE(validate_settings(new_settings));
  ASSERT_TRUE(save_settings(settings_path(), old_settings, std::nullopt));
  fill_leaving(filler(), GetParam());

  const Status saved = save_settings(settings_path(), new_settings, std::nullopt);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), std::string("無法儲存預設值：") + kNoSpace);
  // The disk filled while the temporary file was being written, and only it holds the part that fitted.
  EXPECT_EQ(fs::file_size(settings_temp_path(settings_path())), GetParam());
  const SettingsFileRead after = read_settings_file(settings_path());
  ASSERT_TRUE(std::holds_alternative<SettingsLoaded>(after));
  EXPECT_EQ(std::get<SettingsLoaded>(after).settings, old_settings);

  fs::remove(filler());
  ASSERT_TRUE(save_settings(settings_path(), new_settings, std::nullopt));
  EXPECT_EQ(std::get<SettingsLoaded>(read_settings_file(settings_path())).settings, new_settings);
  EXPECT_FALSE(fs::exists(settings_temp_path(settings_path())));
}

TEST_P(FullDiskDrill, OriginalsSaveSaysTheDiskIsFullAndLeavesTheOldFileWhole) {
  const BaselineMap old_originals = originals_of(1, 6500);
  const BaselineMap new_originals = originals_of(64, 5000);
  ASSERT_TRUE(write_color_originals(settings_path(), old_originals));
  fill_leaving(filler(), GetParam());

  const Status saved = write_color_originals(settings_path(), new_originals);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), std::string("無法保存原始色溫，未完成操作：") + kNoSpace);
  EXPECT_EQ(fs::file_size(settings_temp_path(color_originals_path(settings_path()))), GetParam());
  EXPECT_EQ(load_color_originals(settings_path()).value(), old_originals);

  fs::remove(filler());
  ASSERT_TRUE(write_color_originals(settings_path(), new_originals));
  EXPECT_EQ(load_color_originals(settings_path()).value(), new_originals);
}

}  // namespace
}  // namespace sorivane
