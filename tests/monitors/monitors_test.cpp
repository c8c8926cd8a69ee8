/*
 * Checks monitor enumeration, the conversion between percent and raw brightness, brightness writes
 * and finding a monitor's place on the desktop. The scale functions are pure and run from tables;
 * the rest edits a simulated rig, makes a call, and compares both the result and the calls the rig
 * recorded. An opened physical monitor has the id "device:index", while a desktop monitor that
 * could not be opened is listed under its bare device name. Desktop monitors are visited in
 * enumeration order, so one whose information cannot be read also fails requests meant for a later
 * one.
 */
#include "monitors/monitors.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "rig_fixtures.hpp"

namespace sorivane {
namespace {

using test::ddc_monitor;
using test::desktop;
using test::display_path;
using test::kStableKey1;
using test::silent_monitor;
using test::source_mode;
using test::u16;

const std::string kReadFailed = "無法讀取亮度。請在螢幕選單開啟 DDC/CI；筆電內建螢幕與部分轉接器不支援此控制方式。";
const std::string kTargetGone = "螢幕已移除或連接已變更，請重新偵測";

TEST(DisplayNumber, ReadsTheDigitsAfterTheLastDisplay) {
  // Anything that does not parse completely as a 32-bit number falls back to 1: no digits, a minus
  // sign, trailing letters, or 4294967296, which is one too large. A plus sign and leading zeros
  // are accepted, and DISPLAY0 really gives 0. The marker is case-sensitive, and without it the
  // whole name is parsed, so "42" gives 42.
  const std::vector<std::pair<std::string, std::uint32_t>> cases{
      {"\\\\.\\DISPLAY1", 1},
      {"\\\\.\\DISPLAY12", 12},
      {"\\\\.\\DISPLAY3", 3},
      {"\\\\.\\DISPLAY+7", 7},
      {"\\\\.\\DISPLAY-7", 1},
      {"\\\\.\\DISPLAY", 1},
      {"\\\\.\\DISPLAY+", 1},
      {"\\\\.\\DISPLAY0", 0},
      {"\\\\.\\DISPLAY007", 7},
      {"\\\\.\\DISPLAY4294967295", 4294967295u},
      {"\\\\.\\DISPLAY4294967296", 1},
      {"\\\\.\\DISPLAY2x", 1},
      {"DISPLAY5DISPLAY6", 6},
      {"\\\\.\\display4", 1},
      {"MONITOR", 1},
      {"42", 42},
      {"", 1},
  };
  for (const auto& [name, number] : cases) EXPECT_EQ(display_number(name), number) << name;
}

TEST(BrightnessScale, ConvertsBothWaysWithHalvesGoingUp) {
  // Columns are minimum, current, maximum and the expected percent. Raw 2 of 0 to 3 is 66.67 % and
  // gives 67; raw 15 of 10 to 20 is measured from the minimum and gives 50. The last row needs a
  // product wider than 32 bits.
  const std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t>> to_percent{
      {0, 37, 100, 37}, {0, 128, 255, 50}, {0, 1, 3, 33},
      {0, 2, 3, 67},    {10, 15, 20, 50},  {0, 4294967295u, 4294967295u, 100}};
  for (const auto& [min, cur, max, percent] : to_percent) EXPECT_EQ(percent_from_raw(min, cur, max), percent);

  // Columns are minimum, maximum, percent and the expected raw value. Half of 0 to 255 is 127.5
  // and goes up to 128; half of 0 to 3 is 1.5 and goes up to 2.
  const std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t>> to_raw{
      {0, 255, 50, 128}, {0, 3, 50, 2},    {0, 3, 0, 0},
      {0, 3, 100, 3},    {10, 20, 50, 15}, {0, 4294967295u, 100, 4294967295u}};
  for (const auto& [min, max, percent, raw] : to_raw) EXPECT_EQ(raw_from_percent({min, max}, percent), raw);
}

TEST(BrightnessScale, AStepMovesAtLeastAsManyRawValuesAsItHasStepsWithinTheRange) {
  struct Case {
    BrightnessRange range;
    BrightnessStep step;
    std::uint32_t percent;
    std::uint32_t raw;
  };
  // The step holds the percent it starts from and the number of steps; the last two columns are
  // the target percent and the raw result. From 90 by 2 to 85 on 0 to 10, the start is raw 9 and
  // the target 8.5 rounds back to 9, so the count decides: 9 - 2 = 7. Going to 50 instead, the
  // nearest value 5 is already past 7 and is used as it is.
  const std::vector<Case> cases{
      {{0, 10}, {100, 1}, 95, 9},     // the nearest value is the one the monitor is at
      {{0, 10}, {90, 2}, 85, 7},      // two steps that the nearest value would make one
      {{0, 10}, {90, 2}, 50, 5},      // the nearest value is further than the steps
      {{0, 10}, {30, 1}, 35, 4},      // up: 35 % rounds to raw 4 by itself
      {{0, 10}, {90, 2}, 95, 10},     // up, stopped by the top
      {{0, 3}, {67, 5}, 57, 0},       // down, stopped by the bottom
      {{10, 13}, {33, 2}, 0, 10},     // stopped by a bottom above 0
      {{0, 10}, {70, 3}, 70, 7},      // no direction: the nearest value
      {{0, 255}, {100, 3}, 85, 217},  // a fine scale: the percent moves further by itself
      {{0, 4294967295u}, {0, 4294967295u}, 100, 4294967295u},
  };
  for (const Case& c : cases)
    EXPECT_EQ(raw_for_step(c.range, c.step, c.percent), c.raw)
        << c.range.minimum << "-" << c.range.maximum << " from " << c.step.from << " by " << c.step.count << " to "
        << c.percent;
}

TEST(BrightnessScale, ValidReadingNeedsARangeHoldingTheCurrentValue) {
  // Readings are minimum, current, maximum. The current value may sit on either end, but minimum
  // and maximum must differ, because a range without a span cannot be turned into a percent.
  EXPECT_TRUE(is_valid_reading({0, 0, 1}));
  EXPECT_TRUE(is_valid_reading({10, 20, 20}));
  EXPECT_FALSE(is_valid_reading({0, 0, 0}));
  EXPECT_FALSE(is_valid_reading({0, 101, 100}));
  EXPECT_FALSE(is_valid_reading({10, 9, 20}));
  EXPECT_FALSE(is_valid_reading({5, 5, 5}));
}

class EnumerateMonitors : public test::SimTest {
 protected:
  // A failed enumeration is recorded and gives an empty list, so the size check in the test stops
  // it before an entry is touched. Tests that expect an error call enumerate_monitors themselves.
  std::vector<MonitorEntry> entries() {
    auto result = enumerate_monitors(sim);
    EXPECT_TRUE(result.has_value()) << result.error();
    return result.value_or(std::vector<MonitorEntry>{});
  }
  void edit_desktop(const std::function<void(SimDesktopMonitor&)>& change) {
    sim.edit([&](SimRig& rig) { change(rig.desktop_monitors.at(0)); });
  }
};

TEST_F(EnumerateMonitors, OneDdcMonitorGivesOneFullEntryWithTwoDdcCalls) {
  const auto list = entries();
  ASSERT_EQ(list.size(), 1u);
  const MonitorEntry& entry = list[0];
  // The range is compared on its own because the serialized entry does not contain it.
  EXPECT_EQ(entry.ddc_range, (BrightnessRange{0, 100}));
  // The device path is escaped twice here: JSON doubles each backslash, and the ordinary C++
  // literal doubles it again.
  EXPECT_EQ(serialize_monitor_entry(entry),
            R"({"id":"\\\\.\\DISPLAY1:0","name":"U2720Q","brightness":50,"input_source":15,"error":null,)"
            R"("device":"\\\\.\\DISPLAY1","number":1,"primary":true,"position":[0,0],"desktop_size":[3840,2160],)"
            R"("details":{"persistent_id":")" +
                std::string("\\\\\\\\?\\\\display#del40f7#5&1a2b3c&0&uid4353#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7}") +
                R"(","model":"U2720Q","manufacturer_code":"DEL","connection":"DisplayPort",)"
                R"("refresh_hz":59.94005994005994,"resolution":[3840,2160],"note":null}})");
  // One call for the brightness and one for the input source.
  EXPECT_EQ(sim.ddc_call_count(), 2u);
  EXPECT_EQ(sim.count(MonitorCall::destroy_physical_monitors), 1u);
}

