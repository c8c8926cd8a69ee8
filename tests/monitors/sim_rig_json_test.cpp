/*
 * Covers the path from JSON text to a working simulated rig: parsing, error messages, loading from
 * disk and the built-in default rig. Parsed rigs are checked field by field or put into a
 * SimMonitorApi and read through the ordinary monitor functions, which shows that the values take
 * effect. Failures come back as text in the result and name the place in the JSON, with the file
 * in front when one was loaded.
 */
#include "platform/monitor/sim/sim_rig_json.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "monitors/monitor_color.hpp"
#include "monitors/monitors.hpp"
#include "platform/monitor/sim/default_sim_rig.hpp"
#include "platform/monitor/sim/sim_monitor_api.hpp"

namespace sorivane {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

TEST(DefaultSimRig, ShowsTheMainCases) {
  SimMonitorApi sim(default_sim_rig());
  const auto list = enumerate_monitors(sim);
  ASSERT_TRUE(list.has_value()) << list.error();
  ASSERT_EQ(list->size(), 3u);
  EXPECT_EQ((*list)[0].brightness, 70u);
  EXPECT_EQ((*list)[0].input_source, 15u);
  EXPECT_TRUE((*list)[0].details.persistent_id.has_value());
  EXPECT_EQ((*list)[1].ddc_range, (BrightnessRange{0, 10}));
  // The third monitor still appears in the list when its brightness can't be read: the entry
  // carries the error, and its name and connection are filled in all the same.
  EXPECT_EQ((*list)[2].error, "無法讀取亮度。請在螢幕選單開啟 DDC/CI；筆電內建螢幕與部分轉接器不支援此控制方式。");
  EXPECT_EQ((*list)[2].details.connection, "內建面板");
  EXPECT_EQ((*list)[2].name, "Built-in Display");

  const auto color = read_monitor_color(sim, (*list)[0].id);
  ASSERT_TRUE(color.has_value()) << color.error();
  EXPECT_EQ(color->options, (std::vector<std::uint32_t>{4000, 5000, 6500}));
  // The write passes back the identity from the read just before, along with 15, the input source
  // asserted above, and 4000, one of the options offered. A default-constructed Status means
  // success.
  EXPECT_EQ(write_monitor_color(sim, (*list)[0].id, color->identity, 15, 4000), Status());
  EXPECT_EQ(sim.open_handle_count(), 0u);
}

TEST(ParseSimRig, ReadsEveryKindOfField) {
  const auto rig = parse_sim_rig(R"({
    "display_config": {"buffer_sizes_status": 0, "query_statuses": [122, 0], "reported_mode_count": 0,
      "paths": [{"source": {"adapter": [7, -1], "id": 3, "mode_index": 4294967295, "name_status": 0,
                            "gdi_name": [92, 92, 46, 92, 55296, 0, 65]},
                 "target": {"id": 9, "name_status": 31, "output_technology": -1, "refresh": [60, 1]}}],
      "modes": [{"type": 2}]},
    "enum_error": 3223725442,
    "desktop_monitors": [{"device": "\\\\.\\DISPLAY1", "rect": [-10, 0, 10, 20], "primary": true,
      "reported_count": 2, "physical": [{"description": "A", "brightness": {"min": 1, "current": 2, "max": 3},
        "brightness_reads": [null, {"max": 9}], "input_source_reads": [15, null], "apply_color_writes": false}]}],
    "system_messages": {"-5": "five"}
  })");
  ASSERT_TRUE(rig.has_value()) << rig.error();
  const auto& path = rig->display_config.paths.at(0);
  EXPECT_EQ(path.path.source_adapter.high, -1);
  // The largest 32-bit value has to survive parsing unchanged, so the number can't pass through a
  // signed 32-bit type.
  EXPECT_EQ(path.path.source_mode_index, 0xFFFFFFFFu);
  // Names can be given as arrays of UTF-16 units, which allows what a valid text string can't
  // hold: 55296 is 0xD800, a lone surrogate. The 0 in the middle must not cut the name short
  // before the A.
  EXPECT_EQ(path.gdi_name, (std::u16string{u'\\', u'\\', u'.', u'\\', char16_t(0xD800), 0, u'A'}));
  // A negative number is accepted for this unsigned field and wraps, so -1 becomes 0xFFFFFFFF.
  EXPECT_EQ(path.path.output_technology, 0xFFFFFFFFu);
  EXPECT_EQ(path.target_name_status, 31);
  EXPECT_EQ(rig->display_config.query_statuses, (std::deque<std::int32_t>{122, 0}));
  // An error code may be written in its unsigned form and is stored as the signed value with the
  // same bits: 3223725442 - 4294967296 = -1071241854.
  EXPECT_EQ(rig->enum_error, -1071241854);
  const auto& desktop = rig->desktop_monitors.at(0);
  EXPECT_EQ(desktop.left, -10);
  // The reported count is kept as written even though only one physical monitor is listed, so a
  // rig can describe a system whose count and list disagree.
  EXPECT_EQ(desktop.reported_count, 2u);
  const auto& physical = desktop.physical.at(0);
  // A null in a list of scripted reads is kept as an entry of its own, a read that fails, so the
  // list has two entries and not one.
  EXPECT_EQ(physical.brightness_reads.size(), 2u);
  EXPECT_EQ(physical.brightness_reads[1]->maximum, 9u);
  // Scripted input reads don't fill in the stored input source, which stays empty unless the JSON
  // sets it.
  EXPECT_EQ(physical.input_source, std::nullopt);
  EXPECT_FALSE(physical.apply_color_writes);
  EXPECT_EQ(rig->system_messages.at(-5), "five");
}

