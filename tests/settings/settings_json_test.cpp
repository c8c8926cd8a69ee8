/*
 * Fixes the exact text settings are written as and the set of JSON documents that can be read back
 * into them. Writing gives compact or pretty text with members in a fixed order and maps sorted by
 * key. Reading is looser: a record may be an object or an array, unknown members are skipped, and
 * the outer levels fill in defaults. Shape and integer width are judged during reading, but limits
 * such as the highest percent are left to validation.
 */
#include "settings/settings_json.hpp"

#include <gtest/gtest.h>

#include "settings/json_reader.hpp"

namespace sorivane {
namespace {

// Compared byte for byte, so a reordered member or a changed default fails the test. The adjacent
// literals join without a newline between them.
constexpr const char* kDefaultCompact =
    R"({"color_baselines":{},"appearance":"dark","profiles":{},"shortcuts_enabled":true,)"
    R"("bindings":{"restore_color":null,"increase":"Ctrl+Alt+ArrowUp","decrease":"Ctrl+Alt+ArrowDown",)"
    R"("restore":"Ctrl+Alt+Digit0","cycle_scene":"Ctrl+Alt+KeyS","step":5,"target":null},)"
    R"("scenes":[],"schedules":[],"sync":{"enabled":false,"mode":"relative","members":[]},"osd_enabled":true})";

// Two spaces per level, empty maps and lists closed on the same line, and no newline after the
// last brace.
constexpr const char* kDefaultPretty = R"({
  "color_baselines": {},
  "appearance": "dark",
  "profiles": {},
  "shortcuts_enabled": true,
  "bindings": {
    "restore_color": null,
    "increase": "Ctrl+Alt+ArrowUp",
    "decrease": "Ctrl+Alt+ArrowDown",
    "restore": "Ctrl+Alt+Digit0",
    "cycle_scene": "Ctrl+Alt+KeyS",
    "step": 5,
    "target": null
  },
  "scenes": [],
  "schedules": [],
  "sync": {
    "enabled": false,
    "mode": "relative",
    "members": []
  },
  "osd_enabled": true
})";

// Moves all nine top-level members off their defaults, so one that is lost in writing or reading
// breaks the round trip.
Settings full_settings() {
  Settings s;
  s.color_baselines["\\\\?\\display#b"] = {"寬螢幕", 6500, 17};
  s.appearance = Appearance::light;
  // Profile keys go in as b, a, B, é and must come out in byte order as B, a, b, é.
  s.profiles["b"] = {"B", 40, true, std::nullopt};
  s.profiles["a"] = {"名稱\n第二行", 100, false, 15};
  // Mixes characters that JSON requires to be escaped (tab, quote, backslash, 0x01) with two it
  // lets through as they are (0x7F and the slash). The input source is the largest 32-bit unsigned
  // value.
  s.profiles["B"] = {"tab\tquote\"back\\slash\x01\x7F/", 0, false, 4294967295u};
  s.profiles["\xC3\xA9"] = {"e", 1, false, std::nullopt};
  s.shortcuts_enabled = false;
  s.bindings.restore_color = "Ctrl+Alt+KeyC";
  s.bindings.target = "@cursor";
  s.scenes.push_back({"s1", "夜間", {{"k2", {"m2", 30, 1}}, {"k1", {"m1", 20, std::nullopt}}}});
  // The days must come back as 6, 0, 0, neither sorted nor freed of repeats.
  s.schedules.push_back({"t1", "s1", "07:30", {6, 0, 0}, false});
  s.sync = {true, SyncMode::absolute, {"k1", "k2"}};
  s.osd_enabled = false;
  return s;
}

TEST(SettingsJson, DefaultsWriteTheGoldenTexts) {
  EXPECT_EQ(serialize_settings(Settings{}), kDefaultCompact);
  EXPECT_EQ(serialize_settings_pretty(Settings{}), kDefaultPretty);
}

TEST(SettingsJson, BothStylesReadBackEqual) {
  for (const Settings& s : {Settings{}, full_settings()}) {
    EXPECT_EQ(deserialize_settings(serialize_settings(s)).value(), s);
    EXPECT_EQ(deserialize_settings(serialize_settings_pretty(s)).value(), s);
  }
}

TEST(SettingsJson, MapsInByteOrderAndStringsEscapedOnlyWhereRequired) {
  const std::string text = serialize_settings(full_settings());
  // In the raw literal \t is a backslash and a t, just as the output spells it. The byte 0x7F
  // needs an ordinary literal, which also carries the slash and the closing quote.
  EXPECT_NE(text.find(R"("profiles":{"B":{"name":"tab\tquote\"back\\slash\u0001)"
                      "\x7F/\""),
            std::string::npos)
      << text;
  const auto pos = [&](const char* needle) { return text.find(needle); };
  // Capitals sort first because 'B' is 0x42 and 'a' is 0x61.
  EXPECT_LT(pos(R"("B":{)"), pos(R"("a":{)"));
  EXPECT_LT(pos(R"("a":{)"), pos(R"("b":{)"));
  EXPECT_LT(pos(R"("b":{)"), pos("\"\xC3\xA9\":{"));  // bytes above 0x7F sort after ASCII
  EXPECT_NE(pos(R"("name":"名稱\n第二行")"), std::string::npos);
  // The targets went in as k2, k1. They come out sorted, and an unset input source is written as
  // null, not left out.
  EXPECT_NE(pos(R"("targets":{"k1":{"name":"m1","percent":20,"input_source":null},"k2")"), std::string::npos);
  EXPECT_NE(pos(R"("days":[6,0,0])"), std::string::npos);
}

