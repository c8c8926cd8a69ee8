#include "platform/monitor/linux/display/drm_sysfs.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace sorivane {
namespace {

namespace fs = std::filesystem;

// A small sysfs as the kernel lays it out: a graphics card with an HDMI connector (its DDC adapter linked) and a
// DisplayPort one (its AUX adapter inside it), and an SMBus controller with an adapter of its own.
class DrmSysfs : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path gpu = root_ / "devices/pci0000:00/0000:00:02.0";
    const fs::path smbus = root_ / "devices/pci0000:00/0000:00:1f.4";
    fs::create_directories(root_ / "bus/pci");
    for (const auto& [device, device_class] : {std::pair{gpu, "0x030000"}, std::pair{smbus, "0x0c0500"}}) {
      fs::create_directories(device);
      write(device / "class", device_class);
      fs::create_directory_symlink("../../../bus/pci", device / "subsystem");
    }
    fs::create_directories(gpu / "i2c-5");
    fs::create_directories(smbus / "i2c-0");
    const fs::path hdmi = gpu / "drm/card0/card0-HDMI-A-1";
    const fs::path dp = gpu / "drm/card0/card0-DP-1";
    fs::create_directories(hdmi);
    fs::create_directories(dp / "i2c-6");
    write(hdmi / "edid", std::string("\x00\xff\x01", 3));
    write(dp / "edid", "");
    fs::create_directory_symlink("../../../i2c-5", hdmi / "ddc");
    fs::create_directories(root_ / "class/drm");
    for (const auto& name : {"card0", "card0-HDMI-A-1", "card0-DP-1"}) {
      fs::create_directory_symlink(gpu / "drm/card0" / (std::string(name) == "card0" ? "" : name),
                                   root_ / "class/drm" / name);
    }
    fs::create_directory_symlink(root_ / "class/drm/card0", root_ / "class/drm/renderD128");
    fs::create_directories(root_ / "bus/i2c/devices");
    for (const auto& [name, target] :
         {std::pair{"i2c-5", gpu / "i2c-5"}, std::pair{"i2c-6", dp / "i2c-6"}, std::pair{"i2c-0", smbus / "i2c-0"}}) {
      fs::create_directory_symlink(target, root_ / "bus/i2c/devices" / name);
    }
    fs::create_directory_symlink(gpu / "i2c-5", root_ / "bus/i2c/devices/5-0050");
  }
  void TearDown() override { fs::remove_all(root_); }
  static void write(const fs::path& file, const std::string& content) {
    std::ofstream(file, std::ios::binary) << content;
  }

  fs::path root_ = fs::temp_directory_path() / ("sorivane_drm_sysfs_test_" + std::to_string(::getpid()));
};

TEST_F(DrmSysfs, ConnectorsGiveTheirEdidAndTheirDdcOrAuxAdapter) {
  const auto connectors = read_drm_connectors(root_ / "class/drm");
  ASSERT_EQ(connectors.size(), 2u);
  EXPECT_EQ(connectors[0].name, "card0-DP-1");
  EXPECT_TRUE(connectors[0].edid.empty());
  EXPECT_EQ(connectors[0].bus, 6);
  EXPECT_EQ(connectors[1].name, "card0-HDMI-A-1");
  EXPECT_EQ(connectors[1].edid, (std::vector<std::uint8_t>{0x00, 0xFF, 0x01}));
  EXPECT_EQ(connectors[1].bus, 5);
  EXPECT_TRUE(read_drm_connectors(root_ / "class/nothing").empty());
}

TEST_F(DrmSysfs, OnlyAdaptersUnderADisplayControllerAreDisplayAdapters) {
  EXPECT_EQ(display_adapter_buses(root_ / "bus/i2c/devices"), (std::vector<int>{5, 6}));
  EXPECT_TRUE(display_adapter_buses(root_ / "bus/nothing").empty());
}

TEST(I2cBusNumber, ReadsOnlyAdapterNames) {
  EXPECT_EQ(i2c_bus_number("i2c-12"), 12);
  for (const auto name : {"i2c-", "i2c-1a", "5-0050", "i2c--1", "xi2c-1"})
    EXPECT_EQ(i2c_bus_number(name), std::nullopt);
  EXPECT_EQ(i2c_device_path(3), "/dev/i2c-3");
}

}  // namespace
}  // namespace sorivane
