#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>

#include "controller/color_originals_file.hpp"
#include "platform/files.hpp"

namespace sorivane {
namespace {

namespace fs = std::filesystem;

// An indexer or a virus scanner that has the temporary file open, sharing everything, must not make the
// save fail: only other copies of the program are kept out, by the lock file.
TEST(ColorOriginalsSharing, AReaderSharingEverythingDoesNotBlockTheSave) {
  const fs::path folder = fs::temp_directory_path() / "sorivane-color-sharing";
  fs::remove_all(folder);
  fs::create_directories(folder);
  const fs::path settings = folder / "profiles.json";
  const fs::path temporary = folder / "color-originals.json.tmp";
  HANDLE reader = CreateFileW(temporary.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);

  const BaselineMap originals = {{"a", Baseline{"A", 6500, std::nullopt}}};
  const Status saved = write_color_originals(settings, originals);
  CloseHandle(reader);
  ASSERT_TRUE(saved) << saved.error();
  const auto loaded = load_color_originals(settings);
  ASSERT_TRUE(loaded && *loaded);
  EXPECT_EQ(**loaded, originals);
  fs::remove_all(folder);
}

}  // namespace
}  // namespace sorivane
