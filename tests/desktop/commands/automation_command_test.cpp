// The automation command through the router: each kind reaches its operation under the hardware-control
// lock and answers null or the operation's text.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "desktop_fixture.hpp"

namespace sorivane::test {
namespace {

using ::testing::HasSubstr;
using Json = nlohmann::json;

// Starts the shell before each test, so a test begins with a running router and can send commands
// at once.
class AutomationCommandTest : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    ASSERT_TRUE(start());
  }
  // The router expects the payload under the key `command`; this wraps it, so tests pass just the
  // kind and its fields.
  Result<std::string> run(const Json& command) { return call("automation_command", Json{{"command", command}}.dump()); }
};

// The steps build on each other: the scene id is read from the snapshot after saving, then used to
// rename, apply, schedule and finally delete that scene. Changing their order breaks the later
// ones.
TEST_F(AutomationCommandTest, EveryKindReachesItsOperation) {
  const Result<std::string> done("null");
  ASSERT_EQ(run({{"kind", "save_scene"}, {"id", nullptr}, {"name", " 工作 "}}), done);
  const std::string scene = snapshot().settings.scenes.at(0).id;
  EXPECT_EQ(run({{"kind", "rename_scene"}, {"id", scene}, {"name", "夜間"}}), done);
  EXPECT_EQ(run({{"kind", "apply_scene"}, {"id", scene}}), done);
  EXPECT_EQ(snapshot().active_scene, scene);
  // The days 6, 0, 6, 3 are unsorted and hold 6 twice; they are stored as 0, 3, 6.
  const Json schedule{{"id", ""}, {"scene_id", scene}, {"time", "22:00"}, {"days", {6, 0, 6, 3}}, {"enabled", true}};
  EXPECT_EQ(run({{"kind", "save_schedule"}, {"schedule", schedule}}), done);
  const Schedule stored = snapshot().settings.schedules.at(0);
  EXPECT_EQ(stored.days, (std::vector<std::uint32_t>{0, 3, 6}));
  EXPECT_EQ(run({{"kind", "delete_schedule"}, {"id", stored.id}}), done);
  const Json sync{{"enabled", true}, {"mode", "absolute"}, {"members", {"k", "k"}}};
  EXPECT_EQ(run({{"kind", "set_sync"}, {"sync", sync}}), done);
  // Unlike the days of a schedule, the repeated member "k" is stored as it was sent.
  EXPECT_EQ(snapshot().settings.sync, (SyncSettings{true, SyncMode::absolute, {"k", "k"}}));
  EXPECT_EQ(run({{"kind", "set_osd"}, {"enabled", false}}), done);
  EXPECT_EQ(run({{"kind", "preview_osd"}}), Result<std::string>(fail("請先啟用亮度浮層")));
  EXPECT_EQ(run({{"kind", "set_osd"}, {"enabled", true}}), done);
  EXPECT_EQ(run({{"kind", "preview_osd"}}), done);
  EXPECT_EQ(snapshot().osd->title, "亮度浮層預覽");
  EXPECT_EQ(run({{"kind", "delete_scene"}, {"id", scene}}), done);
  EXPECT_EQ(run({{"kind", "apply_scene"}, {"id", scene}}), Result<std::string>(fail("情境不存在")));
  EXPECT_TRUE(snapshot().settings.scenes.empty());
}

TEST_F(AutomationCommandTest, ABadCommandIsRefusedBeforeAnythingRuns) {
  const std::string prefix = "invalid args `command` for command `automation_command`: ";
  EXPECT_EQ(call("automation_command", "{}"),
            Result<std::string>(fail(prefix + "command automation_command missing required key command")));
  const auto unknown = run({{"kind", "launch"}});
  ASSERT_FALSE(unknown.has_value());
  EXPECT_THAT(unknown.error(), HasSubstr(prefix));
  // A payload that cannot be parsed is reported under the same prefix as a missing key or an
  // unknown kind.
  const auto broken = call("automation_command", "{");
  ASSERT_FALSE(broken.has_value());
  EXPECT_THAT(broken.error(), HasSubstr(prefix));
  EXPECT_EQ(api_->calls().size(), 0u);
}

TEST_F(AutomationCommandTest, EvenASettingsOnlyKindWaitsForTheHardwareLock) {
  auto held = hardware_lock_.lock();
  ASSERT_TRUE(held.has_value());
  const auto waiting = call_later("automation_command", R"({"command":{"kind":"set_osd","enabled":false}})");
  // Answered while the lock is held, which shows that the router itself is not blocked and that
  // the set_osd call is waiting for the lock.
  EXPECT_TRUE(call("get_control_state").has_value());
  // Waiting zero seconds just asks whether the answer is there yet; it does not hold up the test.
  EXPECT_EQ(waiting.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  EXPECT_TRUE(snapshot().settings.osd_enabled);
  // Assigning a failure destroys the guard kept in the result, and this releases the lock.
  held = fail("released");
  EXPECT_EQ(answer_of(waiting), Result<std::string>("null"));
  EXPECT_FALSE(snapshot().settings.osd_enabled);
}

TEST_F(AutomationCommandTest, APoisonedLockRunsNoOperation) {
  try {
    // The exception destroys the guard while the stack unwinds, and this is what poisons the lock.
    // A guard that goes out of scope normally does not.
    auto guard = hardware_lock_.lock();
    throw std::runtime_error("a holder failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(run({{"kind", "set_osd"}, {"enabled", false}}), Result<std::string>(fail(kPoisonedLockText)));
  EXPECT_TRUE(snapshot().settings.osd_enabled);
}

}  // namespace
}  // namespace sorivane::test
