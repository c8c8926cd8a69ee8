// Registering the saved shortcuts, the capture pause, set_shortcuts' failure matrix and the event handler.
#include "desktop/shortcuts/shortcut_registration.hpp"

#include <fstream>
#include <functional>
#include <sstream>

#include "controller/hardware_control_lock.hpp"
#include "desktop/background_ticker_start.hpp"
#include "desktop/shortcuts/hotkeys.hpp"
#include "desktop_fixture.hpp"

namespace sorivane::test {
namespace {

using std::chrono::seconds;

// Parses a literal that has to be a correct accelerator: the value is taken without looking at an
// error first.
Shortcut shortcut(std::string_view text) { return parse_accelerator(text).value(); }

// Sends the bindings through the same validation as the real registration, so ids and order come
// from there. The order matters because the tests compare whole vectors with what the fake holds.
std::vector<Shortcut> shortcuts_of(const Bindings& bindings) {
  std::vector<Shortcut> all;
  const auto parsed = validate_bindings(bindings).value();
  for (const ParsedBinding& binding : parsed) all.push_back(Shortcut{binding.modifiers, binding.key, binding.id});
  return all;
}

// The registration error up to the key. The key's own name follows without its modifiers: holding
// Ctrl+Alt+KeyS elsewhere gives kTaken + "KeyS".
const std::string kTaken = "快捷鍵無法註冊，可能已被其他程式使用：HotKey already registered: ";

// The ticker's view of what setup registered, with something run in the gap between finding the capture
// expired and registering the saved set again.
class GapInTheTicker final : public ShortcutMachinery {
 public:
  GapInTheTicker(Shell& shell, std::function<void()> in_the_gap) : inner_(shell), in_the_gap_(std::move(in_the_gap)) {}
  bool is_busy() override { return inner_.is_busy(); }
  // The number is fetched before the callback runs and returned afterwards, so a capture begun
  // inside the callback is newer than the number handed on. With nothing expired the callback is
  // skipped.
  std::optional<CaptureNumber> end_expired_capture() override {
    const auto expired = inner_.end_expired_capture();
    if (expired) in_the_gap_();
    return expired;
  }
  // Passes the old number on unchanged, which leaves it to the real machinery to notice that
  // another capture has begun since.
  Reregistration register_after_capture(CaptureNumber expired, bool enabled, const Bindings& bindings) override {
    return inner_.register_after_capture(expired, enabled, bindings);
  }

