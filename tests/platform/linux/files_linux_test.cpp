/*
 * Checks which errno create_folders passes on when a regular file blocks the path, and that a free
 * path is created in full. The cases run in a temporary folder named after the process id.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "platform/files.hpp"

namespace sorivane {
namespace {

namespace fs = std::filesystem;

// The failure is the one the failing mkdir reported, not one the library made up.
TEST(CreateFoldersLinux, ReportsTheErrnoOfTheFailingMkdir) {
  const fs::path folder = fs::temp_directory_path() / ("sorivane-create-folders-" + std::to_string(getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  std::ofstream(folder / "file") << "x";
  struct Case {
    fs::path path;
    int code;
  };
  // The file itself as target gives EEXIST, while going through it gives ENOTDIR, also when two
  // levels are missing below it.
  const Case cases[] = {
      {folder / "file", EEXIST},
      {folder / "file" / "sub", ENOTDIR},
      {folder / "file" / "sub" / "deeper", ENOTDIR},
  };
  for (const Case& c : cases) {
    const auto made = create_folders(c.path);
    ASSERT_FALSE(made.has_value()) << c.path;
    EXPECT_EQ(made.error().code, c.code) << c.path;
  }
  // The trailing slash leaves an empty last component in the path, which must not make the
  // creation fail.
  EXPECT_TRUE(create_folders(folder / "new" / "nested/").has_value());
  EXPECT_TRUE(fs::is_directory(folder / "new" / "nested"));
  fs::remove_all(folder);
}

}  // namespace
}  // namespace sorivane
