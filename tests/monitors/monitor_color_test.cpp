/*
 * Checks reading and writing a monitor's colour temperature against a simulated rig: each test
 * edits the rig, makes one call, then compares the result and the calls the rig recorded. A write
 * passes its guards in a fixed order, namely a known kelvin value, the identity, the input source
 * and the offered presets. Only then does it set the code, read it back until it matches, and look
 * at the input source again. Tests that loop over cases load a fresh rig each round, because edits
 * would otherwise pile up.
 */
#include "monitors/monitor_color.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "rig_fixtures.hpp"

namespace sorivane {
namespace {

using test::ddc_monitor;
using test::desktop;
using test::display_path;
using test::kStableKey1;

const std::string kId = "\\\\.\\DISPLAY1:0";

class MonitorColor : public test::SimTest {
 protected:
  void edit_monitor(const std::function<void(SimPhysicalMonitor&)>& change) {
    sim.edit([&](SimRig& rig) { change(rig.desktop_monitors.at(0).physical.at(0)); });
  }
  // The defaults match the single-monitor rig, input 15 and its stable key, so a test overrides
  // only the guard it is about.
  Status write(std::uint32_t kelvin, std::optional<std::uint32_t> expected_input = 15,
               const std::string& identity = kStableKey1) {
    return write_monitor_color(sim, kId, identity, expected_input, kelvin);
  }
  // Looks into the rig instead of asking the monitor, so it adds nothing to the DDC call count.
  std::optional<std::uint32_t> active_code() { return sim.rig().desktop_monitors[0].physical[0].color_temperature; }
};

TEST_F(MonitorColor, ReadGivesOfferedPresetsActivePresetAndInputSource) {
  EXPECT_EQ(read_monitor_color(sim, kId),
            Result<MonitorColorState>(MonitorColorState{kId, kStableKey1, {4000, 5000, 6500}, 6500, 15}));
  // One call each for the capabilities, the active preset and the input source.
  EXPECT_EQ(sim.ddc_call_count(), 3u);
}

TEST_F(MonitorColor, ReadMapsMaskBitsAndCodesToKelvin) {
  struct Case {
    std::uint32_t mask;
    std::optional<std::uint32_t> code;
    std::vector<std::uint32_t> options;
    std::optional<std::uint32_t> current;
  };
  // Bit n of the mask offers code n + 1, and codes 1 to 8 run from 4000 K to 11500 K. So
  // 0b10000001, bits 0 and 7, offers 4000 and 11500, and code 8 reads as 11500. Codes 0 and 9 name
  // no preset and leave the current value empty. The active preset is reported even when the mask
  // does not offer it, as in the second case.
  const std::vector<Case> cases{
      {0, 0u, {}, std::nullopt},
      {0xFFFFFF00u, 1u, {}, 4000},  // bits 8-31 mean nothing
      {0b10000001, 8u, {4000, 11500}, 11500},
      {0x1FF, 9u, {4000, 5000, 6500, 7500, 8200, 9300, 10000, 11500}, std::nullopt},
  };
  for (const auto& c : cases) {
    edit_monitor([&](SimPhysicalMonitor& m) {
      m.capabilities->supported_color_temperatures = c.mask;
      m.color_temperature = c.code;
      // An unreadable input source leaves its field empty and does not fail the read.
      m.input_source.reset();
    });
    EXPECT_EQ(read_monitor_color(sim, kId),
              Result<MonitorColorState>(MonitorColorState{kId, kStableKey1, c.options, c.current, std::nullopt}));
  }
}

TEST_F(MonitorColor, PairingRefusesWhatCannotBeMatchedSafely) {
  struct Case {
    std::string id;
    std::function<void(SimRig&)> change;
    std::string text;
  };
  const std::vector<Case> cases{
      {"\\\\.\\DISPLAY1:1", [](SimRig&) {}, "螢幕已移除或無法配對，未變更色溫"},
      {"\\\\.\\DISPLAY1", [](SimRig&) {}, "螢幕已移除或無法配對，未變更色溫"},
      {kId, [](SimRig& r) { r.desktop_monitors[0].physical.push_back(ddc_monitor()); },
       "同一桌面對應多個實體螢幕，無法安全配對色溫"},
      {kId,
       [](SimRig& r) {
         // A second target on source 0 gives the desktop two device paths, so neither can identify
         // it alone.
         SimDisplayPath clone = display_path("\\\\.\\DISPLAY1", "\\\\?\\DISPLAY#ABC0001#y", 1);
         clone.path.source_id = 0;
         r.display_config.paths.push_back(clone);
       },
       "沒有可唯一識別的螢幕身分，未開放色溫控制"},
      {kId, [](SimRig& r) { r.display_config.paths[0].target_name_status = 1; },
       "沒有可唯一識別的螢幕身分，未開放色溫控制"},
      {kId, [](SimRig& r) { r.display_config.paths.clear(); }, "沒有可唯一識別的螢幕身分，未開放色溫控制"},
      {kId, [](SimRig& r) { r.display_config.query_statuses = {87}; }, "進階資訊暫時無法讀取（Windows 87）"},
      {kId, [](SimRig& r) { r.desktop_monitors[0].count_error = 120; },
       "無法讀取實體螢幕：simulated error 120 (os error 120)"},
      {kId,
       [](SimRig& r) {
         // The unreadable monitor goes in front of the wanted one, which shows that the search
         // stops at it instead of skipping on to DISPLAY1.
         r.desktop_monitors.insert(r.desktop_monitors.begin(), desktop("\\\\.\\DISPLAY2", 0, 0, 1, 1, {}));
         r.desktop_monitors[0].info_fails = true;
       },
       "無法讀取螢幕識別資訊，請重新偵測"},
      {kId, [](SimRig& r) { r.desktop_monitors[0].physical[0].capabilities.reset(); },
       "螢幕未回報硬體色溫控制能力，可改用 Windows 夜間光線"},
      {kId, [](SimRig& r) { r.desktop_monitors[0].physical[0].capabilities->flags = 0x7; },
       "螢幕未回報硬體色溫控制能力，可改用 Windows 夜間光線"},
      {kId, [](SimRig& r) { r.desktop_monitors[0].physical[0].color_temperature.reset(); },
       "無法讀取原始色溫，未開放暖色控制"},
  };
  for (const auto& c : cases) {
    use(test::single_monitor_rig());
    sim.edit(c.change);
    EXPECT_EQ(read_monitor_color(sim, c.id), Result<MonitorColorState>(fail(c.text))) << c.text;
  }
}

TEST_F(MonitorColor, WriteSetsTheCodeAndConfirmsIt) {
  EXPECT_EQ(write(4000), Status());
  EXPECT_EQ(active_code(), 1u);
  EXPECT_TRUE(sim.waits().empty());
  // Input source, presets, write, one confirming read, input source again.
  EXPECT_EQ(sim.ddc_call_count(), 5u);
}

TEST_F(MonitorColor, UnknownKelvinTouchesNothing) {
  EXPECT_EQ(write(6000), Status(fail("無效色溫")));
  // The kelvin value is checked before anything else, so not even an enumeration call is recorded.
  EXPECT_TRUE(sim.calls().empty());
}

TEST_F(MonitorColor, GuardsStopTheWriteInTheirOrder) {
  struct Case {
    std::string name;
    std::function<void(SimPhysicalMonitor&)> change;
    std::optional<std::uint32_t> expected_input;
    std::string identity;
    std::uint32_t kelvin;
    std::string text;
  };
  const std::string input_text = "輸入來源不同或無法驗證，未變更色溫；請先切回原本輸入來源";
  // Some cases break two guards at once to pin the order. "identity first" has a foreign identity
  // and input 17 and must give the identity text; "input before presets" has input 17 and no
  // capabilities and must give the input text.
  const std::vector<Case> cases{
      {"identity first", [](SimPhysicalMonitor& m) { m.input_source = 17; }, 15, "other", 4000,
       "螢幕身分已改變，未變更色溫"},
      {"other input", [](SimPhysicalMonitor& m) { m.input_source = 17; }, 15, kStableKey1, 4000, input_text},
      {"input unreadable", [](SimPhysicalMonitor& m) { m.input_source.reset(); }, 15, kStableKey1, 4000, input_text},
      {"input before presets",
       [](SimPhysicalMonitor& m) {
         m.input_source = 17;
         m.capabilities.reset();
       },
       15, kStableKey1, 4000, input_text},
      {"presets unreadable", [](SimPhysicalMonitor& m) { m.capabilities.reset(); }, 15, kStableKey1, 4000,
       "螢幕未回報硬體色溫控制能力，可改用 Windows 夜間光線"},
      {"empty mask", [](SimPhysicalMonitor& m) { m.capabilities->supported_color_temperatures = 0; }, 15, kStableKey1,
       4000, "螢幕未回報支援此色溫，未寫入"},
      {"preset not offered", [](SimPhysicalMonitor&) {}, 15, kStableKey1, 11500, "螢幕未回報支援此色溫，未寫入"},
  };
  for (const auto& c : cases) {
    use(test::single_monitor_rig());
    sim.clear_calls();
    edit_monitor(c.change);
    EXPECT_EQ(write(c.kelvin, c.expected_input, c.identity), Status(fail(c.text))) << c.name;
    EXPECT_EQ(sim.count(MonitorCall::set_monitor_color_temperature), 0u) << c.name;
    // Code 3, 6500 K, is what the rig starts with, so the monitor is unchanged.
    EXPECT_EQ(active_code(), 3u) << c.name;
  }
}

TEST_F(MonitorColor, NoExpectedInputSourceSkipsBothInputChecks) {
  // With an expected input of 15 the unreadable first answer would stop the write and the 17 would
  // fail the check after it; without one, neither matters.
  edit_monitor([](SimPhysicalMonitor& m) { m.input_source_reads = {std::nullopt, 17}; });
  EXPECT_EQ(write(5000, std::nullopt), Status());
  EXPECT_EQ(active_code(), 2u);
}

TEST_F(MonitorColor, FailedSetIsNotConfirmed) {
  edit_monitor([](SimPhysicalMonitor& m) { m.set_color_fails = true; });
  EXPECT_EQ(write(4000), Status(fail("色溫設定失敗；原始設定仍保留，請在切換電腦前重試還原")));
  EXPECT_EQ(sim.count(MonitorCall::get_monitor_color_temperature), 0u);
  EXPECT_TRUE(sim.waits().empty());
}

TEST_F(MonitorColor, ConfirmationReadsAtMostThreeTimesWithTwoWaits) {
  struct Case {
    SimScript<std::uint32_t> reads;  // answered before the monitor's state, which holds the written code
    bool apply;
    Status result;
    std::size_t color_reads;
    std::vector<std::uint32_t> waits;
  };
  const Status unconfirmed = fail("螢幕未確認色溫寫入；原始設定仍保留，請先還原再切換電腦");
  // Writing 4000 asks for code 1. In the second case the first read still gives the old code 3,
  // then after 80 ms the script is used up and the state answers 1: two reads, one wait. A failed
  // read counts as a miss like a wrong code does. No wait follows the third read, since nothing is
  // left to try.
  const std::vector<Case> cases{
      {{}, true, {}, 1, {}},
      {{3}, true, {}, 2, {80}},
      {{std::nullopt, 0}, true, {}, 3, {80, 80}},
      {{}, false, unconfirmed, 3, {80, 80}},
      {{std::nullopt, std::nullopt, std::nullopt}, true, unconfirmed, 3, {80, 80}},
  };
  for (const auto& c : cases) {
    use(test::single_monitor_rig());
    sim.clear_calls();
    edit_monitor([&](SimPhysicalMonitor& m) {
      m.color_temperature_reads = c.reads;
      m.apply_color_writes = c.apply;
    });
    EXPECT_EQ(write(4000), c.result);
    EXPECT_EQ(sim.count(MonitorCall::get_monitor_color_temperature), c.color_reads);
    EXPECT_EQ(sim.waits(), c.waits);
  }
}

TEST_F(MonitorColor, InputSourceChangingDuringTheWriteIsReportedAfterTheWrite) {
  const std::string text = "輸入來源在操作期間改變或無法驗證，未確認色溫結果；原始設定仍保留，請切回原輸入後重試";
  for (const std::optional<std::uint32_t> after : {std::optional<std::uint32_t>(17), std::optional<std::uint32_t>()}) {
    use(test::single_monitor_rig());
    // The first check sees 15 and lets the write through; the check after it sees 17 or nothing.
    edit_monitor([&](SimPhysicalMonitor& m) { m.input_source_reads = {15, after}; });
    EXPECT_EQ(write(5000), Status(fail(text)));
    // The error does not undo the write: code 2, 5000 K, stays on the monitor.
    EXPECT_EQ(active_code(), 2u);
  }
}

TEST_F(MonitorColor, IdentityChangedSinceTheReadIsRefused) {
  const auto state = read_monitor_color(sim, kId);
  ASSERT_TRUE(state.has_value());
  // The monitor keeps its id but gets another device path, so the identity taken by the earlier
  // read no longer matches.
  sim.edit([](SimRig& r) { r.display_config.paths[0].device_path = test::u16("\\\\?\\DISPLAY#ABC0001#other"); });
  EXPECT_EQ(write(4000, state->input_source, state->identity), Status(fail("螢幕身分已改變，未變更色溫")));
  EXPECT_EQ(sim.count(MonitorCall::set_monitor_color_temperature), 0u);
}

TEST(InputSourceCheck, PassesWithoutExpectationOrWithTheSameValue) {
  const std::string text = "輸入來源不同或無法驗證，未變更色溫；請先切回原本輸入來源";
  EXPECT_EQ(check_input_source_unchanged(std::nullopt, std::nullopt), Status());
  EXPECT_EQ(check_input_source_unchanged(std::nullopt, 17u), Status());
  EXPECT_EQ(check_input_source_unchanged(15u, 15u), Status());
  EXPECT_EQ(check_input_source_unchanged(15u, 17u), Status(fail(text)));
  EXPECT_EQ(check_input_source_unchanged(15u, std::nullopt), Status(fail(text)));
  EXPECT_EQ(check_input_source_unchanged(0x10000Fu, 15u), Status(fail(text)));  // the raw value, not its low byte
}

}  // namespace
}  // namespace sorivane