TEST_F(EnumerateMonitors, SilentMonitorKeepsItsPlacementAndDetails) {
  edit_desktop([](SimDesktopMonitor& d) {
    d.physical = {silent_monitor()};
    d.left = -1920;
    d.top = -200;
    d.right = 0;
    d.bottom = 880;
    d.primary = false;
  });
  const auto list = entries();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].error, kReadFailed);
  EXPECT_EQ(list[0].brightness, std::nullopt);
  EXPECT_EQ(list[0].ddc_range, std::nullopt);
  EXPECT_EQ(list[0].input_source, std::nullopt);
  EXPECT_EQ(list[0].position, (MonitorPosition{-1920, -200}));
  // The size comes from the edges: 0 - (-1920) = 1920 wide and 880 - (-200) = 1080 high.
  EXPECT_EQ(list[0].desktop_size, (MonitorSize{1920, 1080}));
  EXPECT_EQ(list[0].details.persistent_id, kStableKey1);
  // The input source is still asked for after the brightness read failed, so the count stays at
  // two.
  EXPECT_EQ(sim.ddc_call_count(), 2u);
}

TEST_F(EnumerateMonitors, InvalidReadingIsAnErrorButTheInputSourceIsStillRead) {
  const std::vector<BrightnessReading> readings{{0, 0, 0}, {0, 101, 100}, {10, 9, 20}, {5, 5, 5}};
  for (const auto& reading : readings) {
    edit_desktop([&](SimDesktopMonitor& d) { d.physical[0].brightness = reading; });
    const auto list = entries();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].error, "螢幕回報無效的亮度範圍");
    EXPECT_EQ(list[0].brightness, std::nullopt);
    EXPECT_EQ(list[0].ddc_range, std::nullopt);
    EXPECT_EQ(list[0].input_source, 15u);
  }
}

