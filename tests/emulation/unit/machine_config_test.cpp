#include "responder/machine_config.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <set>
#include <string>

namespace sorivane::emulation {
namespace {

std::string edid_hex() { return "00ffffffffffff00" + std::string(240, '0'); }

TEST(MachineConfig, ReadsEveryBusWithItsMonitor) {
  const std::string text = R"j({"log": "/t/traffic.log", "state": "/t/state.json", "buses": {
      "5": {"edid": ")j" + edid_hex() +
                           R"j(", "ddc": {"vcp": {"10": [60, 100], "d6": [1, 5]},
            "capabilities": "(vcp(10))", "null_replies": 2, "bad_checksums": 1, "reply_ms": 40, "answers": false,
            "unanswered_vcp": ["60", "d6"], "unsupported_first": {"10": 2}, "unanswered_first": {"60": 1, "d6": 3}}},
      "6": {"access": "denied"}, "7": {"access": "absent"}, "0": {"kind": "smbus"}}})j";
  const auto config = parse_machine_config(text);
  ASSERT_TRUE(config.has_value()) << config.error();
  EXPECT_EQ(config->log_path, "/t/traffic.log");
  EXPECT_EQ(config->state_path, "/t/state.json");
  ASSERT_EQ(config->buses.size(), 4u);
  const BusConfig& monitor = config->buses.at(5);
  ASSERT_TRUE(monitor.edid && monitor.ddc);
  EXPECT_EQ(monitor.edid->size(), 128u);
  EXPECT_EQ((*monitor.edid)[1], 0xFF);
  EXPECT_EQ(monitor.ddc->vcp.at(0x10).current, 60);
  EXPECT_EQ(monitor.ddc->vcp.at(0x10).maximum, 100);
  EXPECT_EQ(monitor.ddc->vcp.at(0xD6).maximum, 5);
  EXPECT_EQ(monitor.ddc->capabilities, "(vcp(10))");
  EXPECT_EQ(monitor.ddc->null_replies, 2);
  EXPECT_EQ(monitor.ddc->bad_checksums, 1);
  EXPECT_EQ(monitor.ddc->reply_ms, 40);
  EXPECT_FALSE(monitor.ddc->answers);
  EXPECT_EQ(monitor.ddc->unanswered_vcp, (std::set<std::uint8_t>{0x60, 0xD6}));
  EXPECT_EQ(monitor.ddc->unsupported_first, (std::map<std::uint8_t, int>{{0x10, 2}}));
  EXPECT_EQ(monitor.ddc->unanswered_first, (std::map<std::uint8_t, int>{{0x60, 1}, {0xD6, 3}}));
  EXPECT_EQ(config->buses.at(6).access, Access::denied);
  EXPECT_FALSE(config->buses.at(6).edid || config->buses.at(6).ddc);
  EXPECT_EQ(config->buses.at(7).access, Access::absent);
  EXPECT_EQ(config->buses.at(0).kind, BusKind::smbus);
}

TEST(MachineConfig, ReadsTheKindsOfAdaptersTheirTimeoutsAndFailures) {
  const std::string text = R"j({"log": "l", "state": "s", "buses": {
      "1": {"kind": "panel", "edid": ")j" +
                           edid_hex() + R"j("},
      "3": {"kind": "board", "edid": ")j" +
                           edid_hex() + R"j("}, "4": {"nack_ms": 30, "bound": [55, 58]},
      "5": {"edid": ")j" + edid_hex() +
                           R"j(", "ddc": {"endless_capabilities": 32}},
      "7": {"fails_with": "EIO"}, "8": {"fails_with": "EREMOTEIO", "failing_transfers": 3}}})j";
  const auto config = parse_machine_config(text);
  ASSERT_TRUE(config.has_value()) << config.error();
  const auto& buses = config->buses;
  EXPECT_EQ(buses.at(1).kind, BusKind::panel);
  EXPECT_EQ(buses.at(3).kind, BusKind::board);
  EXPECT_TRUE(buses.at(3).edid.has_value());
  EXPECT_EQ(buses.at(4).nack_ms, 30);
  EXPECT_EQ(buses.at(5).nack_ms, 0);
  EXPECT_EQ(buses.at(4).bound, (std::set<std::uint16_t>{0x37, 0x3A}));
  EXPECT_TRUE(buses.at(5).bound.empty());
  EXPECT_EQ(buses.at(5).ddc->endless_capabilities, 32);
  EXPECT_EQ((std::pair{buses.at(7).fails_with, buses.at(5).fails_with}), (std::pair{EIO, 0}));
  EXPECT_EQ(buses.at(7).failing_transfers, std::nullopt);  // every transfer fails
  EXPECT_EQ((std::pair{buses.at(8).fails_with, buses.at(8).failing_transfers}),
            (std::pair{EREMOTEIO, std::optional(3)}));
}

