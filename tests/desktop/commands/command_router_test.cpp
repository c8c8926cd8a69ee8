/*
 * Checks the command table and the path of a call through the router: finding the command by its
 * exact name, reading the arguments, taking the hardware lock where the table asks for it, running
 * the body and encoding the answer. The table tests need no shell; the others use a fixture that
 * starts one over a simulated rig. They judge a command by its answer and by what it left behind:
 * rig calls, raw brightness, settings and emitted events. The test and the shell share the
 * hardware lock, so a test can hold it to see who waits. Within a test, later calls often rely on
 * state left by earlier ones.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <vector>

#include "desktop/commands/command_table.hpp"
#include "desktop_fixture.hpp"

namespace sorivane::test {
namespace {

using ::testing::HasSubstr;

// The expected part of a table entry. The real entry works out its kind through a method, so the
// test compares the fields one by one.
struct Row {
  std::string_view name;
  CommandKind kind;
  CommandLock lock;
};

TEST(CommandTable, HoldsTheTwentyTwoCommandsWithTheirKindsAndLocks) {
  using enum CommandKind;
  using enum CommandLock;
  // The order counts too, since entry i is compared with table entry i. A new command needs a row
  // here at the same position.
  const std::vector<Row> expected{
      {"list_monitors", async, held},         {"quick_monitors", async, when_detecting},
      {"get_control_state", async, none},     {"set_brightness", async, held},
      {"set_brightness_single", async, held}, {"save_default", async, held},
      {"restore_default", async, held},       {"restore_defaults", async, held},
      {"set_auto_restore", async, held},      {"set_shortcuts", async, none},
      {"capture_shortcuts", sync, none},      {"automation_command", async, held},
      {"get_osd_state", async, none},         {"osd_visible", sync, none},
      {"identify_monitor", async, none},      {"get_color_monitors", async, held},
      {"set_color_temperature", async, held}, {"restore_color_temperatures", async, held},
      {"open_night_light", sync, none},       {"get_appearance", sync, none},
      {"set_appearance", async, none},        {"quick_panel_action", sync, none},
  };
  const auto table = command_table();
  // Must be an ASSERT: with a shorter table the loop below would read past its end.
  ASSERT_EQ(table.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(table[i].name, expected[i].name);
    EXPECT_EQ(table[i].kind(), expected[i].kind) << expected[i].name;
    EXPECT_EQ(table[i].lock, expected[i].lock) << expected[i].name;
    // Compares addresses, so the lookup has to return the table's own entry and not merely an
    // equal one, and no earlier entry may match the same name.
    EXPECT_EQ(find_command(expected[i].name), &table[i]);
  }
}

TEST(CommandTable, MatchesNamesByteForByte) {
  // Near misses on both sides: other case, a space before or after, one letter too few or too
  // many, and the empty name. None may be trimmed or matched by its beginning.
  for (const char* name : {"Set_brightness", "set_brightness ", " set_brightness", "set_brightnes", "", "shell:x",
                           "restore_color_temperaturesX"})
    EXPECT_EQ(find_command(name), nullptr) << name;
  // The name has 14 characters, so a length of 15 takes in the zero byte. A comparison that stops
  // at the zero would wrongly find the command.
  EXPECT_EQ(find_command(std::string_view("set_brightness\0", 15)), nullptr);
}

class CommandRouterTest : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    ASSERT_TRUE(start());
  }
  std::string brightness_args(std::uint32_t percent, const char* id = kFirstMonitor) {
    return nlohmann::json{{"id", id}, {"percent", percent}}.dump();
  }
  // Gives the value on the monitor's own scale, not a percentage, and needs a monitor that has a
  // brightness reading.
  std::uint32_t rig_raw_brightness(std::size_t desktop) {
    return api_->rig().desktop_monitors[desktop].physical[0].brightness->current;
  }
};

TEST_F(CommandRouterTest, UnknownNamesGetTheShellsNotFoundAnswer) {
  for (const char* name : {"Set_brightness", "set_brightness ", "Set_shortcuts", "capture_shortcuts "}) {
    // The arguments hold keys that the similarly named real commands ask for. A name matched too
    // loosely would then get past the argument checks and show up as a different answer.
    const auto answer = call(name, R"({"enabled":true,"id":"x","kelvin":4000,"action":"hide","suspended":true})");
    EXPECT_EQ(answer, Result<std::string>(fail(std::string("command ") + name + " not found"))) << name;
  }
  EXPECT_EQ(api_->calls().size(), 0u) << "nothing may run for an unknown name";
}

struct ArgumentCase {
  const char* command;
  const char* args;
  std::string expected;
};

TEST_F(CommandRouterTest, RefusesBadArgumentsBeforeAnythingRuns) {
  const std::string percent = "invalid args `percent` for command `set_brightness`: ";
  // What counts is how the number is written: 50.0 and 1e2 are whole in value but are refused as
  // floating point. 4294967296 is one more than a u32 can hold and fails as a wrong type of value,
  // while 4294967295 fits and fails later, at the range of 0 to 100, just as 101 does.
  const std::vector<ArgumentCase> cases{
      {"set_brightness", R"({"id":"x"})", percent + "command set_brightness missing required key percent"},
      {"set_brightness", R"({"id":"x","percent":-1})", percent + "invalid value: integer `-1`, expected u32"},
      {"set_brightness", R"({"id":"x","percent":50.5})", percent + "invalid type: floating point `50.5`, expected u32"},
      {"set_brightness", R"({"id":"x","percent":"50"})", percent + "invalid type: string \"50\", expected u32"},
      {"set_brightness", R"({"id":"x","percent":50.0})", percent + "invalid type: floating point `50`, expected u32"},
      {"set_brightness", R"({"id":"x","percent":1e2})", percent + "invalid type: floating point `100`, expected u32"},
      {"set_brightness", R"({"id":"x","percent":4294967296})",
       percent + "invalid value: integer `4294967296`, expected u32"},
      {"set_brightness", R"({"id":"x","percent":101})", "亮度必須介於 0 到 100"},
      {"set_brightness_single", R"({"id":"x","percent":4294967295})", "亮度必須介於 0 到 100"},
      // The id is read first, so its failure wins over the bad percent.
      {"set_brightness", R"({"id":7,"percent":101})",
       "invalid args `id` for command `set_brightness`: invalid type: integer `7`, expected a string"},
      {"save_default", R"({})",
       "invalid args `id` for command `save_default`: command save_default missing "
       "required key id"},
      {"restore_defaults", R"({"ids":["a",1]})",
       "invalid args `ids` for command `restore_defaults`: invalid type: integer `1`, expected a string"},
      {"set_auto_restore", R"({"key":"k","enabled":"yes"})",
       "invalid args `enabled` for command `set_auto_restore`: invalid type: string \"yes\", expected a boolean"},
      {"set_appearance", R"({"appearance":"blue"})",
       "invalid args `appearance` for command `set_appearance`: unknown variant `blue`, expected one of `system`, "
       "`light`, `dark`"},
  };
  for (const auto& c : cases) {
    const auto answer = call(c.command, c.args);
    ASSERT_FALSE(answer.has_value()) << c.command << " " << c.args;
    EXPECT_EQ(answer.error(), c.expected) << c.command << " " << c.args;
  }
  // The rig was not touched by any of the cases, so each refusal came before the command's own
  // work.
  EXPECT_EQ(api_->calls().size(), 0u);
}

TEST_F(CommandRouterTest, RefusesABytesPayloadAndUnparsableJsonNamingTheKey) {
  // Goes to the shell directly because the payload has to be marked as bytes.
  const auto bytes = answer_of(shell_->call("main", "save_default", "raw", CallPayload::Kind::bytes));
  EXPECT_EQ(bytes, Result<std::string>(fail("invalid args `id` for command `save_default`: command save_default "
                                            "expected a value for key id but the IPC call used a bytes payload")));
  const auto broken = call("save_default", "{");
  ASSERT_FALSE(broken.has_value());
  EXPECT_THAT(broken.error(), HasSubstr("invalid args `id` for command `save_default`: "));
}

TEST_F(CommandRouterTest, EncodesEachKindOfResult) {
  const auto listed = call("list_monitors");
  ASSERT_TRUE(listed.has_value()) << listed.error();
  const auto monitors = nlohmann::json::parse(*listed);
  ASSERT_EQ(monitors.size(), 3u);
  EXPECT_EQ(monitors[0]["id"], kFirstMonitor);
  EXPECT_EQ(monitors[0]["brightness"], 70);
  EXPECT_TRUE(monitors[2]["brightness"].is_null());

  EXPECT_EQ(call("set_brightness", brightness_args(100)), Result<std::string>("100"));
  // A JSON -0 is accepted as 0, while -1 is refused as out of range for a u32.
  EXPECT_EQ(call("set_brightness_single", R"({"id":"\\\\.\\DISPLAY1:0","percent":-0})"), Result<std::string>("0"));
  EXPECT_EQ(rig_raw_brightness(0), 0u);
  EXPECT_EQ(call("set_brightness", brightness_args(40)), Result<std::string>("40"));
  // Stores the 40 set just before as the default. The next call moves the monitor to 90, so the 40
  // returned by restore_default must come from the stored value.
  EXPECT_EQ(call("save_default", nlohmann::json{{"id", kFirstMonitor}}.dump()), Result<std::string>("null"));
  EXPECT_EQ(call("set_brightness", brightness_args(90)), Result<std::string>("90"));
  EXPECT_EQ(call("restore_default", nlohmann::json{{"id", kFirstMonitor}}.dump()), Result<std::string>("40"));
  EXPECT_EQ(rig_raw_brightness(0), 40u);

  // One id is known and one is not. The command still succeeds, and the failed id appears in the
  // list of errors inside the result.
  const auto restored = call("restore_defaults", nlohmann::json{{"ids", {kFirstMonitor, "nope"}}}.dump());
  EXPECT_EQ(restored, Result<std::string>(R"({"restored":1,"errors":["nope：未連接或尚未儲存預設"]})"));
  const auto osd = call("get_osd_state");
  ASSERT_TRUE(osd.has_value());
  EXPECT_EQ(nlohmann::json::parse(*osd)["changes"][0]["percent"], 40);
  EXPECT_EQ(call("get_appearance"), Result<std::string>(R"("dark")"));

  const auto state = call("get_control_state");
  ASSERT_TRUE(state.has_value());
  // The state keeps the brightness by monitor id, and it must follow the last restore, not the 90
  // set before it.
  EXPECT_EQ(nlohmann::json::parse(*state)["brightness"][kFirstMonitor], 40);
}

TEST_F(CommandRouterTest, AWheelStepMovesACoarseMonitorAtLeastAsManyOfItsOwnStepsAsItHasNotches) {
  // The second monitor's scale runs from 0 to 10: from raw 7, 66 % is raw 7 again.
  const auto single = [&](std::uint32_t percent, const char* step) {
    // Returns the answer or the error text as one string, so the table below can hold both kinds
    // of outcome in the same field.
    nlohmann::json args{{"id", kSecondMonitor}, {"percent", percent}};
    // The step is parsed as JSON, so "null" sends the key with a null value, while a null pointer
    // leaves the key out. Both must act the same.
    if (step) args["step"] = nlohmann::json::parse(step);
    const auto answer = call("set_brightness_single", args.dump());
    return answer.has_value() ? *answer : answer.error();
  };
  const std::string invalid = "invalid args `step` for command `set_brightness_single`: ";
  struct Case {
    const char* step;  // the argument's JSON; none: left out
    std::string answer;
    std::uint32_t raw_after;
  };
  // Each case starts at raw 7, which is 70 %. Without a step, 66 % is 6.6 on this scale, rounds to
  // 7 and moves nothing. With step 1 the monitor goes down at least one raw step, to 6 or 60 %;
  // with step 3 it goes to 4 or 40 %. The largest u32 stops at 0 and does not wrap round. Refused
  // steps leave raw 7.
  const std::vector<Case> cases{
      {nullptr, "70", 7},
      {"null", "70", 7},
      {"1", "60", 6},
      {"3", "40", 4},
      {"4294967295", "0", 0},
      {"0", "步進次數必須至少為 1", 7},
      {"true", invalid + "invalid type: boolean `true`, expected u32", 7},
      {"-1", invalid + "invalid value: integer `-1`, expected u32", 7},
      {"1.5", invalid + "invalid type: floating point `1.5`, expected u32", 7},
      {R"("2")", invalid + R"(invalid type: string "2", expected u32)", 7},
  };
  for (const Case& c : cases) {
    // Puts the monitor back to raw 7 before each case, since the one before may have moved it.
    ASSERT_EQ(single(70, nullptr), "70");
    EXPECT_EQ(single(66, c.step), c.answer) << (c.step ? c.step : "absent");
    EXPECT_EQ(rig_raw_brightness(1), c.raw_after) << (c.step ? c.step : "absent");
  }
  ASSERT_EQ(single(0, nullptr), "0");
  EXPECT_EQ(single(0, "2"), "0") << "a step at its bound stays there";
  EXPECT_EQ(rig_raw_brightness(1), 0u);
}

TEST_F(CommandRouterTest, PassesTheControllersFailureTextsUnchanged) {
  EXPECT_EQ(call("set_brightness", brightness_args(50, "nope")), Result<std::string>(fail("螢幕已移除")));
  // No default has been saved in this test, so there is nothing to restore; the same holds for the
  // automatic restore below.
  EXPECT_EQ(call("restore_default", nlohmann::json{{"id", kFirstMonitor}}.dump()),
            Result<std::string>(fail("請先儲存預設亮度")));
  EXPECT_EQ(call("set_auto_restore", R"({"key":"k","enabled":true})"),
            Result<std::string>(fail("請先儲存此螢幕的預設亮度")));
}

TEST_F(CommandRouterTest, QuickMonitorsDetectsOnlyWhenTheCacheIsEmpty) {
  const auto first = call("quick_monitors");
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(nlohmann::json::parse(*first).size(), 3u);
  const auto detections = api_->count(MonitorCall::enum_display_monitors);
  // Without this check the comparison below would also hold if neither call had detected anything.
  EXPECT_GT(detections, 0u);
  // The second answer must equal the first while the count of detections stands still, so it comes
  // from the cache.
  EXPECT_EQ(call("quick_monitors"), first);
  EXPECT_EQ(api_->count(MonitorCall::enum_display_monitors), detections);
}

TEST_F(CommandRouterTest, AnswersAnEmptyListWhenNoMonitorIsFound) {
  // Empties the display configuration along with the monitors, so that the rig does not describe
  // displays that are no longer there.
  api_->edit([](SimRig& rig) {
    rig.desktop_monitors.clear();
    rig.display_config.paths.clear();
    rig.display_config.modes.clear();
  });
  EXPECT_EQ(call("list_monitors"), Result<std::string>("[]"));
}

TEST_F(CommandRouterTest, LockFreeCommandsAnswerWhileTheLockIsHeldAndLockedOnesWait) {
  auto held = hardware_lock_.lock();
  ASSERT_TRUE(held.has_value());
  const auto waiting = call_later("set_brightness", brightness_args(30));
  // The same command that is waiting above answers at once when its percent is out of range: the
  // arguments are checked before the lock is taken.
  EXPECT_EQ(call("set_brightness", brightness_args(101)), Result<std::string>(fail("亮度必須介於 0 到 100")));
  EXPECT_TRUE(call("get_control_state").has_value());
  EXPECT_EQ(call("get_osd_state"), Result<std::string>("null"));
  EXPECT_EQ(call("get_appearance"), Result<std::string>(R"("dark")"));
  EXPECT_EQ(waiting.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  // Replacing the guard with a failure releases the lock, and the waiting call can then finish
  // with its 30.
  held = fail("released");
  EXPECT_EQ(answer_of(waiting), Result<std::string>("30"));
}

TEST_F(CommandRouterTest, GetControlStateIsAnsweredDuringALongDetection) {
  Latch latch;
  // Stops the detection inside the rig until the latch is opened, which stands in for a slow
  // monitor.
  api_->set_call_observer([&](const SimMonitorApi::Call& call) {
    if (call.op == MonitorCall::enum_display_monitors) latch.arrive_and_wait();
  });
  const auto listing = call_later("list_monitors");
  // Without this wait the state might be asked for before the detection has begun, and the test
  // would prove nothing.
  latch.wait_for_arrival();
  EXPECT_TRUE(call("get_control_state").has_value());
  latch.open();
  // Also makes sure the listing has ended before the latch, which the observer holds by reference,
  // goes out of scope.
  EXPECT_TRUE(answer_of(listing).has_value());
}

TEST_F(CommandRouterTest, AFailingLockedBodyPoisonsOnlyTheLockedCommands) {
  // The exception leaves the body while the lock is held, which poisons the lock; the router turns
  // the exception into an error text that names the command.
  api_->set_call_observer([](const SimMonitorApi::Call& call) {
    if (call.op == MonitorCall::enum_display_monitors) throw std::runtime_error("the rig broke");
  });
  EXPECT_EQ(call("list_monitors"), Result<std::string>(fail("task list_monitors failed: the rig broke")));
  // Takes the observer away, so that the failures below can come from the poisoned lock alone and
  // not from another throw.
  api_->set_call_observer({});
  EXPECT_TRUE(hardware_lock_.is_poisoned());

  for (const char* command : {"list_monitors", "quick_monitors", "set_brightness", "set_brightness_single",
                              "save_default", "restore_default", "restore_defaults", "set_auto_restore"}) {
    // One set of arguments holds the keys that the commands in the list need, so none of them is
    // refused for its arguments before it reaches the lock.
    const auto answer = call(
        command,
        nlohmann::json{{"id", kFirstMonitor}, {"percent", 5}, {"ids", {kFirstMonitor}}, {"key", "k"}, {"enabled", true}}
            .dump());
    EXPECT_EQ(answer, Result<std::string>(fail(kPoisonedLockText))) << command;
  }
  EXPECT_EQ(api_->count(MonitorCall::set_monitor_brightness), 0u);
  EXPECT_TRUE(call("get_control_state").has_value());
  EXPECT_EQ(call("get_osd_state"), Result<std::string>("null"));
  EXPECT_EQ(call("get_appearance"), Result<std::string>(R"("dark")"));
}

TEST_F(CommandRouterTest, SetAppearanceSavesThenThemesEveryWindowAndTellsEveryPage) {
  ASSERT_TRUE(shell_->window("quick-panel"));  // built by setup
  EXPECT_EQ(call("set_appearance", R"({"appearance":"light"})"), Result<std::string>("null"));
  EXPECT_EQ(shell_->window_state("main")->theme, Theme::light);
  EXPECT_EQ(shell_->window_state("quick-panel")->theme, Theme::light);
  // The event carries the new value as JSON, which is why the text includes the quotes.
  EXPECT_EQ(shell_->emitted().back(), (EmittedEvent{"appearance-changed", R"("light")"}));
  EXPECT_EQ(call("get_appearance"), Result<std::string>(R"("light")"));
  EXPECT_EQ(snapshot().settings.appearance, Appearance::light);

  // A window that refuses its theme does not stop the others; "system" clears the theme.
  shell_->inject_failure(FakeOp::set_theme, "no theme", "main");
  EXPECT_EQ(call("set_appearance", R"({"appearance":"system"})"), Result<std::string>("null"));
  EXPECT_EQ(shell_->window_state("quick-panel")->theme, Theme::none);

  // Sending the event is the last step. When it fails the command reports the error, but the
  // setting has already been saved, as the check of the snapshot shows.
  shell_->inject_failure(FakeOp::emit, "pages gone");
  EXPECT_EQ(call("set_appearance", R"({"appearance":"dark"})"), Result<std::string>(fail("pages gone")));
  EXPECT_EQ(snapshot().settings.appearance, Appearance::dark);
}

TEST_F(CommandRouterTest, SetAppearanceThatCannotBeSavedChangesNoThemeAndSendsNothing) {
  // An unresolvable settings folder makes every save fail with its text.
  stop_shell();
  // Set between stopping and starting again, because the shell from SetUp is already running with
  // the old options.
  options_.app_data_folder = fail("no folder");
  ASSERT_TRUE(start());
  // Counted after the start, so events sent while starting up do not matter.
  const auto events = shell_->emitted().size();
  EXPECT_EQ(call("set_appearance", R"({"appearance":"light"})"), Result<std::string>(fail("no folder")));
  // The save comes first, so when it fails the window keeps its dark theme and no page hears of a
  // change.
  EXPECT_EQ(shell_->window_state("main")->theme, Theme::dark);
  EXPECT_EQ(shell_->emitted().size(), events);
}

}  // namespace
}  // namespace sorivane::test