TEST_F(EnumerateMonitors, UnopenedDesktopMonitorIsOneEntryUnderItsBareName) {
  struct Case {
    std::function<void(SimDesktopMonitor&)> change;
    std::string error;
  };
  // The three stages at which opening can end: counting fails, the count is zero, or opening the
  // counted monitors fails. Each gives its own text, but the entry keeps its placement and
  // details, which do not come from the physical monitor.
  const std::vector<Case> cases{
      {[](SimDesktopMonitor& d) { d.count_error = 120; }, "無法讀取實體螢幕：simulated error 120 (os error 120)"},
      {[](SimDesktopMonitor& d) { d.physical.clear(); }, "此顯示器未提供實體螢幕控制介面"},
      {[](SimDesktopMonitor& d) { d.open_error = -1071241854; },
       "無法開啟實體螢幕：simulated error -1071241854 (os error -1071241854)"},
  };
  for (const auto& c : cases) {
    use(test::single_monitor_rig());
    edit_desktop(c.change);
    const auto list = entries();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].id, "\\\\.\\DISPLAY1");
    EXPECT_EQ(list[0].name, "U2720Q");
    EXPECT_EQ(list[0].error, c.error);
    EXPECT_EQ(list[0].input_source, std::nullopt);
    EXPECT_EQ(list[0].ddc_range, std::nullopt);
    EXPECT_EQ(list[0].desktop_size, (MonitorSize{3840, 2160}));
    EXPECT_EQ(list[0].details.persistent_id, kStableKey1);
  }
  // Without a model the bare GDI name is the name too.
  sim.edit([](SimRig& rig) { rig.display_config.paths[0].friendly_name.clear(); });
  EXPECT_EQ(entries().at(0).name, "\\\\.\\DISPLAY1");
}

