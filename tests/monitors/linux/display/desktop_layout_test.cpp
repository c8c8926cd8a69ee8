/*
 * Checks how a RandR screen and the kernel's DRM connectors are merged into one desktop layout.
 * Active CRTCs become desktop monitors, and the outputs they drive become targets, which take
 * their name and path from the EDID and their DDC bus from a matching connector. Targets with an
 * EDID but no bus carry a search key instead, which searched_buses turns into candidate bus
 * numbers. Most layout tests share one screen fixture, so its order of outputs and its ids decide
 * the expected device names and indexes.
 */
#include "platform/monitor/linux/display/desktop_layout.hpp"

#include <gtest/gtest.h>

#include "edid_fixture.hpp"
#include "platform/monitor/linux/display/connector_kinds.hpp"
#include "platform/monitor/linux/display/output_pairing.hpp"

namespace sorivane {
namespace {

using test::edid_with;
using Bytes = std::vector<std::uint8_t>;

// The blocks differ only in serial number and checksum, so monitors of the same model can still be
// told apart by their EDID.
const Bytes kLeft = edid_with({.serial = 1});
const Bytes kRight = edid_with({.serial = 2});
const Bytes kTwin = edid_with({.serial = 0});

// eDP must not be taken for DP although it contains those letters: the first is an internal panel
// (11), the second is not (10). Names that match no known kind fall back to
// kOutputTechnologyOther.
TEST(ConnectorKinds, KernelAndDriverNamesGiveTheirOutputTechnology) {
  const struct {
    std::string_view name;
    std::uint32_t technology;
  } names[] = {{"DP-1", 10},
               {"DisplayPort-0", 10},
               {"eDP-1", 11},
               {"HDMI-A-1", 5},
               {"HDMI-1", 5},
               {"DVI-D-1", 4},
               {"DVI-I-2", 4},
               {"VGA-1", 0},
               {"LVDS-1", 6},
               {"DSI-1", 0x80000000},
               {"Virtual-1", 17},
               {"Composite-1", kOutputTechnologyOther},
               {"DUMMY0", kOutputTechnologyOther},
               {"screen", kOutputTechnologyOther}};
  for (const auto& [name, technology] : names) EXPECT_EQ(output_technology_of(name), technology) << name;
  for (const auto name : {"eDP-1", "eDP1", "eDP", "LVDS-1", "LVDS1", "DSI-1"})
    EXPECT_TRUE(is_internal_panel(output_technology_of(name))) << name;
  for (const auto name : {"DP-1", "HDMI-A-1", "DisplayPort-0", "Virtual-1", "screen"})
    EXPECT_FALSE(is_internal_panel(output_technology_of(name))) << name;
  EXPECT_EQ(without_card("card1-HDMI-A-2"), "HDMI-A-2");
}

// Output 80 has no CRTC and output 84 sits on a CRTC without mode or size, so neither may appear
// in the layout. Outputs 82 and 83 share CRTC 61, which makes them mirrors of each other.
RandrScreen two_monitors_and_a_mirror() {
  RandrScreen screen;
  // Both modes come out at 60 Hz. 148500000 / (2200 * 1125) is 60; the interlaced one gives 30
  // frames, doubled because each frame is two fields.
  screen.modes = {{.id = 70, .dot_clock = 148500000, .htotal = 2200, .vtotal = 1125, .flags = 0},
                  {.id = 71, .dot_clock = 74250000, .htotal = 2200, .vtotal = 1125, .flags = kRandrInterlace}};
  screen.crtcs = {{.id = 60, .x = 1920, .y = 0, .width = 1080, .height = 1920, .mode = 70},
                  {.id = 61, .x = 0, .y = 0, .width = 1920, .height = 1080, .mode = 71},
                  {.id = 62, .x = 0, .y = 0, .width = 0, .height = 0, .mode = 0}};
  screen.outputs = {{.id = 80, .name = "VGA-1", .crtc = 0, .edid = {}, .connector_id = {}, .provider = {}},
                    {.id = 81, .name = "DP-1", .crtc = 60, .edid = kLeft, .connector_id = {}, .provider = {}},
                    {.id = 82, .name = "HDMI-1", .crtc = 61, .edid = kRight, .connector_id = {}, .provider = {}},
                    {.id = 83, .name = "DVI-D-1", .crtc = 61, .edid = {}, .connector_id = {}, .provider = {}},
                    {.id = 84, .name = "DP-2", .crtc = 62, .edid = kTwin, .connector_id = {}, .provider = {}}};
  screen.primary_output = 82;
  return screen;
}

TEST(DesktopLayout, OneDesktopMonitorPerActiveCrtcNamedByItsFirstOutputsPlace) {
  std::vector<DrmConnector> connectors(2);
  connectors[0].name = "card0-DP-1", connectors[0].edid = kLeft, connectors[0].adapters = {6};
  // The kernel says HDMI-A-1 where the screen says HDMI-1, while the EDID is the same on both
  // sides. The adapters stay empty, so this target ends up without a bus.
  connectors[1].name = "card0-HDMI-A-1", connectors[1].edid = kRight;
  const DesktopLayout layout = build_desktop_layout(two_monitors_and_a_mirror(), connectors);
  ASSERT_EQ(layout.monitors.size(), 2u);
  const LayoutMonitor& rotated = layout.monitors[0];
  // The number is the output's place in the screen's list counted from one, inactive outputs
  // included: DP-1 is second, after the unused VGA-1.
  EXPECT_EQ(rotated.device, "\\\\.\\DISPLAY2");
  EXPECT_EQ((std::tuple{rotated.left, rotated.top, rotated.width, rotated.height}),
            (std::tuple{1920, 0, 1080u, 1920u}));
  EXPECT_FALSE(rotated.primary);
  EXPECT_EQ((std::pair{rotated.refresh_numerator, rotated.refresh_denominator}), (std::pair{60u, 1u}));
  const LayoutMonitor& mirror = layout.monitors[1];
  EXPECT_EQ(mirror.device, "\\\\.\\DISPLAY3");
  EXPECT_TRUE(mirror.primary);
  EXPECT_EQ(mirror.targets.size(), 2u);
  EXPECT_EQ((std::pair{mirror.refresh_numerator, mirror.refresh_denominator}), (std::pair{60u, 1u}));

  // One target for DP-1 and two for the mirrored pair, in the order of the outputs.
  ASSERT_EQ(layout.targets.size(), 3u);
  EXPECT_EQ(layout.targets[0].friendly_name, "U2720Q");
  EXPECT_EQ(layout.targets[0].bus, 6);
  EXPECT_EQ(layout.targets[0].output_technology, 10u);
  EXPECT_NE(layout.targets[0].device_path, layout.targets[1].device_path);
  EXPECT_EQ(layout.targets[1].bus, std::nullopt);  // its connector has no DDC adapter
  EXPECT_EQ(layout.targets[1].output_technology, 5u);
  EXPECT_EQ(layout.targets[2].device_path, "");  // no EDID
  EXPECT_EQ(layout.targets[2].output_technology, 4u);
}

TEST(DesktopLayout, RefreshRates) {
  // Zero totals must give 0/0 rather than a division by zero.
  EXPECT_EQ(refresh_of({.id = 1, .dot_clock = 0, .htotal = 0, .vtotal = 0, .flags = 0}), (std::pair{0u, 0u}));
  EXPECT_EQ(refresh_of({.id = 1, .dot_clock = 148352000, .htotal = 2200, .vtotal = 1125, .flags = 0}),
            (std::pair{148352u, 2475u}));  // 59.94 Hz
  // Double scan draws each line twice, which halves the rate: 25000000 / (800 * 525 * 2) reduces
  // to 625/21, about 29.76 Hz.
  EXPECT_EQ(refresh_of({.id = 1, .dot_clock = 25000000, .htotal = 800, .vtotal = 525, .flags = kRandrDoubleScan}),
            (std::pair{625u, 21u}));
  // A server without a primary output: the first desktop monitor is the primary one.
  RandrScreen screen = two_monitors_and_a_mirror();
  screen.primary_output = 0;
  EXPECT_TRUE(build_desktop_layout(screen, {}).monitors[0].primary);
}

TEST(DesktopLayout, OutputsWithoutAConnectorsBusSearchTheDisplayAdaptersOfCardsWithoutConnectors) {
  std::vector<DrmConnector> connectors(1);
  connectors[0].name = "card0-DP-1", connectors[0].edid = kLeft, connectors[0].adapters = {6};
  connectors[0].card_device = "/sys/devices/pci0000:00/0000:00:02.0";
  DesktopLayout layout = build_desktop_layout(two_monitors_and_a_mirror(), connectors);
  ASSERT_TRUE(layout.targets[1].search);
  EXPECT_EQ(*layout.targets[1].search, "");  // no connector shows it: the cards that show none
  EXPECT_FALSE(layout.targets[2].search);    // no EDID
  const std::vector<DisplayAdapter> adapters{
      {2, "NVIDIA i2c adapter 2 at 1:00.0", "/sys/devices/pci0000:00/0000:01:00.0"},
      {5, "i915 gmbus dpb", "/sys/devices/pci0000:00/0000:00:02.0"},
      {6, "AUX A/DDI A/PHY A", "/sys/devices/pci0000:00/0000:00:02.0"}};
  // Buses 5 and 6 belong to the card that the connector names, so an empty key leaves only bus 2.
  EXPECT_EQ(searched_buses("", connectors, adapters), std::vector<int>{2});
  // The card's own adapters, but never a connector's.
  EXPECT_EQ(searched_buses("/sys/devices/pci0000:00/0000:00:02.0", connectors, adapters), std::vector<int>{5});
}

}  // namespace
}  // namespace sorivane
