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

}  // namespace
}  // namespace sorivane
