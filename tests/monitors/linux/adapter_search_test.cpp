#include "platform/monitor/linux/adapter_search.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>

#include "display/edid_fixture.hpp"

namespace sorivane {
namespace {

using Bytes = std::vector<std::uint8_t>;

const Bytes kMonitor = test::edid_with({.serial = 1});

RandrScreen one_output(std::uint32_t config_timestamp) {
  return {.outputs = {{.id = 1, .name = "DP-0", .crtc = 10, .edid = kMonitor, .connector_id = {}, .provider = {}}},
          .crtcs = {{.id = 10, .x = 0, .y = 0, .width = 1920, .height = 1080, .mode = 1}},
          .modes = {},
          .primary_output = 1,
          .config_timestamp = config_timestamp};
}

// The display adapters of a card without DRM connectors, and what each answers at 0x50, with every read counted.
class AdapterSearchTest : public ::testing::Test {
 protected:
  std::map<int, EdidReading> answers{
      {2, {.open_error = 0, .edid = kMonitor}},
      {3, {.open_error = 0, .edid = std::unexpected(ENXIO)}},
      {4, {.open_error = EACCES, .edid = std::unexpected(EACCES)}},
  };
  std::vector<int> read;
  int listed = 0;
  AdapterSearch search{[this] {
                         ++listed;
                         std::vector<DisplayAdapter> adapters;
                         for (const auto& [bus, answer] : answers) adapters.push_back({bus, "adapter", "/gpu"});
                         return adapters;
                       },
                       [this](int bus) {
                         read.push_back(bus);
                         return answers.at(bus);
                       }};