TEST(SettingsJson, RecordWriters) {
  EXPECT_EQ(serialize_profile({"n", 5, true, std::nullopt}),
            R"({"name":"n","percent":5,"auto_restore":true,"input_source":null})");
  EXPECT_EQ(serialize_baseline_pretty({"n", 6500, 3}),
            "{\n  \"name\": \"n\",\n  \"kelvin\": 6500,\n  \"input_source\": 3\n}");
  EXPECT_EQ(serialize_scene({"i", "n", {}}), R"({"id":"i","name":"n","targets":{}})");
  EXPECT_EQ(serialize_scene_pretty({"i", "n", {}}), "{\n  \"id\": \"i\",\n  \"name\": \"n\",\n  \"targets\": {}\n}");
  EXPECT_EQ(serialize_schedule({"i", "s", "07:00", {}, true}),
            R"({"id":"i","scene_id":"s","time":"07:00","days":[],"enabled":true})");
  // A lone enum value is a complete JSON string, quotes included, and the pretty style has nothing
  // to indent in it.
  EXPECT_EQ(write_sync_mode(SyncMode::absolute), "\"absolute\"");
  EXPECT_EQ(write_appearance_pretty(Appearance::system), "\"system\"");
}

TEST(SettingsJson, AcceptedDocuments) {
  Settings sync_on;
  sync_on.sync.enabled = true;
  Settings light;
  light.appearance = Appearance::light;
  Settings later_profile;
  // When a map key repeats, the last entry wins: "first" is read and then replaced by "second".
  later_profile.profiles["k"] = {"second", 2, false, std::nullopt};
  Settings four_billion;
  // Any 32-bit percent can be read, although validation refuses everything from 101 upward.
  four_billion.profiles["k"] = {"n", 4294967295u, false, std::nullopt};
  Settings array_form;
  // Array positions follow the written member order: baselines, appearance, profiles. The six
  // positions after them are missing and keep their defaults.
  array_form.appearance = Appearance::system;
  array_form.profiles["k"] = {"n", 1, true, std::nullopt};
  struct Case {
    const char* json;
    Settings expected;
  };
  // Some forms are easy to overlook. An empty array is a Settings with every position missing.
  // Member names are case-sensitive, so "Appearance" counts as unknown and is skipped along with
  // its nested value. An enum may also be an object with one member, named after the variant and
  // holding null.
  const Case cases[] = {
      {"{}", Settings{}},
      {"[]", Settings{}},
      {"\r\n {} \n\n", Settings{}},
      {R"({"sync":{"enabled":true}})", sync_on},
      {R"({"sync":[true]})", sync_on},
      {R"({"Appearance":"light","note":{"deep":[1,{"x":null}]}})", Settings{}},
      {R"({"appearance":{"light":null}})", light},
      {R"({"profiles":{"k":{"name":"first","percent":1,"auto_restore":true},"k":["second",2,false]}})", later_profile},
      {R"({"profiles":{"k":{"name":"n","percent":4294967295,"auto_restore":false,"note":1}}})", four_billion},
      {R"([{}, "system", {"k":["n",1,true,null]}])", array_form},
  };
  for (const Case& c : cases) {
    const auto read = deserialize_settings(c.json);
    ASSERT_TRUE(read) << c.json << ": " << read.error();
    EXPECT_EQ(*read, c.expected) << c.json;
  }
}

