#include "platform/monitor/linux/display/desktop_layout.hpp"

#include <gtest/gtest.h>

#include "edid_fixture.hpp"
#include "platform/monitor/linux/display/connector_kinds.hpp"
#include "platform/monitor/linux/display/output_pairing.hpp"

namespace sorivane {
namespace {

using test::edid_with;
using Bytes = std::vector<std::uint8_t>;

const Bytes kLeft = edid_with({.serial = 1});
const Bytes kRight = edid_with({.serial = 2});
const Bytes kTwin = edid_with({.serial = 0});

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
  EXPECT_EQ(without_card("card1-HDMI-A-2"), "HDMI-A-2");
}

TEST(OutputPairing, AnEdidShownOnceAnywherePairsAndTwinsPairOnlyByConnectorName) {
  const std::vector<EdidHolder> outputs{{"DP-1", kLeft},  {"HDMI-1", kTwin}, {"HDMI-2", kTwin},
                                        {"DVI-0", kTwin}, {"VGA-1", {}},     {"DP-2", kRight}};
  const std::vector<EdidHolder> connectors{{"card0-DP-3", kLeft},     {"card0-HDMI-A-1", kTwin},
                                           {"card0-HDMI-A-2", kTwin}, {"card0-DVI-D-1", kTwin},
                                           {"card0-DP-4", kRight},    {"card0-DP-5", kRight}};
  const auto partners = pair_by_edid(outputs, connectors);
  EXPECT_EQ(partners[0], 0u);  // shown once: the names need not match
  EXPECT_EQ(partners[1], 1u);  // "HDMI-1" is the kernel's "HDMI-A-1"
  EXPECT_EQ(partners[2], 2u);
  EXPECT_EQ(partners[3], std::nullopt);  // a twin whose name tells nothing
  EXPECT_EQ(partners[4], std::nullopt);  // no EDID
  EXPECT_EQ(partners[5], std::nullopt);  // one output, two connectors with its EDID and neither its name
}

RandrScreen two_monitors_and_a_mirror() {
  RandrScreen screen;
  screen.modes = {{.id = 70, .dot_clock = 148500000, .htotal = 2200, .vtotal = 1125, .flags = 0},
                  {.id = 71, .dot_clock = 74250000, .htotal = 2200, .vtotal = 1125, .flags = kRandrInterlace}};
  screen.crtcs = {{.id = 60, .x = 1920, .y = 0, .width = 1080, .height = 1920, .mode = 70},
                  {.id = 61, .x = 0, .y = 0, .width = 1920, .height = 1080, .mode = 71},
                  {.id = 62, .x = 0, .y = 0, .width = 0, .height = 0, .mode = 0}};
  screen.outputs = {{.id = 80, .name = "VGA-1", .crtc = 0, .edid = {}},
                    {.id = 81, .name = "DP-1", .crtc = 60, .edid = kLeft},
                    {.id = 82, .name = "HDMI-1", .crtc = 61, .edid = kRight},
                    {.id = 83, .name = "DVI-D-1", .crtc = 61, .edid = {}},
                    {.id = 84, .name = "DP-2", .crtc = 62, .edid = kTwin}};
  screen.primary_output = 82;
  return screen;
}

TEST(DesktopLayout, OneDesktopMonitorPerActiveCrtcNamedByItsFirstOutputsPlace) {
  const std::vector<DrmConnector> connectors{{.name = "card0-DP-1", .edid = kLeft, .bus = 6},
                                             {.name = "card0-HDMI-A-1", .edid = kRight, .bus = std::nullopt}};
  const DesktopLayout layout = build_desktop_layout(two_monitors_and_a_mirror(), connectors);
  ASSERT_EQ(layout.monitors.size(), 2u);
  const LayoutMonitor& rotated = layout.monitors[0];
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

  ASSERT_EQ(layout.targets.size(), 3u);
  EXPECT_EQ(layout.targets[0].friendly_name, "U2720Q");
  EXPECT_EQ(layout.targets[0].bus, 6);
  EXPECT_TRUE(layout.targets[0].bus_from_connector);
  EXPECT_EQ(layout.targets[0].output_technology, 10u);
  EXPECT_NE(layout.targets[0].device_path, layout.targets[1].device_path);
  EXPECT_EQ(layout.targets[1].bus, std::nullopt);  // its connector has no DDC adapter
  EXPECT_EQ(layout.targets[1].output_technology, 5u);
  EXPECT_EQ(layout.targets[2].device_path, "");  // no EDID
  EXPECT_EQ(layout.targets[2].output_technology, 4u);
}

TEST(DesktopLayout, RefreshRates) {
  EXPECT_EQ(refresh_of({.id = 1, .dot_clock = 0, .htotal = 0, .vtotal = 0, .flags = 0}), (std::pair{0u, 0u}));
  EXPECT_EQ(refresh_of({.id = 1, .dot_clock = 148352000, .htotal = 2200, .vtotal = 1125, .flags = 0}),
            (std::pair{148352u, 2475u}));  // 59.94 Hz
  EXPECT_EQ(refresh_of({.id = 1, .dot_clock = 25000000, .htotal = 800, .vtotal = 525, .flags = kRandrDoubleScan}),
            (std::pair{625u, 21u}));
  // A server without a primary output: the first desktop monitor is the primary one.
  RandrScreen screen = two_monitors_and_a_mirror();
  screen.primary_output = 0;
  EXPECT_TRUE(build_desktop_layout(screen, {}).monitors[0].primary);
}

TEST(DesktopLayout, OutputsWithoutAConnectorsBusAreLookedForAmongTheDisplayAdaptersNotYetKnown) {
  const std::vector<DrmConnector> connectors{{.name = "card0-DP-1", .edid = kLeft, .bus = 6}};
  DesktopLayout layout = build_desktop_layout(two_monitors_and_a_mirror(), connectors);
  std::vector<int> asked;
  // Adapter 3 shows the right monitor; a longer EDID is compared on its base block.
  const auto read_edid = [&](int bus) -> std::optional<Bytes> {
    asked.push_back(bus);
    if (bus == 3) return Bytes(kRight.begin(), kRight.end());
    if (bus == 4) return std::nullopt;
    return Bytes(128, 0xFF);
  };
  layout.targets[1].edid.resize(256, 0x11);
  find_buses_by_edid(layout, connectors, std::vector<int>{2, 3, 4, 6}, read_edid);
  EXPECT_EQ(asked, (std::vector<int>{2, 3, 4}));  // never 6, which a connector names
  EXPECT_EQ(layout.targets[1].bus, 3);
  EXPECT_EQ(layout.targets[2].bus, std::nullopt);

  // Nothing to look for: no adapter is read.
  asked.clear();
  find_buses_by_edid(layout, connectors, std::vector<int>{2}, read_edid);
  EXPECT_TRUE(asked.empty());
}

}  // namespace
}  // namespace sorivane