TEST_F(EnumerateMonitors, UnopenedMonitorCannotBeWrittenButCanBeLocated) {
  edit_desktop([](SimDesktopMonitor& d) { d.count_error = 5; });
  EXPECT_EQ(set_ddc_brightness(sim, "\\\\.\\DISPLAY1", 50, std::nullopt), Result<std::uint32_t>(fail(kTargetGone)));
  // Locating needs only the desktop rectangle, so the error that blocks the write does not matter
  // here.
  EXPECT_EQ(locate_monitor(sim, "\\\\.\\DISPLAY1"), (Result<MonitorPlacement>(MonitorPlacement{0, 0, 3840, 2160, 1})));
}

TEST_F(EnumerateMonitors, SeveralPhysicalMonitorsShareTheDesktopButNotTheStableKey) {
  edit_desktop([](SimDesktopMonitor& d) {
    d.physical = {ddc_monitor("Left panel"), ddc_monitor(""), ddc_monitor(" ")};
  });
  const auto list = entries();
  ASSERT_EQ(list.size(), 3u);
  // The details come from the desktop, not from one panel, so with three panels the persistent id
  // stays empty and only the shared resolution and a note remain.
  DisplayDetails shared;
  shared.resolution = Resolution{3840, 2160};
  shared.note = "此桌面對應多個實體螢幕，進階資訊無法唯一配對";
  // An empty description falls back to the device name; a single space is not empty and is kept.
  const std::vector<std::pair<std::string, std::string>> ids_and_names{
      {"\\\\.\\DISPLAY1:0", "Left panel"}, {"\\\\.\\DISPLAY1:1", "\\\\.\\DISPLAY1"}, {"\\\\.\\DISPLAY1:2", " "}};
  for (std::size_t j = 0; j < list.size(); ++j) {
    EXPECT_EQ(list[j].id, ids_and_names[j].first);
    EXPECT_EQ(list[j].name, ids_and_names[j].second);
    EXPECT_EQ(list[j].details, shared);
    EXPECT_EQ(list[j].device, "\\\\.\\DISPLAY1");
    EXPECT_EQ(list[j].position, list[0].position);
    EXPECT_EQ(list[j].desktop_size, list[0].desktop_size);
    EXPECT_TRUE(list[j].primary);
  }
  EXPECT_EQ(sim.ddc_call_count(), 6u);
}

TEST_F(EnumerateMonitors, DetailsNoteExplainsMissingDetails) {
  sim.edit([](SimRig& rig) {
    // The new desktop gets no matching display path, so only its advanced details are absent.
    rig.desktop_monitors.push_back(desktop("\\\\.\\DISPLAY2", 3840, 0, 5760, 1080, {ddc_monitor("Second")}));
  });
  const auto list = entries();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1].details, details_with_note("系統未提供此顯示器的進階資訊"));
  EXPECT_EQ(list[1].name, "Second");

  // This failure hits the display configuration query as a whole, so both entries get the note,
  // yet brightness and ids are unaffected.
  sim.edit([](SimRig& rig) { rig.display_config.buffer_sizes_status = 31; });
  for (const auto& entry : entries()) {
    EXPECT_EQ(entry.details, details_with_note("進階資訊暫時無法讀取（Windows 31）"));
    EXPECT_EQ(entry.brightness, 50u);
    EXPECT_THAT(entry.id, ::testing::EndsWith(":0"));
  }
}

TEST_F(EnumerateMonitors, DesktopFailuresEndTheWholeEnumeration) {
  sim.edit([](SimRig& rig) {
    rig.desktop_monitors.push_back(desktop("\\\\.\\DISPLAY2", 3840, 0, 5760, 1080, {ddc_monitor()}));
    // The unreadable monitor is the second one, so the entry already possible for the first is
    // dropped with it.
    rig.desktop_monitors[1].info_fails = true;
  });
  EXPECT_EQ(enumerate_monitors(sim), Result<std::vector<MonitorEntry>>(fail("無法讀取螢幕識別資訊，請重新偵測")));

  sim.edit([](SimRig& rig) {
    // The second monitor is still unreadable from the step above; the enumeration error wins
    // because no monitor is visited after it.
    rig.enum_error = 5;
    rig.system_messages[5] = "存取被拒。";
  });
  EXPECT_EQ(enumerate_monitors(sim), Result<std::vector<MonitorEntry>>(fail("螢幕偵測失敗：存取被拒。 (os error 5)")));
}