 private:
  ShellShortcutMachinery inner_;
  std::function<void()> in_the_gap_;
};

class ShortcutRegistrationTest : public DesktopTest {
 protected:
  fs::path settings_file() { return folder_ / "com.sorivane.desktop" / "profiles.json"; }
  // Gives nullopt when the file can't be opened, which keeps a missing file apart from an empty
  // one. Binary mode keeps the bytes as they are, so two readings can be compared exactly.
  std::optional<std::string> saved_text() {
    std::ifstream in(settings_file(), std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::optional<std::string> shortcuts_error() { return snapshot().shortcuts_error; }
  // Dereferences the state entry unchecked, so call it only once setup has put a ShortcutCapture
  // there.
  ShortcutCapture& capture() { return *shell_->state().get<ShortcutCapture>(); }
  ManualClock& clock() { return shell_->manual_clock(); }
  // One cycle of the background ticker over what setup registered; whether it ended a capture.
  bool expire_through_the_ticker() {
    // Read before the cycle: without it, a cycle that found no capture at all would look like one
    // that ended a capture, since both leave no deadline.
    const bool armed = capture().deadline().has_value();
    // A new object for each call is enough, because the capture and the registered set are reached
    // through the shell and outlive it.
    ShellShortcutMachinery shortcuts(*shell_);
    ticker_cycle(*controller(), shortcuts, hardware_lock_);
    return armed && !capture().deadline().has_value();
  }
  // The expected set after an ordinary start. Its indexes follow the order of registration, which
  // the rollback test uses to name single ids.
  const std::vector<Shortcut> defaults_ = shortcuts_of(default_bindings());
};

TEST_F(ShortcutRegistrationTest, SetupRegistersTheSavedSetOrRecordsWhyNot) {
  ASSERT_TRUE(start().has_value());
  EXPECT_EQ(shortcuts_->registered(), defaults_);
  EXPECT_EQ(shortcuts_error(), std::nullopt);

  build_shell();
  // Taken before the start, so setup's own registration runs into it. One refused shortcut leaves
  // the whole set unregistered, not just the one that was taken.
  shortcuts_->hold_elsewhere(shortcut("Ctrl+Alt+KeyS"));
  ASSERT_TRUE(shell_->start().has_value()) << "a taken shortcut does not stop the start";
  EXPECT_TRUE(shortcuts_->registered().empty());
  EXPECT_EQ(shortcuts_error(), kTaken + "KeyS");
}

TEST_F(ShortcutRegistrationTest, WithoutTheServiceEveryRegistrationSaysSo) {
  const std::string no_service = "無法使用全域快捷鍵服務";
  // Has to be set before start(), because setup is what tries to open the service.
  shortcut_service_opens_ = false;
  ASSERT_TRUE(start().has_value()) << "a missing service does not stop the start";
  EXPECT_EQ(shortcuts_error(), no_service) << "the page shows the error of the control snapshot";
  EXPECT_EQ(call("capture_shortcuts", R"({"suspended":true})").error(), no_service);
  // Ending a capture registers the saved set again, so it meets the missing service just as
  // beginning one does.
  EXPECT_EQ(call("capture_shortcuts", R"({"suspended":false})").error(), no_service);
  EXPECT_EQ(shortcuts_error(), no_service);
}

TEST_F(ShortcutRegistrationTest, APartialRegistrationIsRolledBackAndInvalidBindingsChangeNothing) {
  ASSERT_TRUE(start().has_value());
  // The default bindings plus a shortcut for restore_color. The ids of the default ones stay the
  // same, so defaults_ can still name them in the history below.
  Bindings five = default_bindings();
  five.restore_color = "Ctrl+Alt+KeyR";
  shortcuts_->hold_elsewhere(shortcut("Ctrl+Alt+Digit0"));
  const Status outcome = register_shortcuts(*shell_, true, five);
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error(), kTaken + "Digit0");
  EXPECT_TRUE(shortcuts_->registered().empty());
  const std::vector<std::string> history = shortcuts_->history();
  // The last five entries belong to this one call. The old set is dropped, two shortcuts register,
  // the third (Digit0) is refused, and the closing unregister_all takes the first two back.
  // Shortcuts after the refused one are not tried.
  EXPECT_EQ(std::vector<std::string>(history.end() - 5, history.end()),
            (std::vector<std::string>{"unregister_all", "register " + std::to_string(defaults_[0].id),
                                      "register " + std::to_string(defaults_[1].id),
                                      "register " + std::to_string(defaults_[2].id), "unregister_all"}));

  Bindings bad = default_bindings();
  // Just below the accepted range of 1 to 20.
  bad.step = 0;
  // Moves restore off Digit0, which is still held elsewhere, so that this set can register and
  // give the next checks something to lose.
  five.restore = "Ctrl+Alt+Digit1";
  ASSERT_TRUE(register_shortcuts(*shell_, true, five).has_value());
  const auto registered = shortcuts_->registered();
  // Validation comes before the old set is dropped, even when the call would only disable the
  // shortcuts; otherwise bad bindings would cost the user the working set.
  EXPECT_EQ(register_shortcuts(*shell_, false, bad).error(), "快捷鍵步進必須介於 1 到 20%");
  EXPECT_EQ(shortcuts_->registered(), registered) << "nothing changes, also when disabled";
  // With valid bindings, disabling succeeds and simply leaves nothing registered.
  ASSERT_TRUE(register_shortcuts(*shell_, false, five).has_value());
  EXPECT_TRUE(shortcuts_->registered().empty());

  // Dropping the old set is the first step of a registration, so its failure ends the call and its
  // text is returned without a prefix.
  shortcuts_->fail_unregister("unregister refused");
  EXPECT_EQ(register_shortcuts(*shell_, true, five).error(), "unregister refused");
}

// Timeline in seconds from the first call: the deadline is 30, the second call at 20 moves it to
// 50, the ticker does nothing at 49 and ends the capture at 50. The deadline counts from the
// latest call and is not added to the old one, which would give 60.
TEST_F(ShortcutRegistrationTest, ACaptureLastsThirtySecondsFromItsLastExtensionAndTheTickerEndsIt) {
  ASSERT_TRUE(start().has_value());
  const auto first = clock().now();
  ASSERT_EQ(call("capture_shortcuts", R"({"suspended":true})"), "null");
  EXPECT_TRUE(shortcuts_->registered().empty());
  EXPECT_EQ(capture().deadline(), first + seconds(30));

  clock().advance(seconds(20));
  ASSERT_EQ(call("capture_shortcuts", R"({"suspended":true})"), "null");
  EXPECT_EQ(capture().deadline(), first + seconds(50));
  clock().advance(seconds(29));
  EXPECT_FALSE(expire_through_the_ticker());
  EXPECT_TRUE(shortcuts_->registered().empty());
  // Now exactly at the deadline, which already counts as expired.
  clock().advance(seconds(1));
  EXPECT_TRUE(expire_through_the_ticker());
  EXPECT_EQ(shortcuts_->registered(), defaults_);
  EXPECT_EQ(capture().deadline(), std::nullopt);
  // The capture is gone, so another cycle has nothing to end.
  EXPECT_FALSE(expire_through_the_ticker());

  // Ended by the page, also without a capture: the outcome is stored and returned.
  shortcuts_->hold_elsewhere(shortcut("Ctrl+Alt+ArrowUp"));
  EXPECT_EQ(call("capture_shortcuts", R"({"suspended":false})").error(), kTaken + "ArrowUp");
  EXPECT_EQ(shortcuts_error(), kTaken + "ArrowUp");
  EXPECT_TRUE(shortcuts_->registered().empty());
  // Beginning a capture first unregisters the shortcuts. When that fails they may still be active,
  // so no capture is recorded and the ticker gets nothing to end.
  shortcuts_->fail_unregister("unregister refused");
  ASSERT_EQ(call("capture_shortcuts", R"({"suspended":true})").error(), "unregister refused");
  EXPECT_EQ(capture().deadline(), std::nullopt) << "no deadline after a failed unregister";
}

TEST_F(ShortcutRegistrationTest, ACaptureBegunAsTheTickerEndsTheOldOneStaysInForce) {
  ASSERT_TRUE(start().has_value());
  ASSERT_EQ(call("capture_shortcuts", R"({"suspended":true})"), "null");
  // Brings the clock exactly to the deadline, so the next cycle finds the capture expired.
  clock().advance(kCaptureLength);
  // A marker text: it would be replaced by a failed registration and cleared by a successful one,
  // so finding it afterwards shows that neither was recorded.
  controller()->set_shortcuts_error("earlier");
  // The page asks for a new capture after the old one was ended but before the saved set is
  // registered. Registering then would take the keys away from the recorder in the middle of its
  // work. A failed ASSERT in the lambda leaves only the lambda, not the test.
  GapInTheTicker ticker_with_a_new_capture(
      *shell_, [&] { ASSERT_EQ(call("capture_shortcuts", R"({"suspended":true})"), "null"); });
  ticker_cycle(*controller(), ticker_with_a_new_capture, hardware_lock_);
  EXPECT_TRUE(shortcuts_->registered().empty()) << "the recorder keeps its keys";
  // The clock has not moved since the gap, so the new capture's full length counts from the
  // present time.
  EXPECT_EQ(capture().deadline(), clock().now() + kCaptureLength);
  EXPECT_EQ(shortcuts_error(), "earlier") << "nothing was registered, so there is no outcome to record";

  clock().advance(kCaptureLength);
  EXPECT_TRUE(expire_through_the_ticker()) << "the new capture ends in its own time";
  EXPECT_EQ(shortcuts_->registered(), defaults_);
  EXPECT_EQ(shortcuts_error(), std::nullopt);
}

TEST_F(ShortcutRegistrationTest, SetShortcutsRegistersSavesAndClearsTheError) {
  ASSERT_TRUE(start().has_value());
  controller()->set_shortcuts_error("earlier");
  // Fields left out of the bindings take their defaults, as the expected value below shows: only
  // increase and step differ from default_bindings().
  ASSERT_EQ(call("set_shortcuts", R"({"enabled":true,"bindings":{"increase":"Ctrl+Alt+KeyU","step":7}})"), "null");
  Bindings expected = default_bindings();
  expected.increase = "Ctrl+Alt+KeyU";
  expected.step = 7;
  EXPECT_EQ(shortcuts_->registered(), shortcuts_of(expected));
  EXPECT_EQ(snapshot().settings.bindings, expected);
  EXPECT_NE(saved_text()->find("Ctrl+Alt+KeyU"), std::string::npos);
  EXPECT_EQ(shortcuts_error(), std::nullopt);

  controller()->set_shortcuts_error("earlier");
  // Null and a partial object differ: an object fills its gaps with defaults, while null leaves
  // the saved bindings, here KeyU and step 7, as they were.
  ASSERT_EQ(call("set_shortcuts", R"({"enabled":false,"bindings":null})"), "null");
  EXPECT_TRUE(shortcuts_->registered().empty());
  EXPECT_FALSE(snapshot().settings.shortcuts_enabled);
  EXPECT_EQ(snapshot().settings.bindings, expected) << "null keeps the saved bindings";
  EXPECT_EQ(shortcuts_error(), std::nullopt);
}

TEST_F(ShortcutRegistrationTest, SetShortcutsFailuresPutTheOldSetBack) {
  ASSERT_TRUE(start().has_value());
  // Saves once so that there is a file; the later comparisons with file_before then compare real
  // contents.
  ASSERT_EQ(call("set_shortcuts", R"({"enabled":true})"), "null");
  const auto file_before = saved_text();
  controller()->set_shortcuts_error("earlier");

  // Refused by validation, before a shortcut is touched. The error goes only to the caller, so the
  // stored text stays "earlier".
  EXPECT_EQ(call("set_shortcuts", R"({"enabled":false,"bindings":{"step":0}})").error(), "快捷鍵步進必須介於 1 到 20%");
  EXPECT_EQ(shortcuts_->registered(), defaults_);
  EXPECT_EQ(shortcuts_error(), "earlier");

  // Now the bindings are valid but the registration fails. The old set is registered again, the
  // error is both returned and stored, and the file is left alone.
  shortcuts_->hold_elsewhere(shortcut("Ctrl+Alt+KeyU"));
  EXPECT_EQ(call("set_shortcuts", R"({"enabled":true,"bindings":{"increase":"Ctrl+Alt+KeyU"}})").error(),
            kTaken + "KeyU");
  EXPECT_EQ(shortcuts_->registered(), defaults_) << "the old set is back";
  EXPECT_EQ(shortcuts_error(), kTaken + "KeyU");
  EXPECT_EQ(saved_text(), file_before);

  // ArrowDown belongs to the old set, so putting that set back fails too. Both errors are joined
  // into one text, the new set's first, and no shortcut is left registered.
  shortcuts_->hold_elsewhere(shortcut("Ctrl+Alt+ArrowDown"));
  const std::string both = kTaken + "KeyU" + "；舊快捷鍵亦無法恢復：" + kTaken + "ArrowDown";
  EXPECT_EQ(call("set_shortcuts", R"({"enabled":true,"bindings":{"increase":"Ctrl+Alt+KeyU"}})").error(), both);
  EXPECT_TRUE(shortcuts_->registered().empty());
  EXPECT_EQ(shortcuts_error(), both);
  EXPECT_EQ(saved_text(), file_before);
}

TEST_F(ShortcutRegistrationTest, MalformedArgumentsAreRefusedBeforeAnythingRuns) {
  ASSERT_TRUE(start().has_value());
  const auto history = shortcuts_->history();
  struct Case {
    const char* command;
    const char* args;
    const char* expected;
  };
  for (const Case& c : std::vector<Case>{
           {"set_shortcuts", R"({"bindings":null})",
            "invalid args `enabled` for command `set_shortcuts`: command set_shortcuts missing required key enabled"},
           {"set_shortcuts", R"({"enabled":true,"bindings":5})",
            "invalid args `bindings` for command `set_shortcuts`: invalid type: integer `5`, expected struct Bindings"},
           {"capture_shortcuts", R"({"suspended":"yes"})",
            "invalid args `suspended` for command `capture_shortcuts`: invalid type: string \"yes\", expected a "
            "boolean"},
       })
    EXPECT_EQ(call(c.command, c.args).error(), c.expected) << c.args;
  // An unchanged history shows that the arguments were refused before a single unregister or
  // register call, not that the old set was put back afterwards.
  EXPECT_EQ(shortcuts_->history(), history);
}

TEST_F(ShortcutRegistrationTest, ARefusedSaveRegistersTheOldSetAgainAndLeavesTheErrorAlone) {
  // The start still succeeds without a data folder; the failure shows only when set_shortcuts
  // tries to save.
  options_.app_data_folder = fail("no roaming folder");
  ASSERT_TRUE(start().has_value());
  controller()->set_shortcuts_error("earlier");
  EXPECT_EQ(call("set_shortcuts", R"({"enabled":true,"bindings":{"increase":"Ctrl+Alt+KeyU"}})").error(),
            "no roaming folder");
  // By the time the save fails the new set may already have replaced the old one, so the old one
  // must be registered again. The stored error concerns registration only, and the settings in
  // memory keep the old bindings as well.
  EXPECT_EQ(shortcuts_->registered(), defaults_);
  EXPECT_EQ(shortcuts_error(), "earlier");
  EXPECT_EQ(snapshot().settings.bindings, default_bindings());
}

TEST_F(ShortcutRegistrationTest, OnlyAnEnabledIncreaseOrDecreaseRepeatsAndNoPressCountsBeforeSetup) {
  {
    // A shell that went through no setup has no Hotkeys in its state. The handler has to put up
    // with that and must not create one.
    FakeShell bare(FakeShellOptions{}, ShellHandlers{});
    shortcut_event_handler(bare, shortcut("Ctrl+Alt+ArrowUp"), ShortcutState::pressed);
    EXPECT_EQ(bare.state().get<Hotkeys>(), nullptr);
  }
  ASSERT_TRUE(start().has_value());
  Hotkeys& hotkeys = *shell_->state().get<Hotkeys>();
  // Keeps the worker waiting, so no failing batch disarms a repeat between a press and its check.
  auto held = hardware_control_lock().lock();
  ASSERT_TRUE(held.has_value());
  struct Case {
    const char* pressed;
    bool enabled;
    bool repeats;
  };
  // The cases share one Hotkeys and their order counts: ArrowDown leaves a repeat armed, so the
  // false expected for Digit0 also shows that the earlier repeat is gone by then.
  for (const Case& c : std::vector<Case>{{"Ctrl+Alt+ArrowUp", true, true},
                                         {"Ctrl+Alt+ArrowDown", true, true},
                                         {"Ctrl+Alt+Digit0", true, false},
                                         {"Ctrl+Alt+KeyS", true, false},
                                         {"Ctrl+Alt+ArrowUp", false, false}}) {
    // Changes the controller's settings without registering anything, so the handler is tested on
    // what it reads from the settings at the moment of the press.
    ASSERT_TRUE(controller()->save_shortcuts(c.enabled, default_bindings()).has_value());
    shortcut_event_handler(*shell_, shortcut(c.pressed), ShortcutState::pressed);
    EXPECT_EQ(hotkeys.armed_repeat().has_value(), c.repeats) << c.pressed << (c.enabled ? "" : " disabled");
  }
}

}  // namespace
}  // namespace sorivane::test