  // One detection: the monitor's bus, and why it has none.
  std::pair<std::optional<int>, std::optional<AdapterFailure>> detect(std::uint32_t config_timestamp) {
    const RandrScreen screen = one_output(config_timestamp);
    DesktopLayout layout = build_desktop_layout(screen, {});
    SearchRound round;
    search.find_buses(layout, std::vector<std::size_t>{0}, {}, search_configuration(screen, {}), round);
    return {layout.targets.at(0).bus, layout.targets.at(0).failure};
  }
};

TEST_F(AdapterSearchTest, WhatTheAdaptersAnsweredIsKeptUntilTheConfigurationChanges) {
  EXPECT_EQ(detect(1).first, 2);
  EXPECT_EQ(read, (std::vector<int>{2, 3, 4}));

  // The same configuration: the monitor found is not looked for again, so no adapter is read.
  read.clear();
  EXPECT_EQ(detect(1).first, 2);
  EXPECT_TRUE(read.empty());
  EXPECT_EQ(listed, 1);

  // A changed configuration starts the search again.
  read.clear();
  EXPECT_EQ(detect(2).first, 2);
  EXPECT_EQ(read, (std::vector<int>{2, 3, 4}));
  EXPECT_EQ(listed, 2);
}

TEST_F(AdapterSearchTest, AMonitorNotFoundIsToldTheFirstAdapterThatCouldNotBeOpenedOrWasHeld) {
  answers[2].edid = std::unexpected(EWOULDBLOCK);  // another program holds its lock
  EXPECT_EQ(detect(1), (std::pair{std::optional<int>(), std::optional(AdapterFailure{EWOULDBLOCK, 2, false})}));
  answers[2].edid = std::unexpected(EIO);  // read again at the next detection, and no reason of its own
  EXPECT_EQ(detect(1), (std::pair{std::optional<int>(), std::optional(AdapterFailure{EACCES, 4, false})}));
}

TEST_F(AdapterSearchTest, AnAdapterThatMayAnswerLaterIsAskedAgain) {
  answers[2].edid = std::unexpected(EWOULDBLOCK);  // another program holds its lock
  answers.erase(4);
  EXPECT_EQ(detect(1).first, std::nullopt);
  answers[2].edid = kMonitor;
  read.clear();
  EXPECT_EQ(detect(1).first, 2);
  EXPECT_EQ(read, (std::vector<int>{2}));  // the empty port's answer was kept
}

TEST_F(AdapterSearchTest, AReadThatFailedForAPassingReasonIsMadeOnceMoreAtTheNextDetection) {
  answers.erase(4);
  const Bytes broken(kMonitor.begin(), kMonitor.end() - 1);
  Bytes bad_checksum = kMonitor;
  ++bad_checksum.back();
  for (const auto& failed : std::vector<EdidReading>{{.open_error = 0, .edid = std::unexpected(EIO)},
                                                     {.open_error = 0, .edid = std::unexpected(ETIMEDOUT)},
                                                     {.open_error = 0, .edid = broken},
                                                     {.open_error = 0, .edid = bad_checksum}}) {
    answers[2] = failed;
    read.clear();
    const std::uint32_t configuration = static_cast<std::uint32_t>(listed) + 10;
    EXPECT_EQ(detect(configuration).first, std::nullopt);
    EXPECT_EQ(read, (std::vector<int>{2, 3}));

    // Read again at the next detection; a second failure in a row is kept, as the empty port's first one is.
    EXPECT_EQ(detect(configuration).first, std::nullopt);
    EXPECT_EQ(detect(configuration).first, std::nullopt);
    EXPECT_EQ(read, (std::vector<int>{2, 3, 2}));

    // The monitor that answers its second read is found.
    answers[2].edid = std::unexpected(EIO);
    read.clear();
    EXPECT_EQ(detect(configuration + 1).first, std::nullopt);
    answers[2].edid = kMonitor;
    EXPECT_EQ(detect(configuration + 1).first, 2);
    EXPECT_EQ(detect(configuration + 1).first, 2);
    EXPECT_EQ(read, (std::vector<int>{2, 3, 2}));
  }
}

TEST(AdapterSearch, OutputsWithoutAConnectorsBusSearchOnlyTheDisplayAdaptersOfCardsWithoutConnectors) {
  const Bytes right = test::edid_with({.serial = 2});
  std::vector<DrmConnector> connectors(1);
  connectors[0].name = "card0-DP-1", connectors[0].edid = kMonitor, connectors[0].adapters = {6};
  connectors[0].card_device = "/sys/devices/pci0000:00/0000:00:02.0";
  RandrScreen screen = one_output(1);
  screen.outputs[0].edid = right;
  screen.outputs[0].edid.resize(256, 0x11);  // a longer EDID is compared on its base block
  DesktopLayout layout = build_desktop_layout(screen, connectors);
  ASSERT_EQ(layout.targets[0].search, std::filesystem::path());  // no connector shows it: the cards that show none
  std::vector<int> asked;
  AdapterSearch search{[] {
                         return std::vector<DisplayAdapter>{
                             {2, "NVIDIA i2c adapter 2 at 1:00.0", "/sys/devices/pci0000:00/0000:01:00.0"},
                             {3, "NVIDIA i2c adapter 3 at 1:00.0", "/sys/devices/pci0000:00/0000:01:00.0"},
                             {4, "NVIDIA i2c adapter 4 at 1:00.0", "/sys/devices/pci0000:00/0000:01:00.0"},
                             {5, "i915 gmbus dpb", "/sys/devices/pci0000:00/0000:00:02.0"},
                             {6, "AUX A/DDI A/PHY A", "/sys/devices/pci0000:00/0000:00:02.0"}};
                       },
                       [&](int bus) {
                         asked.push_back(bus);
                         if (bus == 3) return EdidReading{.open_error = 0, .edid = right};
                         return EdidReading{.open_error = 0, .edid = std::unexpected(ENXIO)};
                       }};
  SearchRound round;
  search.find_buses(layout, std::vector<std::size_t>{0}, connectors, search_configuration(screen, connectors), round);
  EXPECT_EQ(asked, (std::vector<int>{2, 3, 4}));  // never the card that shows connectors
  EXPECT_EQ(layout.targets[0].bus, 3);
  EXPECT_FALSE(layout.targets[0].twin);
}

}  // namespace
}  // namespace sorivane
