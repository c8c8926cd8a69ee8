/*
 * Checks how open_system_monitor_api picks its backend from one environment variable: the real
 * Linux layer when it is unset, the built-in rig for the reserved value, and otherwise a rig
 * loaded from the file it names. The variable has to be set before the call. It belongs to the
 * whole process, so TearDown unsets it as well as deleting the files.
 */
#include "platform/monitor/system_monitor_api.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "monitors/monitors.hpp"
#include "platform/monitor/linux/linux_monitor_api.hpp"

namespace sorivane {
namespace {

class SystemMonitorApi : public ::testing::Test {
 protected:
  void TearDown() override {
    unsetenv(kSimulatedMonitorsVariable);
    std::filesystem::remove_all(folder_);
  }
  std::string write_file(const std::string& name, const std::string& content) {
    std::filesystem::create_directories(folder_);
    const auto path = folder_ / name;
    // The temporary stream closes at the end of this statement, so the content is on disk before
    // the path is returned.
    std::ofstream(path) << content;
    return path.string();
  }
  // The process id keeps test processes that run side by side out of each other's folder.
  std::filesystem::path folder_ =
      std::filesystem::temp_directory_path() / ("sorivane_system_monitor_api_test_" + std::to_string(getpid()));
};

TEST_F(SystemMonitorApi, DrivesTheRealMonitorsWithoutTheVariableAndTheBuiltInRigWhenAskedFor) {
  unsetenv(kSimulatedMonitorsVariable);
  auto real = open_system_monitor_api();
  ASSERT_TRUE(real.has_value()) << real.error();
  EXPECT_NE(dynamic_cast<LinuxMonitorApi*>(real->get()), nullptr);

  setenv(kSimulatedMonitorsVariable, kBuiltInSimulatedMonitors, 1);
  auto simulated = open_system_monitor_api();
  ASSERT_TRUE(simulated.has_value()) << simulated.error();
  EXPECT_EQ(enumerate_monitors(**simulated)->size(), 3u);
}

TEST_F(SystemMonitorApi, LoadsTheRigFileTheVariableNames) {
  setenv(kSimulatedMonitorsVariable,
         write_file("one.json", R"({"desktop_monitors": [{"device": "\\\\.\\DISPLAY4", "rect": [0, 0, 800, 600]}]})")
             .c_str(),
         1);
  auto api = open_system_monitor_api();
  ASSERT_TRUE(api.has_value()) << api.error();
  const auto list = enumerate_monitors(**api);
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ(list->at(0).id, "\\\\.\\DISPLAY4");

  const auto bad = write_file("bad.json", "{]");
  setenv(kSimulatedMonitorsVariable, bad.c_str(), 1);
  const auto refused = open_system_monitor_api();
  ASSERT_FALSE(refused.has_value());
  EXPECT_THAT(refused.error(), ::testing::HasSubstr(bad));
}

}  // namespace
}  // namespace sorivane
