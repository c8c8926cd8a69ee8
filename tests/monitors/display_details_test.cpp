/*
 * Runs the display detail code twice over: first its small helpers on plain tables of inputs, then
 * the whole read against a simulated rig. The fixture's tests edit the rig's paths and modes, call
 * read_display_details and compare the resulting map, keyed by GDI name, with the records they
 * expect. Edits stay in the rig until the test ends, so a loop over cases has to set again each
 * field that an earlier case may have changed. Call counts add up in the same way until
 * clear_calls.
 */
#include "monitors/display_details.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "rig_fixtures.hpp"

namespace sorivane {
namespace {

using test::display_path;
using test::kDevicePath1;
using test::kStableKey1;
using test::source_mode;
using test::u16;

TEST(ConnectionText, FollowsTheConnectorTable) {
  // A value without a text has to give nullopt rather than an empty string. 0x80000000 has a text
  // while 0xFFFFFFFF has none, so testing the top bit alone would not do.
  const std::vector<std::pair<std::uint32_t, std::optional<std::string>>> cases{
      {0, "VGA"},
      {4, "DVI"},
      {5, "HDMI"},
      {6, "內建面板"},
      {10, "DisplayPort"},
      {11, "內建面板"},
      {12, "UDI"},
      {13, "內建面板"},
      {15, "Miracast"},
      {16, "間接有線顯示"},
      {17, "虛擬顯示"},
      {18, "DisplayPort（USB 通道）"},
      {0x80000000u, "內建面板"},
      {0xFFFFFFFFu, std::nullopt},
      {1, std::nullopt},
      {2, std::nullopt},
      {3, std::nullopt},
      {8, std::nullopt},
      {9, std::nullopt},
      {14, std::nullopt},
      {19, std::nullopt},
  };
  for (const auto& [technology, text] : cases) EXPECT_EQ(connection_text(technology), text) << technology;
}

TEST(ManufacturerCode, IsThreeUpperCaseLettersAfterTheFirstHash) {
  // The three letters must stand directly after the first "#", and what follows them is not looked
  // at: "DELL" gives "DEL". Lower case is refused rather than raised, and in "AB#CDE" the later
  // field is not tried once the first one proves too short.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
      {kDevicePath1, "DEL"},
      {"\\\\?\\DISPLAY#DELL#x", "DEL"},
      {"\\\\?\\DISPLAY#ABC", "ABC"},            // three letters, then the end of the path
      {"\\\\?\\DISPLAY#AB#CDE", std::nullopt},  // a field of two letters
      {"\\\\?\\DISPLAY#del40F7#x", std::nullopt},
      {"\\\\?\\DISPLAY#D3L40F7#x", std::nullopt},
      {"\\\\?\\DISPLAY-DEL40F7", std::nullopt},  // no "#"
      {"#", std::nullopt},
      {"\\\\?\\DISPLAY#ÄBC#x", std::nullopt},
  };
  for (const auto& [path, code] : cases) EXPECT_EQ(manufacturer_code(path), code) << path;
}

TEST(MergeDisplayDetails, KeepsOneRecordAndReducesAMirrorToItsFirstResolution) {
  DisplayDetails first{"id1", "A", "DEL", "HDMI", 60.0, Resolution{1920, 1080}, std::nullopt};
  DisplayDetails second{"id2", "B", "ABC", "DVI", 75.0, Resolution{1280, 1024}, std::nullopt};
  EXPECT_EQ(merge_display_details({first}), first);

  // Only the resolution of the first record survives, so the order of the input matters: 1920x1080
  // is kept and 1280x1024 dropped. Fields that differ between the two monitors stay empty, and the
  // note says why.
  DisplayDetails mirror;
  mirror.resolution = Resolution{1920, 1080};
  mirror.note = "鏡像顯示：無法唯一對應各實體螢幕的進階資訊";
  EXPECT_EQ(merge_display_details({first, second}), mirror);
}

TEST(SerializeDisplayDetails, WritesEveryKeyInOrderWithNullsAndShortestNumbers) {
  // The path holds backslashes and a quote and the model a line break, so each needs its JSON
  // escape. The rate 60000/1001 is written with just enough digits, 59.94005994005994, to read
  // back as the same double.
  DisplayDetails details{"\\\\?\\display#x\"y",  "Mo\ndel",   "DEL", "HDMI", 60000.0 / 1001.0,
                         Resolution{3840, 2160}, std::nullopt};
  EXPECT_EQ(serialize_display_details(details),
            R"({"persistent_id":"\\\\?\\display#x\"y","model":"Mo\ndel","manufacturer_code":"DEL",)"
            R"("connection":"HDMI","refresh_hz":59.94005994005994,"resolution":[3840,2160],"note":null})");
  // A whole rate is written without a fraction. The comma belongs to the match: "60.0," would not
  // contain "60,".
  details.refresh_hz = 60.0;
  EXPECT_THAT(serialize_display_details(details), ::testing::HasSubstr(R"("refresh_hz":60,)"));
  // A record with nothing known still writes all its keys, each as null.
  EXPECT_EQ(serialize_display_details(DisplayDetails{}),
            R"({"persistent_id":null,"model":null,"manufacturer_code":null,"connection":null,)"
            R"("refresh_hz":null,"resolution":null,"note":null})");
}

class ReadDisplayDetails : public test::SimTest {
 protected:
  // The rig's only path, to change one field at a time.
  void edit_path(const std::function<void(SimDisplayPath&)>& change) {
    // The edit goes to the path at index 0, and at() throws if a test has removed it.
    sim.edit([&](SimRig& rig) { change(rig.display_config.paths.at(0)); });
  }
  // Reads the rig afresh on each call and returns the record under whatever GDI name it has. Use
  // it only where the rig yields one source, since a second map entry fails the size check. The
  // streamed map.error() is evaluated only when its check fails, so it is not called on a result
  // that holds a map.
  DisplayDetails only_record() {
    const auto map = read_display_details(sim);
    EXPECT_TRUE(map.has_value()) << map.error();
    EXPECT_EQ(map->size(), 1u);
    return map->begin()->second;
  }
};

TEST_F(ReadDisplayDetails, OnePathGivesTheFullRecordUnderItsGdiName) {
  const auto map = read_display_details(sim);
  ASSERT_TRUE(map.has_value()) << map.error();
  // The rate is written as the same division the rig's numerator and denominator imply, because
  // the records are compared for exact equality; a rounded 59.94 would not match.
  const DisplayDetails expected{kStableKey1, "U2720Q", "DEL", "DisplayPort", 60000.0 / 1001.0, Resolution{3840, 2160},
                                std::nullopt};
  EXPECT_EQ(*map, (DisplayDetailsMap{{"\\\\.\\DISPLAY1", expected}}));
}

TEST_F(ReadDisplayDetails, MirroredSourceGetsTheMirrorRecord) {
  sim.edit([](SimRig& rig) {
    // The clone has a device path of its own but shares the first path's GDI name, so both land on
    // one map key. It points at mode 1, the 1280x1024 mode appended below, and the expected
    // 3840x2160 shows that the first path's mode decides.
    SimDisplayPath clone = display_path("\\\\.\\DISPLAY1", "\\\\?\\DISPLAY#ABC0001#y", 1);
    clone.path.source_id = 0;
    clone.path.source_mode_index = 1;
    rig.display_config.paths.push_back(clone);
    rig.display_config.modes.push_back(source_mode(1280, 1024));
  });
  DisplayDetails mirror;
  mirror.resolution = Resolution{3840, 2160};
  mirror.note = "鏡像顯示：無法唯一對應各實體螢幕的進階資訊";
  EXPECT_EQ(only_record(), mirror);
}

TEST_F(ReadDisplayDetails, RetriesAChangingConfigurationThreeTimesAtMost) {
  // Each query takes the next status from the list, and once the list is empty a query succeeds.
  // Two failures and a success make three attempts, and the buffer sizes are asked for anew in
  // each, as the configuration may have grown in between.
  sim.edit([](SimRig& rig) { rig.display_config.query_statuses = {122, 122}; });
  EXPECT_TRUE(read_display_details(sim).has_value());
  EXPECT_EQ(sim.count(MonitorCall::get_display_config_buffer_sizes), 3u);

  sim.clear_calls();
  // The 0 at the end would let a fourth attempt succeed, so the error proves that the reader stops
  // after the third.
  sim.edit([](SimRig& rig) { rig.display_config.query_statuses = {122, 122, 122, 0}; });
  EXPECT_EQ(read_display_details(sim), Result<DisplayDetailsMap>(fail("顯示器連接正在變更，請重新偵測")));
  EXPECT_EQ(sim.count(MonitorCall::query_display_config), 3u);
}

TEST_F(ReadDisplayDetails, FailedCallsGiveTheirCodeUnsigned) {
  struct Case {
    std::int32_t buffer_status;
    std::deque<std::int32_t> query_statuses;
    std::string text;
    std::size_t buffer_calls;
  };
  // The count of buffer calls tells whether an attempt was repeated: {122, 31} takes two and
  // reports the code of the last one. A status of -1 is printed as its unsigned 32-bit value,
  // 4294967295.
  const std::vector<Case> cases{
      {0, {87}, "進階資訊暫時無法讀取（Windows 87）", 1},
      {0, {122, 31}, "進階資訊暫時無法讀取（Windows 31）", 2},
      {122, {}, "進階資訊暫時無法讀取（Windows 122）", 1},  // only QueryDisplayConfig's 122 is retried
      {-1, {}, "進階資訊暫時無法讀取（Windows 4294967295）", 1},
  };
  for (const auto& c : cases) {
    sim.clear_calls();
    sim.edit([&](SimRig& rig) {
      rig.display_config.buffer_sizes_status = c.buffer_status;
      rig.display_config.query_statuses = c.query_statuses;
    });
    EXPECT_EQ(read_display_details(sim), Result<DisplayDetailsMap>(fail(c.text)));
    EXPECT_EQ(sim.count(MonitorCall::get_display_config_buffer_sizes), c.buffer_calls) << c.text;
  }
}

TEST_F(ReadDisplayDetails, NoActivePathIsAnEmptyMap) {
  // Without paths the read still succeeds. An empty map and an error are different results for the
  // caller.
  sim.edit([](SimRig& rig) { rig.display_config = {}; });
  EXPECT_EQ(read_display_details(sim), Result<DisplayDetailsMap>(DisplayDetailsMap{}));
}

TEST_F(ReadDisplayDetails, ResolutionNeedsASourceModeWithinTheReturnedModes) {
  struct Case {
    std::uint32_t mode_index;
    std::uint32_t info_type;
    std::optional<std::uint32_t> reported_modes;
    std::optional<Resolution> resolution;
  };
  // The rig has one mode, so only index 0 can be valid. The usable count is the smaller of the
  // reported and the allocated one: 0 reported leaves index 0 outside, while 9 reported against 1
  // allocated gives 1, and index 0 resolves.
  const std::vector<Case> cases{
      {0, kDisplayModeInfoTypeSource, std::nullopt, Resolution{3840, 2160}},
      {0xFFFFFFFFu, kDisplayModeInfoTypeSource, std::nullopt, std::nullopt},
      {1, kDisplayModeInfoTypeSource, std::nullopt, std::nullopt},  // beyond the modes
      {0, 2, std::nullopt, std::nullopt},                           // a target mode
      {0, kDisplayModeInfoTypeSource, 0u, std::nullopt},            // fewer modes returned than allocated
      {0, kDisplayModeInfoTypeSource, 9u, Resolution{3840, 2160}},  // more: clamped to what was allocated
  };
  for (const auto& c : cases) {
    sim.edit([&](SimRig& rig) {
      rig.display_config.paths[0].path.source_mode_index = c.mode_index;
      rig.display_config.modes[0].info_type = c.info_type;
      rig.display_config.reported_mode_count = c.reported_modes;
    });
    EXPECT_EQ(only_record().resolution, c.resolution) << c.mode_index << " " << c.info_type;
  }
}

TEST_F(ReadDisplayDetails, ReturnedPathCountIsClampedToTheAllocation) {
  // One path is allocated while four are reported. Trusting the reported count would read past the
  // end of the buffer.
  sim.edit([](SimRig& rig) { rig.display_config.reported_path_count = 4; });
  EXPECT_EQ(only_record().persistent_id, kStableKey1);
}

TEST_F(ReadDisplayDetails, RefreshNeedsBothPartsOfTheRate) {
  // A zero denominator cannot be divided by and a zero numerator would give 0 Hz, so either one
  // makes the rate unknown.
  const std::vector<std::tuple<std::uint32_t, std::uint32_t, std::optional<double>>> cases{
      {0, 0, std::nullopt}, {60, 0, std::nullopt}, {0, 1, std::nullopt}, {60, 1, 60.0}, {60000, 1001, 60000.0 / 1001}};
  for (const auto& [numerator, denominator, hz] : cases) {
    edit_path([&](SimDisplayPath& p) {
      p.path.refresh_numerator = numerator;
      p.path.refresh_denominator = denominator;
    });
    EXPECT_EQ(only_record().refresh_hz, hz) << numerator << "/" << denominator;
  }
}

TEST_F(ReadDisplayDetails, UnreadableTargetNameKeepsTheOtherFields) {
  edit_path([](SimDisplayPath& p) { p.target_name_status = 31; });
  // The persistent id, the model and the manufacturer code depend on the target name and go
  // together. The connection, the rate and the resolution come from elsewhere and remain.
  const DisplayDetails expected{std::nullopt,   std::nullopt,           std::nullopt, "DisplayPort",
                                60000.0 / 1001, Resolution{3840, 2160}, std::nullopt};
  EXPECT_EQ(only_record(), expected);
}

TEST_F(ReadDisplayDetails, UnreadableSourceNameDropsOnlyThatPath) {
  sim.edit([](SimRig& rig) {
    rig.display_config.paths.push_back(display_path("\\\\.\\DISPLAY2", "\\\\?\\DISPLAY#ABC0001#y", 1));
    rig.display_config.modes.push_back(source_mode(1920, 1080));
    // The GDI name is the map's key, so a path whose source name cannot be read has no place in
    // the map. The second path is intact and must still be found, and the read as a whole
    // succeeds.
    rig.display_config.paths[0].source_name_status = 1;
  });
  const auto map = read_display_details(sim);
  ASSERT_TRUE(map.has_value());
  EXPECT_EQ(map->size(), 1u);
  EXPECT_EQ(map->at("\\\\.\\DISPLAY2").manufacturer_code, "ABC");
}

TEST_F(ReadDisplayDetails, NamesAreBlankOnlyWhenEmptyOrUnicodeWhiteSpace) {
  // A name that is not blank is kept as it stands, with its outer spaces: "  U2720Q " is not
  // trimmed.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
      {"", std::nullopt},         {" \t", std::nullopt}, {"\u3000\u00A0", std::nullopt},
      {"  U2720Q ", "  U2720Q "}, {"\u200B", "\u200B"},  // a zero-width space is not white space
  };
  for (const auto& [name, model] : cases) {
    // The same text goes into the name and the device path, so that one table checks the blank
    // rule for both; only the path is lower-cased afterwards.
    edit_path([&](SimDisplayPath& p) {
      p.friendly_name = u16(name);
      p.device_path = u16(name);
    });
    const DisplayDetails record = only_record();
    EXPECT_EQ(record.model, model) << name;
    EXPECT_EQ(record.persistent_id, model ? std::optional(ascii_lower(*model)) : std::nullopt) << name;
  }
}

