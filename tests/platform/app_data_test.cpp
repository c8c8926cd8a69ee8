/*
 * Checks that the user's application data folder is an absolute path whose last part is the
 * identifier passed in.
 */
#include "platform/app_data.hpp"

#include <gtest/gtest.h>

#include "platform/files.hpp"

namespace sorivane {
namespace {

TEST(AppData, FolderEndsWithTheIdentifier) {
  const auto folder = user_app_data_folder("com.sorivane.desktop");
  ASSERT_TRUE(folder.has_value()) << folder.error();
  EXPECT_EQ(path_to_utf8(folder->filename()), "com.sorivane.desktop");
  EXPECT_TRUE(folder->is_absolute());
}

}  // namespace
}  // namespace sorivane