TEST_F(EnumerateMonitors, KeepsEnumerationOrderAndReleasesEachDesktopBeforeTheNext) {
  sim.edit([](SimRig& rig) {
    // DISPLAY9 goes in front of DISPLAY1, so a list sorted by number or name would fail the checks
    // below.
    rig.desktop_monitors.insert(rig.desktop_monitors.begin(),
                                desktop("\\\\.\\DISPLAY9", -100, 0, 0, 100, {ddc_monitor(), ddc_monitor()}));
  });
  const auto list = entries();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].id, "\\\\.\\DISPLAY9:0");
  EXPECT_EQ(list[1].id, "\\\\.\\DISPLAY9:1");
  EXPECT_EQ(list[2].id, "\\\\.\\DISPLAY1:0");
  EXPECT_EQ(list[0].number, 9u);
  // The rig records a violation if a desktop was opened while another's handles were open.
}

class SetDdcBrightness : public test::SimTest {
 protected:
  std::optional<std::uint32_t> current_raw(std::size_t desktop_index = 0) {
    // The named copy has to outlive the reference taken into it on the next line.
    const SimRig rig = sim.rig();
    const auto& brightness = rig.desktop_monitors.at(desktop_index).physical.at(0).brightness;
    return brightness ? std::optional(brightness->current) : std::nullopt;
  }
  std::vector<std::int64_t> raw_writes() {
    std::vector<std::int64_t> writes;
    for (const auto& call : sim.calls()) {
      if (call.op == MonitorCall::set_monitor_brightness) writes.push_back(call.value);
    }
    return writes;
  }
};

TEST_F(SetDdcBrightness, WithAGivenRangeWritesOnceAndReportsTheWrittenPercent) {
  struct Case {
    BrightnessRange range;
    std::uint32_t percent;
    std::uint32_t raw;
    std::uint32_t reported;
  };
  // The reported value is the written raw value turned back into percent, not the percent asked
  // for. With 10 to 20 and 33 %, 13.3 rounds to raw 13, and 13 is 30 % of the range.
  const std::vector<Case> cases{
      {{0, 3}, 50, 2, 67}, {{0, 3}, 0, 0, 0}, {{0, 3}, 100, 3, 100}, {{0, 255}, 50, 128, 50}, {{10, 20}, 33, 13, 30}};
  for (const auto& c : cases) {
    sim.clear_calls();
    EXPECT_EQ(set_ddc_brightness(sim, "\\\\.\\DISPLAY1:0", c.percent, c.range), Result<std::uint32_t>(c.reported));
    EXPECT_EQ(raw_writes(), std::vector<std::int64_t>{c.raw});
    // A given range saves both the read before the write and the one after it.
    EXPECT_EQ(sim.ddc_call_count(), 1u);
  }
}

TEST_F(SetDdcBrightness, WithoutARangeReadsWritesAndReadsBack) {
  sim.edit([](SimRig& rig) { rig.desktop_monitors[0].physical[0].brightness = BrightnessReading{0, 1, 3}; });
  // Half of 0 to 3 is 1.5, written as raw 2, which reads back as 67 %.
  EXPECT_EQ(set_ddc_brightness(sim, "\\\\.\\DISPLAY1:0", 50, std::nullopt), Result<std::uint32_t>(67));
  EXPECT_EQ(raw_writes(), std::vector<std::int64_t>{2});
  EXPECT_EQ(sim.ddc_call_count(), 3u);
  EXPECT_EQ(current_raw(), 2u);

  // An ignored write reports what the monitor shows, not what was asked.
  sim.edit([](SimRig& rig) { rig.desktop_monitors[0].physical[0].apply_brightness_writes = false; });
  // The monitor stays at raw 2 although 0 % was asked for, so the read-back gives 67 again.
  EXPECT_EQ(set_ddc_brightness(sim, "\\\\.\\DISPLAY1:0", 0, std::nullopt), Result<std::uint32_t>(67));
}

