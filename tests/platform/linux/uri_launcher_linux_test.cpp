// The GIO launcher against a private set of desktop files: one handler for "ms-settings", none for
// anything else. Its own executable, since GIO reads the desktop files once per process.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/uri_launcher.hpp"

namespace sorivane {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

class UriLauncherLinux : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = fs::temp_directory_path() / ("sorivane-uri-" + std::to_string(getpid()));
    fs::remove_all(root_);
    write(root_ / "data/applications/sorivane-settings-stand-in.desktop",
          "[Desktop Entry]\nType=Application\nName=Settings stand-in\nExec=/bin/true %u\nNoDisplay=true\n"
          "MimeType=x-scheme-handler/ms-settings;\n");
    write(root_ / "config/mimeapps.list",
          "[Default Applications]\nx-scheme-handler/ms-settings=sorivane-settings-stand-in.desktop\n");
    setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    setenv("XDG_DATA_DIRS", (root_ / "none").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (root_ / "none").c_str(), 1);
  }
  static void TearDownTestSuite() { fs::remove_all(root_); }
  static inline fs::path root_;
};

TEST_F(UriLauncherLinux, HandsTheUriToTheDefaultHandlerOfItsScheme) {
  EXPECT_TRUE(system_uri_launcher().open("ms-settings:nightlight"));
  EXPECT_FALSE(system_uri_launcher().open("sorivane-no-handler:nightlight"));
}

}  // namespace
}  // namespace sorivane
