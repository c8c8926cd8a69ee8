#include "platform/monitor/linux/display/drm_sysfs.hpp"

#include <gtest/gtest.h>

#include "sysfs_tree.hpp"

namespace sorivane {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A graphics card with an HDMI connector (its DDC adapter linked), a DisplayPort one with both a linked adapter
// and its AUX adapter inside it (as amdgpu has them), a disconnected one, an adapter of the card's own chips; an
// SMBus controller with an adapter of its own; and a virtual card on a platform device.
class DrmSysfs : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto gpu = tree_.pci_device("0000:03:00.0", "0x030000");
    const auto smbus = tree_.pci_device("0000:00:1f.4", "0x0c0500");
    const auto card = tree_.card(gpu, 0);
    const auto hdmi = tree_.connector(card, "HDMI-A-1", {0x00, 0xFF, 0x01});
    tree_.ddc(hdmi, tree_.adapter(gpu, 5, "AMDGPU DM i2c hw bus 1"));
    const auto dp = tree_.connector(card, "DP-1", {0x00, 0xFF, 0x02}, 77);
    tree_.ddc(dp, tree_.adapter(gpu, 4, "AMDGPU DM i2c hw bus 0"));
    tree_.adapter(dp, 8, "AMDGPU DM aux hw bus 0");
    const auto dp2 = tree_.connector(card, "DP-2", {});
    tree_.adapter(dp2, 9, "AMDGPU DM aux hw bus 2");
    tree_.adapter(gpu, 6, "AMDGPU SMU 0");
    tree_.adapter(smbus, 0, "SMBus I801 adapter at efa0");
    const auto evdi = tree_.card(tree_.platform_device("evdi.0"), 1);
    tree_.connector(evdi, "DVI-I-1", {0x00, 0xFF, 0x03});
    // i915's DisplayPort links the AUX adapter in its folder as its ddc (intel_dp.c).
    const auto intel = tree_.card(tree_.pci_device("0000:00:02.0", "0x030000"), 2);
    const auto intel_dp = tree_.connector(intel, "DP-1", {0x00, 0xFF, 0x04});
    tree_.ddc(intel_dp, tree_.adapter(intel_dp, 11, "AUX B/DDI B/PHY B"));
  }

  test::SysfsTree tree_;
};

TEST_F(DrmSysfs, ConnectorsGiveTheirEdidStateIdAdaptersAndCard) {
  const auto connectors = read_drm_connectors(tree_.drm_class());
  ASSERT_EQ(connectors.size(), 5u);
  const DrmConnector& dp = connectors[0];
  EXPECT_EQ((std::tuple{dp.name, dp.status, dp.connector_id}), (std::tuple{"card0-DP-1", "connected", 77u}));
  EXPECT_EQ(dp.adapters, (std::vector<int>{4, 8}));  // the ddc link before the AUX adapter
  EXPECT_TRUE(dp.card_is_display_controller);
  EXPECT_EQ(dp.card_device.filename(), "0000:03:00.0");

  const DrmConnector& dp2 = connectors[1];
  EXPECT_EQ((std::tuple{dp2.status, dp2.edid.empty(), dp2.adapters}),
            (std::tuple{"disconnected", true, std::vector{9}}));
  const DrmConnector& hdmi = connectors[2];
  EXPECT_EQ((std::tuple{hdmi.edid, hdmi.connector_id, hdmi.adapters}),
            (std::tuple{Bytes{0, 0xFF, 1}, std::nullopt, std::vector{5}}));

  const DrmConnector& evdi = connectors[3];
  EXPECT_EQ(evdi.name, "card1-DVI-I-1");
  EXPECT_TRUE(evdi.adapters.empty());
  EXPECT_FALSE(evdi.card_is_display_controller);
  EXPECT_FALSE(evdi.card_device.empty());
  EXPECT_EQ(connectors[4].adapters, (std::vector<int>{11}));

  EXPECT_TRUE(read_drm_connectors(tree_.drm_class() / "nothing").empty());
}

TEST_F(DrmSysfs, DisplayAdaptersAreThoseUnderADisplayControllerButForTheCardsOwnChips) {
  std::vector<int> buses;
  for (const DisplayAdapter& adapter : read_display_adapters(tree_.i2c_devices())) {
    buses.push_back(adapter.bus);
  }
  EXPECT_EQ(buses, (std::vector<int>{4, 5, 8, 9, 11}));
  EXPECT_TRUE(read_display_adapters(tree_.i2c_devices() / "nothing").empty());
}

TEST(NeverOpenedAdapters, AreToldByTheNamesTheKernelGivesThem) {
  for (const auto name : {"AMDGPU SMU 0", "AMDGPU SMU 1", "SMBus PIIX4 adapter port 0 at 0b00",
                          "SMBus I801 adapter at efa0", "NVIDIA GPU I2C adapter", "i915 gmbus panel"})
    EXPECT_TRUE(is_never_opened(name)) << name;
  for (const auto name :
       {"AMDGPU DM i2c hw bus 0", "AMDGPU DM aux hw bus 1", "i915 gmbus dpb", "i915 gmbus vga", "AUX B/DDI B/PHY B",
        "NVIDIA i2c adapter 1 at 1:00.0", "nvkm-0000:01:00.0-bus-0001", "DPDDC-B"})
    EXPECT_FALSE(is_never_opened(name)) << name;
}

TEST(I2cBusNumber, ReadsOnlyAdapterNames) {
  EXPECT_EQ(i2c_bus_number("i2c-12"), 12);
  for (const auto name : {"i2c-", "i2c-1a", "5-0050", "i2c--1", "xi2c-1"})
    EXPECT_EQ(i2c_bus_number(name), std::nullopt);
  EXPECT_EQ(i2c_device_path(3), "/dev/i2c-3");
}

}  // namespace
}  // namespace sorivane
