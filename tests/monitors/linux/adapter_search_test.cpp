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

  // One detection: the monitor's bus, and the adapter that could not be opened.
  std::pair<std::optional<int>, std::optional<UnopenedAdapter>> detect(std::uint32_t config_timestamp) {
    const RandrScreen screen = one_output(config_timestamp);
    DesktopLayout layout = build_desktop_layout(screen, {});
    auto unopened = search.find_buses(layout, {}, search_configuration(screen, {}));
    return {layout.targets.at(0).bus, unopened};
  }
};

TEST_F(AdapterSearchTest, WhatTheAdaptersAnsweredIsKeptUntilTheConfigurationChanges) {
  const auto [bus, unopened] = detect(1);
  EXPECT_EQ(bus, 2);
  ASSERT_TRUE(unopened);
  EXPECT_EQ((std::pair{unopened->code, unopened->path}), (std::pair{EACCES, std::string("/dev/i2c-4")}));
  EXPECT_EQ(read, (std::vector<int>{2, 3, 4}));

  // The same configuration: only the adapter that could not be opened is tried again, and no bus is read.
  read.clear();
  EXPECT_EQ(detect(1).first, 2);
  EXPECT_EQ(read, (std::vector<int>{4}));
  EXPECT_EQ(listed, 1);

  // A changed configuration starts the search again.
  read.clear();
  EXPECT_EQ(detect(2).first, 2);
  EXPECT_EQ(read, (std::vector<int>{2, 3, 4}));
  EXPECT_EQ(listed, 2);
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

}  // namespace
}  // namespace sorivane