TEST_F(SetDdcBrightness, ReadFailuresAreTheResult) {
  struct Case {
    SimScript<BrightnessReading> reads;
    std::string text;
    std::size_t writes;
  };
  // In the last case the first read is good, so the write goes out before the read-back fails. An
  // error result therefore does not prove that the brightness is unchanged.
  const std::vector<Case> cases{
      {{std::nullopt}, kReadFailed, 0},
      {{BrightnessReading{0, 0, 0}}, "螢幕回報無效的亮度範圍", 0},
      {{BrightnessReading{0, 50, 100}, std::nullopt}, kReadFailed, 1},  // the read-back fails
  };
  for (const auto& c : cases) {
    sim.clear_calls();
    sim.edit([&](SimRig& rig) { rig.desktop_monitors[0].physical[0].brightness_reads = c.reads; });
    EXPECT_EQ(set_ddc_brightness(sim, "\\\\.\\DISPLAY1:0", 40, std::nullopt), Result<std::uint32_t>(fail(c.text)));
    EXPECT_EQ(raw_writes().size(), c.writes);
  }
}

TEST_F(SetDdcBrightness, FailedWriteGivesTheSignedOsErrorText) {
  sim.edit([](SimRig& rig) {
    // As a signed 32-bit number 0xC0262582 is -1071241854, which is both the key of the system
    // message and the number shown in the text.
    rig.desktop_monitors[0].physical[0].set_brightness_error = static_cast<std::int32_t>(0xC0262582u);
    rig.system_messages[-1071241854] = "監視器傳回的 DDC/CI 訊息無效。";
  });
  EXPECT_EQ(set_ddc_brightness(sim, "\\\\.\\DISPLAY1:0", 40, BrightnessRange{0, 100}),
            Result<std::uint32_t>(fail("調整亮度失敗：監視器傳回的 DDC/CI 訊息無效。 (os error -1071241854)")));
}

TEST_F(SetDdcBrightness, InvalidRequestTouchesNoMonitor) {
  // A percent above 100 is refused with or without a range, and so is a range whose minimum equals
  // or exceeds its maximum.
  const std::vector<std::pair<std::uint32_t, std::optional<BrightnessRange>>> cases{
      {101, std::nullopt}, {101, BrightnessRange{0, 100}}, {50, BrightnessRange{5, 5}}, {50, BrightnessRange{9, 3}}};
  for (const auto& [percent, range] : cases) {
    EXPECT_EQ(set_ddc_brightness(sim, "\\\\.\\DISPLAY1:0", percent, range),
              Result<std::uint32_t>(fail("亮度或硬體範圍無效")));
  }
  // The request is checked before the monitors are enumerated, so the record holds no calls of any
  // kind.
  EXPECT_TRUE(sim.calls().empty());
}

TEST_F(SetDdcBrightness, OnlyTheExactIdIsWritten) {
  sim.edit([](SimRig& rig) {
    // DISPLAY10 begins with the text DISPLAY1, so matching by prefix would write to the wrong
    // monitor.
    rig.desktop_monitors.push_back(desktop("\\\\.\\DISPLAY10", 3840, 0, 5760, 1080, {ddc_monitor()}));
  });
  EXPECT_EQ(set_ddc_brightness(sim, "\\\\.\\DISPLAY10:0", 20, std::nullopt), Result<std::uint32_t>(20));
  EXPECT_EQ(current_raw(0), 50u);
  EXPECT_EQ(current_raw(1), 20u);

  // In turn: an index with no monitor behind it, an index that is equal as a number but not as
  // text, a name without an index, and a device that is not there.
  for (const std::string id : {"\\\\.\\DISPLAY1:1", "\\\\.\\DISPLAY1:00", "\\\\.\\DISPLAY1", "\\\\.\\DISPLAY2:0"}) {
    EXPECT_EQ(set_ddc_brightness(sim, id, 20, std::nullopt), Result<std::uint32_t>(fail(kTargetGone))) << id;
  }
  EXPECT_EQ(current_raw(0), 50u);
}