TEST(ParseSimRig, AHandChangeSetsTheLevelOnceItsTimeHasCome) {
  const auto rig = parse_sim_rig(R"({"desktop_monitors": [{"device": "\\\\.\\DISPLAY1", "rect": [0, 0, 10, 10],
    "physical": [{"brightness": {"min": 0, "current": 60, "max": 100}, "hand_change": {"after_ms": 3000, "current": 20}}]}]})");
  ASSERT_TRUE(rig.has_value()) << rig.error();
  // Time moves only through advance(), so the two checks can sit exactly one millisecond apart on
  // either side of the 3000 ms limit.
  ManualClock clock;
  SimMonitorApi sim(*rig, clock);
  // Enumerates afresh on each use, so the level comes from a new read and not from an older list.
  const auto level = [&] { return enumerate_monitors(sim).value().at(0).brightness; };
  clock.advance(std::chrono::milliseconds(2999));
  EXPECT_EQ(level(), 60u);
  clock.advance(std::chrono::milliseconds(1));
  EXPECT_EQ(level(), 20u);
  // Writing 70 after the hand change tells a single event from a lasting override: if the change
  // were applied again on later reads, the level would fall back to 20.
  ASSERT_TRUE(set_ddc_brightness(sim, enumerate_monitors(sim).value().at(0).id, 70, std::nullopt).has_value());
  clock.advance(std::chrono::seconds(10));
  EXPECT_EQ(level(), 70u) << "the change happens once";
}

TEST(ParseSimRig, LatencyIsOptionalAndZeroByDefault) {
  using std::chrono::milliseconds;
  // An empty object is a valid rig, so its parts are optional at the top level.
  EXPECT_EQ(parse_sim_rig("{}").value().latency, SimLatency{});
  EXPECT_EQ(parse_sim_rig(R"({"latency_ms": {"read": 40, "write": 50}})").value().latency,
            (SimLatency{milliseconds{40}, milliseconds{50}}));
  // A misspelt key is an error. If it were ignored, the rig would quietly run with zero latency.
  EXPECT_THAT(parse_sim_rig(R"({"latency_ms": {"reads": 40}})").error(), HasSubstr("latency_ms: unknown key"));
}

TEST(ParseSimRig, NamesThePlaceOfAFault) {
  // Pairs a faulty text with a fragment its message must contain. Places are written as a path
  // with list indexes, such as desktop_monitors[0].physical[0].brightness.max. The number 800E600
  // is well formed but far beyond the range of a double, and is reported as invalid JSON.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"{", "not valid JSON"},
      {R"({"desktop_monitors": [{"rect": [0, 0, 800E600, 600]}]})", "not valid JSON"},
      {"[]", "expected an object"},
      {R"({"desktop_monitor": []})", "unknown key \"desktop_monitor\""},
      {R"({"desktop_monitors": [{"rect": [0, 0, 1]}]})", "desktop_monitors[0].rect: expected 4 numbers"},
      {R"({"desktop_monitors": [{}]})", "desktop_monitors[0]: \"rect\" [left, top, right, bottom] is required"},
      {R"({"desktop_monitors": [{"rect": [0,0,1,1], "physical": [{"brightness": {"max": -1}}]}]})",
       "desktop_monitors[0].physical[0].brightness.max: expected an integer from 0 to 4294967295"},
      {R"({"desktop_monitors": [{"rect": [0,0,1,1], "primary": 1}]})", "desktop_monitors[0].primary: expected true"},
      {R"({"display_config": {"paths": [{"source": {"gdi_name": [65536]}, "target": {}}]}})",
       "display_config.paths[0].source.gdi_name[0]: expected an integer from 0 to 65535"},
      {R"({"display_config": {"paths": [{"source": {}}]}})", "display_config.paths[0].target: missing"},
      {R"({"system_messages": {"x": "y"}})", "system_messages: key \"x\" is not an error code"},
  };
  for (const auto& [text, fault] : cases) {
    const auto rig = parse_sim_rig(text);
    ASSERT_FALSE(rig.has_value()) << text;
    EXPECT_THAT(rig.error(), HasSubstr(fault));
  }
}

TEST(LoadSimRigFile, ErrorsNameTheFile) {
  const auto folder =
      std::filesystem::temp_directory_path() / ("sorivane_sim_rig_test_" + std::to_string(std::random_device{}()));
  std::filesystem::create_directories(folder);
  const auto good = folder / "good.json";
  const auto bad = folder / "bad.json";
  // The stream is a temporary, closed at the end of the statement, so the text is on disk before
  // the file is loaded. Using the default rig's own JSON also proves that this text parses.
  std::ofstream(good) << default_sim_rig_json();
  std::ofstream(bad) << R"({"enum_error": "x"})";

  EXPECT_TRUE(load_sim_rig_file(good).has_value());
  const auto broken = load_sim_rig_file(bad);
  ASSERT_FALSE(broken.has_value());
  // The loader puts the file name in front and keeps the parser's own place, here enum_error,
  // after it.
  EXPECT_THAT(broken.error(), StartsWith("simulated monitors file \"" + bad.string() + "\": enum_error:"));
  const auto missing = load_sim_rig_file(folder / "missing.json");
  ASSERT_FALSE(missing.has_value());
  EXPECT_THAT(missing.error(), HasSubstr("missing.json\": no such file"));
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace sorivane