TEST(SettingsJson, RefusedDocuments) {
  // Stops right after the colon, so a case adds a value and three closing braces. The kind of
  // number decides, not its worth: 50.0 and 5e1 are refused as floating, -0 as signed, and
  // 4294967296 is one past the 32-bit range.
  const std::string profile_prefix = R"({"profiles":{"k":{"name":"n","auto_restore":true,"percent":)";
  // A repeated member of a record is refused, unlike a repeated map key. Defaults also end at the
  // records inside the maps: a profile without auto_restore is refused, though one without
  // input_source is accepted.
  const std::string refused[] = {
      "null",
      R"("text")",
      R"({"sync":null})",
      R"({"appearance":null})",
      R"({"appearance":"Light"})",
      R"({"appearance":{"light":0}})",
      R"({"appearance":{"light":{}}})",
      R"({"appearance":{"light":null,"dark":null}})",
      R"({"sync":{"mode":{"absolute":{}}}})",
      R"({"scenes":[],"scenes":[]})",
      R"({"sync":{"enabled":true,"enabled":false}})",
      R"({"osd_enabled":1})",
      profile_prefix + "50.0}}}",
      profile_prefix + "5e1}}}",
      profile_prefix + "-1}}}",
      profile_prefix + "-0}}}",
      profile_prefix + "\"50\"}}}",
      profile_prefix + "4294967296}}}",
      profile_prefix + "null}}}",
      R"({"profiles":{"k":{"name":"n","percent":1}}})",
      R"({"profiles":{"k":{"name":"n","percent":1,"auto_restore":true,"input_source":-1}}})",
      R"({"profiles":{"k":["n",1,true,null,5]}})",
      R"({"profiles":{"k":"bad","k":{"name":"n","percent":1,"auto_restore":true}}})",  // every member is read
      R"({"profiles":[]})",
      R"({"color_baselines":{"k":["n",6500]}})",
      R"({"scenes":[{"id":"s","name":"n","targets":{"k":["n",5]}}]})",
      R"({"scenes":[["s","n"]]})",
      R"({"schedules":[{"id":"t","scene_id":"s","time":"07:00","days":[1]}]})",
      R"({"schedules":[{"id":"t","scene_id":"s","time":"07:00","days":[1.5],"enabled":true}]})",
      R"({"sync":{"members":[1]}})",
      R"([{},"dark",{},true,{},[],[],{},true,null])",
      R"({"bindings":null})",
  };
  for (const std::string& json : refused) EXPECT_FALSE(deserialize_settings(json)) << json;
}

// A short array names the record and its required count, a long one the count of all fields.
TEST(SettingsJson, ArrayLengthTexts) {
  struct Case {
    const char* json;
    const char* error;
  };
  // A Profile has four fields, of which input_source may be missing: 2 elements fall short of the
  // required 3, and 5 exceed the full 4. A Baseline is stricter as an array than as an object,
  // where input_source may be left out; the array needs all three. Settings requires no element,
  // so it can only be too long.
  const Case cases[] = {
      {R"({"profiles":{"k":["n",1]}})", "invalid length 2, expected struct Profile with 3 elements"},
      {R"({"profiles":{"k":["n",1,true,null,5]}})", "invalid length 5, expected 4 elements in sequence"},
      {R"({"color_baselines":{"k":["n",6500]}})", "invalid length 2, expected struct Baseline with 3 elements"},
      {R"({"scenes":[{"id":"s","name":"n","targets":{"k":["n",5,null,1]}}]})",
       "invalid length 4, expected 3 elements in sequence"},
      {R"({"scenes":[["s","n"]]})", "invalid length 2, expected struct Scene with 3 elements"},
      {R"([{},"dark",{},true,{},[],[],{},true,null])", "invalid length 10, expected 9 elements in sequence"},
  };
  for (const Case& c : cases) {
    const auto read = deserialize_settings(c.json);
    ASSERT_FALSE(read) << c.json;
    EXPECT_EQ(read.error(), c.error) << c.json;
  }
}

TEST(SettingsJson, UnknownMembersAreGoneAfterTheNextWrite) {
  const auto read =
      deserialize_settings(R"({"profiles":{"k":{"name":"n","percent":1,"auto_restore":true,"note":"x"}}})");
  ASSERT_TRUE(read);
  // The closing brace right after input_source shows that nothing follows it, so the unknown note
  // was not carried along.
  EXPECT_NE(serialize_settings(*read).find(R"("k":{"name":"n","percent":1,"auto_restore":true,"input_source":null})"),
            std::string::npos);
}

TEST(SettingsJson, BaselineMapAndEnumNames) {
  // Covers both record forms in one map, with the keys out of order, so the dump below shows
  // sorting and the filled-in null together.
  const auto node = parse_json_document(R"({"b":{"name":"x","kelvin":5000},"a":["y",4000,2]})");
  ASSERT_TRUE(node);
  // Takes a parsed node, not text, so the caller has to parse and check the document first.
  const auto map = deserialize_baseline_map(*node);
  ASSERT_TRUE(map) << map.error();
  EXPECT_EQ(dump_compact(baseline_map_to_json(*map)),
            R"({"a":{"name":"y","kelvin":4000,"input_source":2},"b":{"name":"x","kelvin":5000,"input_source":null}})");
  EXPECT_EQ(sync_mode_from_str("absolute").value(), SyncMode::absolute);
  // Matching is case-sensitive and the message quotes the name as given. Two variants are joined
  // by "or", while the three appearances are listed after "one of".
  EXPECT_EQ(sync_mode_from_str("Absolute").error(), "unknown variant `Absolute`, expected `relative` or `absolute`");
  EXPECT_EQ(appearance_from_str("x").error(), "unknown variant `x`, expected one of `system`, `light`, `dark`");
}

}  // namespace
}  // namespace sorivane