TEST_F(SetDdcBrightness, AnEarlierUnreadableMonitorFailsTheWrite) {
  sim.edit([](SimRig& rig) {
    rig.desktop_monitors.push_back(desktop("\\\\.\\DISPLAY2", 3840, 0, 5760, 1080, {ddc_monitor()}));
    rig.desktop_monitors[0].info_fails = true;
  });
  EXPECT_EQ(set_ddc_brightness(sim, "\\\\.\\DISPLAY2:0", 20, std::nullopt),
            Result<std::uint32_t>(fail("無法讀取螢幕識別資訊，請重新偵測")));
  sim.edit([](SimRig& rig) {
    // The first monitor has to be readable again, or the search would end there and never reach
    // the open error of DISPLAY2.
    rig.desktop_monitors[0].info_fails = false;
    rig.desktop_monitors[1].open_error = 87;
  });
  EXPECT_EQ(set_ddc_brightness(sim, "\\\\.\\DISPLAY2:0", 20, std::nullopt),
            Result<std::uint32_t>(fail("無法開啟實體螢幕：simulated error 87 (os error 87)")));
}

class LocateMonitor : public test::SimTest {
 protected:
  LocateMonitor() {
    sim.edit([](SimRig& rig) {
      rig.desktop_monitors.push_back(desktop("\\\\.\\DISPLAY10", -1280, -1024, 0, 0, {ddc_monitor()}));
    });
  }
};

TEST_F(LocateMonitor, MatchesTheNameOrTheNameAndAnyIndex) {
  // Fields are left, top, width, height and display number; the second size comes from 0 - (-1280)
  // and 0 - (-1024).
  const MonitorPlacement first{0, 0, 3840, 2160, 1};
  const MonitorPlacement second{-1280, -1024, 1280, 1024, 10};
  // The index after the colon is not checked against the physical monitors, so ":7" still finds
  // DISPLAY1. The device name itself must match whole, so "DISPLAY" finds nothing and DISPLAY10 is
  // not taken for DISPLAY1.
  const std::vector<std::pair<std::string, Result<MonitorPlacement>>> cases{
      {"\\\\.\\DISPLAY1", first},
      {"\\\\.\\DISPLAY1:0", first},
      {"\\\\.\\DISPLAY1:7", first},
      {"\\\\.\\DISPLAY10:0", second},
      {"\\\\.\\DISPLAY10", second},
      {"\\\\.\\DISPLAY2:0", fail("螢幕已移除，請重新偵測")},
      {"\\\\.\\DISPLAY", fail("螢幕已移除，請重新偵測")},
  };
  for (const auto& [id, placement] : cases) EXPECT_EQ(locate_monitor(sim, id), placement) << id;
  // Locating reads desktop information only; it neither counts physical monitors nor sends DDC
  // calls.
  EXPECT_EQ(sim.count(MonitorCall::get_number_of_physical_monitors), 0u);
  EXPECT_EQ(sim.ddc_call_count(), 0u);
}

TEST_F(LocateMonitor, FirstUnreadableMonitorEndsTheSearch) {
  // The wanted DISPLAY10 is readable, but DISPLAY1 comes first and its failure becomes the result.
  sim.edit([](SimRig& rig) { rig.desktop_monitors[0].info_fails = true; });
  EXPECT_EQ(locate_monitor(sim, "\\\\.\\DISPLAY10:0"),
            Result<MonitorPlacement>(fail("無法讀取螢幕識別資訊，請重新偵測")));
  sim.edit([](SimRig& rig) { rig.enum_error = 8; });
  EXPECT_EQ(locate_monitor(sim, "\\\\.\\DISPLAY10:0"),
            Result<MonitorPlacement>(fail("螢幕偵測失敗：simulated error 8 (os error 8)")));
}

}  // namespace
}  // namespace sorivane
