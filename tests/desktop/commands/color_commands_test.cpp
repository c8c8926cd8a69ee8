// The warm-colour commands over the fake shell and the built-in rig: one monitor with both warm presets
// at 6500 K, one without colour control, one without DDC/CI.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <nlohmann/json.hpp>

#include "desktop/shortcuts/hold_repeat.hpp"
#include "desktop_fixture.hpp"
#include "platform/fake/fake_uri_launcher.hpp"

namespace sorivane::test {
namespace {

// Records whether the hardware-control lock was free when the repeat was stopped.
class RecordingHoldRepeat final : public HoldRepeat {
 public:
  explicit RecordingHoldRepeat(PoisonMutex& lock) : lock_(lock) {}
  // The result of try_lock is a temporary, so a lock obtained here is released again at the end of
  // that statement. The promise is set last, so a test that has waited for it finds the other
  // fields filled. A promise can be set once, so a second stop would throw.
  void disarm_repeat() override {
    ++disarms;
    lock_was_free = lock_.try_lock().has_value();
    disarmed.set_value();
  }
  // Atomic because the call that stops the repeat is made while the test thread goes on with its
  // own work.
  std::atomic<int> disarms = 0;
  std::atomic<bool> lock_was_free = false;
  std::promise<void> disarmed;

 private:
  PoisonMutex& lock_;
};

class ColorCommandsTest : public DesktopTest {
 protected:
  // Builds the shell but does not start it. A test can thus put its own HoldRepeat or UriLauncher
  // into the state first and then call start_shell.
  void SetUp() override {
    DesktopTest::SetUp();
    build_shell();
  }
  void start_shell() { ASSERT_TRUE(shell_->start()); }
  std::string warm_args(std::uint32_t kelvin, const char* id = kFirstMonitor) {
    return nlohmann::json{{"id", id}, {"kelvin", kelvin}}.dump();
  }
  std::uint32_t rig_code() const { return *api_->rig().desktop_monitors[0].physical[0].color_temperature; }
};

TEST_F(ColorCommandsTest, ListsSwitchesOnAndRestoresInTheCoresJsonForms) {
  start_shell();
  EXPECT_EQ(call("get_color_monitors"),
            Result<std::string>(
                R"([{"id":"\\\\.\\DISPLAY1:0","name":"SimView 27","current":6500,"options":[4000,5000],)"
                R"("original":null,"input_source":15,"error":null},)"
                R"({"id":"\\\\.\\DISPLAY2:0","name":"SimView 24","current":null,"options":[],"original":null,)"
                R"("input_source":17,"error":"螢幕未回報硬體色溫控制能力，可改用 Windows 夜間光線"},)"
                R"({"id":"\\\\.\\DISPLAY3:0","name":"Built-in Display","current":null,"options":[],"original":null,)"
                R"("input_source":null,"error":"螢幕未回報硬體色溫控制能力，可改用 Windows 夜間光線"}])"));

  EXPECT_EQ(call("set_color_temperature", warm_args(4000)), Result<std::string>("null"));
  EXPECT_EQ(rig_code(), 1u);
  EXPECT_EQ(snapshot().settings.color_baselines.size(), 1u);
  // The refused 4500 leaves the saved original alone: the restore below still counts one monitor
  // and returns the rig from code 1 (4000 K) to code 3 (6500 K).
  EXPECT_EQ(call("set_color_temperature", warm_args(4500)), Result<std::string>(fail("此螢幕不支援選擇的暖色色溫")));

  EXPECT_EQ(call("restore_color_temperatures"), Result<std::string>(R"({"restored":1,"errors":[]})"));
  EXPECT_EQ(rig_code(), 3u);
  EXPECT_EQ(snapshot().osd->title, "還原色溫");
}

TEST_F(ColorCommandsTest, RefusesAKelvinThatIsNotAWholeNumber) {
  start_shell();
  const std::string prefix = "invalid args `kelvin` for command `set_color_temperature`: ";
  // The id "x" belongs to no monitor, yet the errors speak of `kelvin`: the arguments are read
  // before any monitor is looked up.
  const std::vector<std::pair<std::string, std::string>> cases{
      {R"({"id":"x"})", prefix + "command set_color_temperature missing required key kelvin"},
      {R"({"id":"x","kelvin":-4000})", prefix + "invalid value: integer `-4000`, expected u32"},
      {R"({"id":"x","kelvin":"4000"})", prefix + "invalid type: string \"4000\", expected u32"},
  };
  for (const auto& [args, expected] : cases)
    EXPECT_EQ(call("set_color_temperature", args), Result<std::string>(fail(expected)));
  EXPECT_EQ(api_->calls().size(), 0u);
}

TEST_F(ColorCommandsTest, RestoreStopsTheHeldRepeatBeforeWaitingForTheLock) {
  auto repeat = std::make_shared<RecordingHoldRepeat>(hardware_lock_);
  // Has to be in the state before the shell starts, and is kept here as well so that the test can
  // read what it recorded.
  shell_->state().manage<HoldRepeat>(repeat);
  start_shell();
  auto held = hardware_lock_.lock();
  ASSERT_TRUE(held.has_value());
  const auto waiting = call_later("restore_color_temperatures");
  // The test still holds the lock, so this can become ready only if the restore stops the repeat
  // before it waits. The 30 seconds are a limit that lets a broken order fail instead of hanging.
  ASSERT_EQ(repeat->disarmed.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(waiting.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << "the restore waits for the lock";
  held = fail("released");
  EXPECT_EQ(answer_of(waiting), Result<std::string>(R"({"restored":0,"errors":[]})"));
  EXPECT_EQ(repeat->disarms, 1);
  // try_lock failed inside disarm_repeat, so the stop took place while the test was the holder and
  // not after the release.
  EXPECT_FALSE(repeat->lock_was_free) << "the lock was still held by the test";
}

TEST_F(ColorCommandsTest, RestoreRunsWithoutTheShortcutMachinery) {
  start_shell();
  // This test puts no HoldRepeat into the state, and the restore must do its work without one.
  EXPECT_EQ(call("restore_color_temperatures"), Result<std::string>(R"({"restored":0,"errors":[]})"));
  EXPECT_EQ(snapshot().last_action, "目前沒有待還原的色溫。");
}

TEST_F(ColorCommandsTest, NightLightIsAnsweredAtOnceWhileTheLockIsHeld) {
  auto launcher = std::make_shared<FakeUriLauncher>();
  shell_->state().manage<UriLauncher>(launcher);
  start_shell();
  // Held to the end of the test. If open_night_light wanted the lock, the call below would wait
  // for the very thread that holds it.
  auto held = hardware_lock_.lock();
  ASSERT_TRUE(held.has_value());
  EXPECT_EQ(call("open_night_light"), Result<std::string>("null"));
  EXPECT_EQ(launcher->opened(), std::vector<std::string>{"ms-settings:nightlight"});
}

TEST_F(ColorCommandsTest, NightLightGivesItsTextWhenThePageCannotBeOpened) {
  // The false makes the launcher refuse, and the command passes the operation's text on as its
  // error.
  shell_->state().manage<UriLauncher>(std::make_shared<FakeUriLauncher>(false));
  start_shell();
  EXPECT_EQ(call("open_night_light"), Result<std::string>(fail("無法開啟 Windows 夜間光線設定，請從系統設定手動開啟")));
}

}  // namespace
}  // namespace sorivane::test
