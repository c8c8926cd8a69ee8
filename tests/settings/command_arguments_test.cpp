/*
 * Pins how command arguments arriving as JSON or as raw bytes become typed values, and the exact
 * text of each refusal. The inner readers turn a JSON value into a command and report bare errors;
 * the decoders around them first pick the argument by its key, then put the command's and the
 * argument's name in front of any error. The same pattern is checked for automation commands,
 * shortcut bindings and the appearance. The readers check the shape of the data, not whether it
 * makes sense.
 */
#include "settings/command_arguments.hpp"

#include <gtest/gtest.h>

namespace sorivane {
namespace {

using Command = AutomationCommand;
using nlohmann::json;

// Wraps parsed JSON as a payload, the form the decoders take; the raw bytes form is built directly
// in the tests.
CommandPayload args(const char* text) { return CommandPayload{json::parse(text)}; }

// Skips the payload and the lookup by key, so errors appear without the prefix the decoder adds.
Result<Command> read_command(const char* text) { return deserialize_automation_command(json::parse(text)); }

TEST(AutomationCommandArg, AcceptedForms) {
  struct Case {
    const char* json;
    Command expected;
  };
  // A one-digit hour and a day numbered 9 are accepted, which shows that the reader checks types
  // and leaves times and day ranges alone.
  Schedule odd_schedule{"t", "s", "7:00", {9}, true};
  // The expected result for both ways of writing the mode as an object.
  SyncSettings absolute{false, SyncMode::absolute, {}};
  // A command is an object with a "kind" or an array that starts with the kind, followed by the
  // fields in order. A missing or null scene id gives no id, while "" stays an empty one. Sync
  // settings may leave out any field, even all of them, and the same mode can be written as
  // "absolute", {"absolute":null} or {"absolute":{}}. Extra members are skipped, so preview_osd
  // doesn't look at its "id".
  const Case cases[] = {
      {R"({"kind":"save_scene","name":"n"})", {Command::SaveScene{std::nullopt, "n"}}},
      {R"({"kind":"save_scene","name":"n","id":null})", {Command::SaveScene{std::nullopt, "n"}}},
      {R"({"kind":"save_scene","name":"n","id":""})", {Command::SaveScene{"", "n"}}},
      {R"(["save_scene",null,"n"])", {Command::SaveScene{std::nullopt, "n"}}},
      {R"({"kind":"rename_scene","id":"i","name":""})", {Command::RenameScene{"i", ""}}},
      {R"({"kind":"delete_scene","id":"i","extra":[1,{"x":2}],"more":5})", {Command::DeleteScene{"i"}}},
      {R"(["apply_scene","i"])", {Command::ApplyScene{"i"}}},
      {R"({"kind":"save_schedule","schedule":{"id":"t","scene_id":"s","time":"7:00","days":[9],"enabled":true}})",
       {Command::SaveSchedule{odd_schedule}}},
      {R"(["save_schedule",["t","s","7:00",[9],true]])", {Command::SaveSchedule{odd_schedule}}},
      {R"({"kind":"delete_schedule","id":"t"})", {Command::DeleteSchedule{"t"}}},
      {R"({"kind":"set_sync","sync":{}})", {Command::SetSync{SyncSettings{}}}},
      {R"({"kind":"set_sync","sync":[]})", {Command::SetSync{SyncSettings{}}}},
      {R"({"kind":"set_sync","sync":{"mode":{"absolute":{}}}})", {Command::SetSync{absolute}}},
      {R"({"kind":"set_sync","sync":{"mode":{"absolute":null}}})", {Command::SetSync{absolute}}},
      {R"({"kind":"set_sync","sync":[true,"absolute",["a","a"]]})",
       {Command::SetSync{SyncSettings{true, SyncMode::absolute, {"a", "a"}}}}},
      {R"({"kind":"set_osd","enabled":false})", {Command::SetOsd{false}}},
      {R"({"kind":"preview_osd","id":5,"x":null})", {Command::PreviewOsd{}}},
      {R"(["preview_osd"])", {Command::PreviewOsd{}}},
  };
  for (const Case& c : cases) {
    const auto read = read_command(c.json);
    // The parser's error is printed along with the JSON, since the row alone doesn't tell which
    // field was refused.
    ASSERT_TRUE(read) << c.json << ": " << read.error();
    EXPECT_EQ(*read, c.expected) << c.json;
  }
}

TEST(AutomationCommandArg, RefusalTexts) {
  struct Case {
    const char* json;
    const char* error;
  };
  // The kind is settled before any field is read, so a wrong "name" ahead of an unknown kind goes
  // unreported. Array lengths don't count the kind: ["save_scene","n"] has length 1. Elements are
  // read in order, so ["rename_scene",5] fails on the number and not on the missing name. Too few
  // elements and too many have different wordings. A schedule lacking both "id" and "enabled" is
  // reported for "id", the earlier field.
  const Case cases[] = {
      {R"(["save_scene","n"])",
       "invalid length 1, expected struct variant AutomationCommand::SaveScene with 2 elements"},
      {R"(["preview_osd",1])", "invalid length 1, expected 0 elements in sequence"},
      {R"(["delete_scene","a","b"])", "invalid length 2, expected 1 element in sequence"},
      {R"(["rename_scene","a","b","c"])", "invalid length 3, expected 2 elements in sequence"},
      {R"(["rename_scene",5])", "invalid type: integer `5`, expected a string"},
      {R"(["set_osd"])", "invalid length 0, expected struct variant AutomationCommand::SetOsd with 1 element"},
      {R"({"kind":"Save_Scene"})",
       "unknown variant `Save_Scene`, expected one of `save_scene`, `rename_scene`, `delete_scene`, "
       "`apply_scene`, `save_schedule`, `delete_schedule`, `set_sync`, `set_osd`, `preview_osd`"},
      {R"({"kind":3})", "invalid type: integer `3`, expected variant identifier"},
      {R"({"name":5,"kind":"nope"})",
       "unknown variant `nope`, expected one of `save_scene`, `rename_scene`, `delete_scene`, "
       "`apply_scene`, `save_schedule`, `delete_schedule`, `set_sync`, `set_osd`, `preview_osd`"},
      {"{}", "missing field `kind`"},
      {"[]", "missing field `kind`"},
      {R"({"Kind":"set_osd"})", "missing field `kind`"},
      {R"("save_scene")", "invalid type: string \"save_scene\", expected internally tagged enum AutomationCommand"},
      {"null", "invalid type: null, expected internally tagged enum AutomationCommand"},
      {R"({"kind":"set_osd","enabled":"true"})", "invalid type: string \"true\", expected a boolean"},
      {R"({"kind":"set_osd","enabled":1})", "invalid type: integer `1`, expected a boolean"},
      {R"({"kind":"set_osd"})", "missing field `enabled`"},
      {R"({"kind":"save_scene"})", "missing field `name`"},
      {R"({"kind":"rename_scene","id":1,"name":2})", "invalid type: integer `1`, expected a string"},
      {R"({"kind":"rename_scene","name":"n"})", "missing field `id`"},
      {R"({"kind":"set_sync","sync":null})", "invalid type: null, expected struct SyncSettings"},
      {R"({"kind":"set_sync","sync":{"mode":{}}})", "invalid value: map, expected map with a single key"},
      {R"({"kind":"set_sync","sync":{"mode":{"a":null,"b":null}}})",
       "invalid value: map, expected map with a single key"},
      {R"({"kind":"set_sync","sync":{"mode":{"Absolute":1}}})",
       "unknown variant `Absolute`, expected `relative` or `absolute`"},
      {R"({"kind":"set_sync","sync":{"mode":{"absolute":1}}})", "invalid type: integer `1`, expected unit"},
      {R"({"kind":"set_sync","sync":{"mode":{"absolute":{"x":1}}}})", "invalid type: map, expected unit"},
      {R"({"kind":"set_sync","sync":{"mode":5}})", "invalid type: integer `5`, expected string or map"},
      {R"({"kind":"set_sync","sync":{"members":"a"}})", "invalid type: string \"a\", expected a sequence"},
      {R"({"kind":"set_sync","sync":{"members":["a",1]}})", "invalid type: integer `1`, expected a string"},
      {R"({"kind":"set_sync","sync":[false,"relative",[],4]})", "invalid length 4, expected 3 elements in sequence"},
      {R"({"kind":"set_sync","sync":{"enabled":null}})", "invalid type: null, expected a boolean"},
      {R"({"kind":"save_schedule","schedule":"x"})", "invalid type: string \"x\", expected struct Schedule"},
      {R"({"kind":"save_schedule","schedule":{"scene_id":"s","time":"07:00","days":[]}})", "missing field `id`"},
      {R"({"kind":"save_schedule","schedule":{"id":"t","scene_id":"s","time":"07:00","days":[-1],"enabled":true}})",
       "invalid value: integer `-1`, expected u32"},
      {R"({"kind":"save_schedule","schedule":{"id":"t","scene_id":"s","time":"07:00","days":[1.5],"enabled":true}})",
       "invalid type: floating point `1.5`, expected u32"},
      {R"({"kind":"save_schedule","schedule":{"id":"t","scene_id":"s","time":"07:00","days":[4294967296],"enabled":true}})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"kind":"save_schedule","schedule":{"id":"t","scene_id":"s","time":"07:00","days":{},"enabled":true}})",
       "invalid type: map, expected a sequence"},
      {R"({"kind":"save_schedule","schedule":{"id":"t","scene_id":"s","time":"07:00","days":[],"enabled":0}})",
       "invalid type: integer `0`, expected a boolean"},
      {R"({"kind":"save_schedule","schedule":["t","s","07:00",[]]})",
       "invalid length 4, expected struct Schedule with 5 elements"},
      {R"({"kind":"save_schedule","schedule":["t","s","07:00",[],true,1]})",
       "invalid length 6, expected 5 elements in sequence"},
  };
  for (const Case& c : cases) {
    const auto read = read_command(c.json);
    // Reading the error below requires a failed result.
    ASSERT_FALSE(read) << c.json;
    EXPECT_EQ(read.error(), c.error) << c.json;
  }
}

TEST(AutomationCommandArg, StringDescriptionEscapes) {
  // The JSON escapes are decoded on parsing, so the reader sees a real quote, backslash and line
  // break.
  const auto read = read_command(R"({"kind":"set_osd","enabled":"q\"b\\c\nd"})");
  ASSERT_FALSE(read);
  // The message escapes them again, which keeps it on one line; in this raw string the backslashes
  // are part of the expected text.
  EXPECT_EQ(read.error(), R"(invalid type: string "q\"b\\c\nd", expected a boolean)");
}

TEST(AutomationCommandArg, DecodingWrapsEveryFailure) {
  // The key itself is absent here, so the inner message names the key and the command, and the
  // prefix names them once more.
  const auto missing = decode_automation_command_arg(args("{}"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(),
            "invalid args `command` for command `automation_command`: "
            "command automation_command missing required key command");

  // The key is present but holds an empty object, so the inner message is the command reader's
  // own.
  const auto bad = decode_automation_command_arg(args(R"({"command":{}})"));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "invalid args `command` for command `automation_command`: missing field `kind`");

  // Raw bytes have no keys to look up, so they are refused for their form, whatever they contain.
  const auto bytes = decode_automation_command_arg(CommandPayload{RawBytesPayload{"\x01\x02"}});
  ASSERT_FALSE(bytes);
  EXPECT_EQ(bytes.error(),
            "invalid args `command` for command `automation_command`: command automation_command expected a value "
            "for key command but the IPC call used a bytes payload");

  const auto good = decode_automation_command_arg(args(R"({"command":{"kind":"preview_osd"}})"));
  ASSERT_TRUE(good) << good.error();
  // A good argument comes out as the bare command, without its key.
  EXPECT_EQ(*good, Command{Command::PreviewOsd{}});
}

TEST(BindingsArg, NothingKeepsTheSavedBindings) {
  // An absent key and an explicit null both succeed with an empty optional. This differs from the
  // automation command, where a missing key is an error.
  EXPECT_EQ(decode_bindings_arg(args(R"({"enabled":true})")).value(), std::nullopt);
  EXPECT_EQ(decode_bindings_arg(args(R"({"bindings":null})")).value(), std::nullopt);
  // Fields not given come from the defaults and not from any saved bindings, so {"step":7} equals
  // fresh bindings with just the step changed.
  Bindings seven;
  seven.step = 7;
  EXPECT_EQ(decode_bindings_arg(args(R"({"bindings":{"step":7}})")).value(), seven);
  // The later of two equal keys wins in the parsed arguments.
  EXPECT_EQ(decode_bindings_arg(args(R"({"bindings":{"step":1,"step":7}})")).value(), seven);
}

TEST(BindingsArg, FailuresAreWrapped) {
  EXPECT_EQ(decode_bindings_arg(args(R"({"bindings":{"increase":null}})")).error(),
            "invalid args `bindings` for command `set_shortcuts`: invalid type: null, expected a string");
  // Called directly, this function returns its error without the "invalid args" prefix, and it
  // takes the command and key names that go into the message from its caller.
  EXPECT_EQ(bindings_arg_from_value(CommandPayload{RawBytesPayload{}}, "set_shortcuts", "bindings").error(),
            "command set_shortcuts expected a value for key bindings but the IPC call used a bytes payload");
}

TEST(AppearanceArg, Table) {
  struct Case {
    const char* json;
    std::optional<Appearance> value;
    // The part after the common prefix; null in rows that expect a value.
    const char* error;
  };
  // An appearance is a plain name or an object with that name as its one key and null as the
  // value. {"light":{}} is refused here, although the sync mode inside an automation command
  // accepts an empty object in that place. Names are case-sensitive, and null is an error rather
  // than a request for the default.
  const Case cases[] = {
      {R"({"appearance":"dark"})", Appearance::dark, nullptr},
      {R"({"appearance":{"light":null}})", Appearance::light, nullptr},
      {R"({"appearance":"system"})", Appearance::system, nullptr},
      {R"({"appearance":{"light":{}}})", std::nullopt, "invalid type: map, expected unit"},
      {R"({"appearance":"Dark"})", std::nullopt, "unknown variant `Dark`, expected one of `system`, `light`, `dark`"},
      {R"({"appearance":null})", std::nullopt, "invalid type: null, expected string or map"},
      {R"({"appearance":true})", std::nullopt, "invalid type: boolean `true`, expected string or map"},
      {R"({"appearance":[]})", std::nullopt, "invalid type: sequence, expected string or map"},
      {R"({"appearance":{}})", std::nullopt, "invalid value: map, expected map with a single key"},
      {"{}", std::nullopt, "command set_appearance missing required key appearance"},
  };
  for (const Case& c : cases) {
    const auto read = appearance_arg_from_value(args(c.json));
    // The expected value decides the branch, so the null error of an accepted row never reaches
    // the string concatenation below.
    if (c.value) {
      ASSERT_TRUE(read) << c.json << ": " << read.error();
      EXPECT_EQ(*read, *c.value);
    } else {
      ASSERT_FALSE(read) << c.json;
      EXPECT_EQ(read.error(), std::string("invalid args `appearance` for command `set_appearance`: ") + c.error);
    }
  }
}

TEST(AppearanceArg, WrittenAsAPlainJsonString) {
  // The quotes belong to the result: the response is JSON text and not the bare name.
  EXPECT_EQ(encode_appearance_response(Appearance::dark), "\"dark\"");
  EXPECT_EQ(appearance_to_json(Appearance::light), "\"light\"");
}

}  // namespace
}  // namespace sorivane
