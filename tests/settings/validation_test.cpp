/*
 * Probes the limits of settings validation with values on either side of them. validate_settings
 * gives a plain yes or no for a whole Settings, whereas validate_scene_name and
 * parse_schedule_time explain a refusal with a text, and the former returns the trimmed name on
 * success. Small builders supply valid parts, so a table row only has to spell out what it is
 * about.
 */
#include "settings/validation.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace sorivane {
namespace {

// Applies a change to default settings and returns the result, so a row stays a single expression.
// The defaults are valid, so a refusal comes from the change alone.
Settings with(std::function<void(Settings&)> change) {
  Settings s;
  change(s);
  return s;
}

Scene scene(std::string id, std::string name = "場景") { return {std::move(id), std::move(name), {}}; }

// The defaults are a valid time and one day, because an empty day list is refused. The id is
// fixed, so the row with 64 schedules also shows that repeated schedule ids pass.
Schedule schedule(std::string scene_id, std::string time = "07:00", std::vector<std::uint32_t> days = {0}) {
  return {"t", std::move(scene_id), std::move(time), std::move(days), true};
}

std::string repeat(std::string_view piece, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += piece;
  return out;
}

BaselineMap baselines(std::size_t count) {
  BaselineMap map;
  // Numbered keys are needed because a map would fold equal ones into a single entry; the scene
  // and schedule lists can be filled with copies.
  for (std::size_t i = 0; i < count; ++i) map["k" + std::to_string(i)] = {"n", 6500, std::nullopt};
  return map;
}

TEST(ValidateSettings, Table) {
  struct Case {
    const char* name;
    Settings settings;
    bool valid;
  };
  const Case cases[] = {
      {"defaults", Settings{}, true},
      {"32 scenes", with([](Settings& s) { s.scenes.assign(32, scene("s")); }), true},
      {"33 scenes", with([](Settings& s) { s.scenes.assign(33, scene("s")); }), false},
      {"64 schedules", with([](Settings& s) {
         // The scene must exist, or the schedules would be refused for naming an unknown one and
         // not for their number.
         s.scenes = {scene("s")};
         s.schedules.assign(64, schedule("s"));
       }),
       true},
      {"65 schedules", with([](Settings& s) {
         s.scenes = {scene("s")};
         s.schedules.assign(65, schedule("s"));
       }),
       false},
      {"64 baselines", with([](Settings& s) { s.color_baselines = baselines(64); }), true},
      {"65 baselines", with([](Settings& s) { s.color_baselines = baselines(65); }), false},
      {"profile 100", with([](Settings& s) {
         s.profiles["k"] = {"n", 100, false, {}};
       }),
       true},
      {"profile 101", with([](Settings& s) {
         s.profiles["k"] = {"n", 101, false, {}};
       }),
       false},
      {"target 100", with([](Settings& s) {
         s.scenes = {{"s", "n", {{"k", {"n", 100, {}}}}}};
       }),
       true},
      {"target 101", with([](Settings& s) {
         s.scenes = {{"s", "n", {{"k", {"n", 101, {}}}}}};
       }),
       false},
      {"blank scene name", with([](Settings& s) { s.scenes = {scene("s", "\xE3\x80\x80")}; }), false},
      {"baseline key 4096 bytes", with([](Settings& s) {
         // Key length is measured in bytes, with 4096 the last accepted. The empty name is no
         // fault in a baseline, unlike in a scene.
         s.color_baselines[std::string(4096, 'k')] = {"", 4000, {}};
       }),
       true},
      {"baseline key 4097 bytes", with([](Settings& s) {
         s.color_baselines[std::string(4097, 'k')] = {"", 4000, {}};
       }),
       false},
      {"baseline key empty", with([](Settings& s) {
         s.color_baselines[""] = {"", 4000, {}};
       }),
       false},
      {"kelvin 6000", with([](Settings& s) {
         // Refused although 4000, 6500 and 11500 all pass, so a plain check between a lowest and a
         // highest value would not do.
         s.color_baselines["k"] = {"", 6000, {}};
       }),
       false},
      {"kelvin 11500", with([](Settings& s) {
         s.color_baselines["k"] = {"", 11500, {}};
       }),
       true},
      {"baseline name 1024 bytes", with([](Settings& s) {
         s.color_baselines["k"] = {std::string(1024, 'n'), 4000, {}};
       }),
       true},
      {"baseline name 1025 bytes", with([](Settings& s) {
         s.color_baselines["k"] = {std::string(1025, 'n'), 4000, {}};
       }),
       false},
      {"disabled schedule naming no scene", with([](Settings& s) {
         s.scenes = {scene("s")};
         s.schedules = {schedule("x")};
         // Switching a schedule off does not exempt it: the scene it names must still exist.
         s.schedules[0].enabled = false;
       }),
       false},
      {"schedule without scenes", with([](Settings& s) { s.schedules = {schedule("s")}; }), false},
      {"schedule with a bad time", with([](Settings& s) {
         s.scenes = {scene("s")};
         s.schedules = {schedule("s", "7:00")};
       }),
       false},
      {"repeated scene ids and an empty profile key", with([](Settings& s) {
         // Scene ids need not be unique, and a profile key may be empty although a baseline key
         // may not.
         s.scenes = {scene("s"), scene("s")};
         s.profiles[""] = {"", 0, false, {}};
       }),
       true},
      {"bindings step 0", with([](Settings& s) { s.bindings.step = 0; }), false},
      {"colliding bindings", with([](Settings& s) { s.bindings.restore = s.bindings.increase; }), false},
  };
  for (const Case& c : cases) EXPECT_EQ(validate_settings(c.settings), c.valid) << c.name;
}

TEST(ValidateSceneName, CountsCharactersAfterTrimming) {
  // Each of these characters takes three bytes in UTF-8, so 40 of them are 120 bytes: the limit
  // counts characters.
  EXPECT_EQ(validate_scene_name(repeat("亮", 40)).value(), repeat("亮", 40));
  // Trimming covers more than ASCII blanks: a no-break space goes from the front and an
  // ideographic space from the end. A name made only of such blanks is therefore empty, and
  // refused.
  EXPECT_EQ(validate_scene_name(" \xC2\xA0閱讀\xE3\x80\x80 ").value(), "閱讀");
  const std::string refused[] = {repeat("亮", 41), "", "\xE3\x80\x80\xE3\x80\x80", " \t\n"};
  for (const std::string& name : refused) EXPECT_EQ(validate_scene_name(name).error(), kSceneNameLengthText) << name;
}

TEST(ParseScheduleTime, TimesAndDays) {
  struct Case {
    const char* time;
    std::vector<std::uint32_t> days;
    std::string_view error;  // empty when accepted
  };
  // A time is five characters with the colon in the middle. A space may stand in for a leading
  // zero, so " 7:05" passes, while "7:05" is too short and "7:5  " has its colon in the wrong
  // place. Days run from 0 to 6, at least one is needed, and order and repeats do not matter.
  const Case cases[] = {
      {"00:00", {0}, ""},
      {"23:59", {6}, ""},
      {" 7:05", {0}, ""},
      {"07: 5", {0}, ""},
      {"7:05", {0}, kScheduleTimeText},
      {"24:00", {0}, kScheduleTimeText},
      {"12:60", {0}, kScheduleTimeText},
      {"07:05 ", {0}, kScheduleTimeText},
      {"7:5  ", {0}, kScheduleTimeText},
      {"07-05", {0}, kScheduleTimeText},
      {"0a:05", {0}, kScheduleTimeText},
      {"", {0}, kScheduleTimeText},
      {"07:05", {}, kScheduleDaysText},
      {"07:05", {7}, kScheduleDaysText},
      {"07:05", {0, 4294967295u}, kScheduleDaysText},
      {"07:05", {0, 0}, ""},
      {"07:05", {6, 0}, ""},
      {"7:00", {}, kScheduleTimeText},  // the time is judged first
  };
  for (const Case& c : cases) {
    const Status result = parse_schedule_time({"t", "s", c.time, c.days, true});
    if (c.error.empty()) {
      EXPECT_TRUE(result) << c.time;
    } else {
      // Ends the test before error() is read from a result that has none.
      ASSERT_FALSE(result) << c.time;
      EXPECT_EQ(result.error(), c.error) << c.time;
    }
  }
}

}  // namespace
}  // namespace sorivane