TEST(MachineConfig, ANewMonitorAnswersAtOnceAndEveryTime) {
  const auto config = parse_machine_config(R"({"log": "l", "state": "s", "buses": {"5": {"ddc": {}}}})");
  ASSERT_TRUE(config.has_value()) << config.error();
  const DdcConfig& ddc = *config->buses.at(5).ddc;
  EXPECT_TRUE(ddc.vcp.empty());
  EXPECT_EQ(ddc.null_replies + ddc.bad_checksums + ddc.reply_ms + ddc.endless_capabilities, 0);
  EXPECT_TRUE(ddc.answers);
}

TEST(MachineConfig, NamesThePlaceOfWhatIsWrong) {
  const auto bus = [](const std::string& body) {
    return R"({"log": "l", "state": "s", "buses": {"5": )" + body + "}}";
  };
  const struct {
    std::string text;
    const char* place;
  } cases[] = {
      {"{", "no valid JSON"},
      {R"({"state": "s", "buses": {}})", "config.log"},
      {R"({"log": "l", "state": "s", "buses": {}, "extra": 1})", "unknown key \"extra\""},
      {R"({"log": "l", "state": "s", "buses": {"x5": {}}})", "config.buses.x5"},
      {bus(R"({"acces": "ok"})"), "config.buses.5: unknown key \"acces\""},
      {bus(R"({"access": "closed"})"), "config.buses.5.access"},
      {bus(R"({"kind": "smbus", "ddc": {}})"), "kind \"smbus\" takes no \"ddc\""},
      {bus(R"({"kind": "smbus", "edid": ")" + edid_hex() + "\"}"), "kind \"smbus\" takes no \"edid\""},
      {bus(R"({"kind": "board", "ddc": {}})"), "kind \"board\" takes no \"ddc\""},
      {bus(R"({"kind": "panel", "ddc": {}})"), "kind \"panel\" takes no \"ddc\""},
      {bus(R"({"kind": "gpu"})"), "config.buses.5.kind: unknown value"},
      {bus(R"({"nack_ms": -1})"), "config.buses.5.nack_ms"},
      {bus(R"({"bound": 55})"), "config.buses.5.bound: must be a list of addresses"},
      {bus(R"({"bound": [128]})"), "config.buses.5.bound: must be a whole number from 0 to 127"},
      {bus(R"({"nack_ms": 60001})"), "config.buses.5.nack_ms"},
      {bus(R"({"fails_with": "ENXIO"})"), "config.buses.5.fails_with: unknown value"},
      {bus(R"({"failing_transfers": 2})"), "config.buses.5.failing_transfers: counts failures, but no fails_with"},
      {bus(R"({"fails_with": "EIO", "failing_transfers": 0})"), "failing_transfers: must be a whole number from 1"},
      {bus(R"({"ddc": {"endless_capabilities": 0}})"), "endless_capabilities: must be a whole number from 1 to 32"},
      {bus(R"({"ddc": {"endless_capabilities": 33}})"), "config.buses.5.ddc.endless_capabilities"},
      {bus(R"({"edid": "00ff"})"), "config.buses.5.edid: must hold 128 or 256"},
      {bus(R"({"edid": "0g"})"), "config.buses.5.edid"},
      {bus(R"({"ddc": {"vcp": {"10": [101, 100]}}})"), "config.buses.5.ddc.vcp.10"},
      {bus(R"({"ddc": {"vcp": {"100": [1, 2]}}})"), "config.buses.5.ddc.vcp"},
      {bus(R"({"ddc": {"vcp": {"10": [1]}}})"), "[current, maximum]"},
      {bus(R"({"ddc": {"null_replies": -1}})"), "config.buses.5.ddc.null_replies"},
      {bus(R"({"ddc": {"answers": 1}})"), "config.buses.5.ddc.answers"},
      {bus(R"({"ddc": {"unanswered_vcp": "60"}})"), "config.buses.5.ddc.unanswered_vcp: must be a list"},
      {bus(R"({"ddc": {"unanswered_vcp": ["160"]}})"), "config.buses.5.ddc.unanswered_vcp"},
      {bus(R"({"ddc": {"retries": 1}})"), "unknown key \"retries\""},
      {bus(R"({"ddc": {"vcp": {"10": [1, 2]}, "unsupported_first": {"60": 1}}})"),
       "config.buses.5.ddc.unsupported_first.60: a code not in vcp"},
      {bus(R"({"ddc": {"unanswered_first": {"60": 0}}})"), "ddc.unanswered_first.60: must be a whole number from 1"},
      {bus(R"({"ddc": {"unanswered_first": ["60"]}})"), "ddc.unanswered_first: must be an object"},
      {bus(R"({"ddc": {"unanswered_first": {"g0": 1}}})"), "ddc.unanswered_first: \"g0\" is no hex number"},
  };
  for (const auto& [text, place] : cases) {
    const auto config = parse_machine_config(text);
    ASSERT_FALSE(config.has_value()) << text;
    EXPECT_NE(config.error().find(place), std::string::npos) << config.error();
  }
}

}  // namespace
}  // namespace sorivane::emulation