TEST_F(ReadDisplayDetails, DevicePathIsLowerCasedInAsciiOnlyAndConvertedLossily) {
  // A surrogate without its partner becomes U+FFFD and the text after it is kept, so "AB", 0xD800,
  // "C" gives "ab", U+FFFD, "c". The lone surrogates are appended as numbers because a string
  // literal may not name them with an escape.
  const std::vector<std::pair<std::u16string, std::string>> cases{
      {u"\\\\?\\DISPLAY#ÄÖÜ1#Straße", "\\\\?\\display#ÄÖÜ1#straße"},
      {std::u16string(u"AB") + char16_t(0xD800) + u"C", "ab\uFFFDc"},
      {std::u16string(u"A") + char16_t(0xDC00), "a\uFFFD"},
      {std::u16string(128, u'X'), std::string(128, 'x')},  // full capacity, no NUL
  };
  for (const auto& [path, key] : cases) {
    edit_path([&](SimDisplayPath& p) { p.device_path = path; });
    EXPECT_EQ(only_record().persistent_id, key);
  }
}

TEST_F(ReadDisplayDetails, GdiNameOfFullCapacityIsKeptWhole) {
  // These 32 units leave no room for a terminating NUL, so the length has to be bounded by the
  // field's capacity. Losing a unit would change the map's key.
  const std::u16string name(32, u'D');
  edit_path([&](SimDisplayPath& p) { p.gdi_name = name; });
  const auto map = read_display_details(sim);
  ASSERT_TRUE(map.has_value());
  EXPECT_TRUE(map->contains(std::string(32, 'D')));
}

}  // namespace
}  // namespace sorivane
