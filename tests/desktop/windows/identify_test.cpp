/*
 * Tests the identify_monitor command, which shows a small numbered window in the middle of a
 * monitor and has a closer remove it three seconds later. The closers sleep on the shell's manual
 * clock, so a test first waits until they are asleep, then moves the time, and then waits for the
 * window to go. The window label comes from the display number, and a window that already exists
 * under its label makes a further call do nothing.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "desktop/windows/identify_window.hpp"
#include "desktop_fixture.hpp"

namespace sorivane::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kThirdMonitor = R"(\\.\DISPLAY3:0)";

class IdentifyTest : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    // The third monitor of the rig, to the left of the primary one.
    auto& left = rig_.desktop_monitors[2];
    left.left = -1920;
    left.top = 0;
    left.right = 0;
    left.bottom = 1080;
  }
  // Building the JSON through the library escapes the backslashes in monitor ids.
  Result<std::string> identify(const char* id) { return call("identify_monitor", nlohmann::json{{"id", id}}.dump()); }
  ManualClock& clock() { return shell_->manual_clock(); }
  // Lets the one closer run out once it waits, and waits until its window is gone.
  void let_close(const char* label) {
    // The order matters: if the clock moved before the closer slept, its three seconds would start
    // from the later time and the window would not go.
    clock().wait_for_sleepers(1);
    clock().advance(kIdentifyShownFor);
    shell_->wait_for_window_gone(label);
  }
  std::size_t builds(const std::string& label) {
    const auto log = shell_->log();
    return std::count(log.begin(), log.end(), "build " + label);
  }
};

TEST_F(IdentifyTest, CentresTheWindowOnTheMonitorsFullRectangle) {
  struct Case {
    double window_scale;
    PhysPoint position;
  };
  // The monitor's centre is (-960, 540). At scale 1.0 the window measures 220 x 160, giving -960 -
  // 110 = -1070 and 540 - 80 = 460. At 1.5 it measures 330 x 240, giving -1125 and 420.
  for (const Case& c : {Case{1.0, {-1070, 460}}, Case{1.5, {-1125, 420}}}) {
    options_.window_scale = c.window_scale;
    ASSERT_TRUE(start());
    ASSERT_EQ(identify(kThirdMonitor), Result<std::string>("null"));
    const auto window = shell_->window_state("identify-3");
    ASSERT_TRUE(window.has_value());
    EXPECT_EQ(window->position, c.position) << c.window_scale;
    EXPECT_TRUE(window->visible && window->ignores_cursor);
    EXPECT_EQ(window->config.page, "index.html?identify=3");
    EXPECT_EQ(window->config.title, "Sorivane 識別螢幕");
    EXPECT_EQ(window->config.inner_size, (LogicalSize{220, 160}));
    EXPECT_TRUE(window->config.focusable) << "only the OSD refuses the focus";
    EXPECT_FALSE(window->config.visible || window->config.focused || window->config.decorations);
    EXPECT_FALSE(window->focused);
    let_close("identify-3");
  }
}

TEST_F(IdentifyTest, ASecondCallWithinThreeSecondsDoesNothingAndTheWindowGoesThreeSecondsAfterTheFirst) {
  ASSERT_TRUE(start());
  ASSERT_EQ(identify(kFirstMonitor), Result<std::string>("null"));
  clock().wait_for_sleepers(1);
  // Two of the three seconds have passed, so the window is still up for both of the next calls.
  clock().advance(2s);
  ASSERT_EQ(identify(kFirstMonitor), Result<std::string>("null"));
  ASSERT_EQ(identify(R"(\\.\DISPLAY1:1)"), Result<std::string>("null")) << "a second physical monitor shares it";
  EXPECT_EQ(builds("identify-1"), 1u);
  EXPECT_EQ(clock().sleepers(), 1u) << "no further closer";
  // The monitor's centre (1280, 720) less half the window, 110 and 80.
  EXPECT_EQ(shell_->window_state("identify-1")->position, (PhysPoint{1170, 640}));

  // Three seconds after the first call. Had the later calls extended the time, the window would
  // stay and the wait would not end.
  clock().advance(1s);
  shell_->wait_for_window_gone("identify-1");
  EXPECT_EQ(shell_->log().back(), "identify-1.destroy");
}

// In seconds: the first window opens at 0 and is destroyed early, the second opens at 1. The first
// closer wakes at 3 and must not touch the second window, which is due at 4.
TEST_F(IdentifyTest, TheCloserRemovesItsOwnWindowNeverANewerOneOfTheSameLabel) {
  ASSERT_TRUE(start());
  ASSERT_EQ(identify(kFirstMonitor), Result<std::string>("null"));
  clock().wait_for_sleepers(1);
  ASSERT_TRUE(shell_->window("identify-1")->destroy());  // gone some other way
  clock().advance(1s);
  ASSERT_EQ(identify(kFirstMonitor), Result<std::string>("null"));
  // The first closer still sleeps although its window is gone, so there are two.
  clock().wait_for_sleepers(2);

  clock().advance(2s);  // the first closer's time
  // The closer works on another thread. Waiting for its log entry makes sure it has acted before
  // the check that the newer window survived.
  shell_->wait_for_log("identify-1.destroy (gone)");
  EXPECT_TRUE(shell_->window_state("identify-1").has_value());
  let_close("identify-1");
}

TEST_F(IdentifyTest, TwoMonitorsGetAWindowEach) {
  ASSERT_TRUE(start());
  ASSERT_EQ(identify(kFirstMonitor), Result<std::string>("null"));
  ASSERT_EQ(identify(kSecondMonitor), Result<std::string>("null"));
  // The second monitor's centre is (3520, 540); less 110 and 80 that gives (3410, 460).
  EXPECT_EQ(shell_->window_state("identify-2")->position, (PhysPoint{2560 + 850, 460}));
  // Both closers must be asleep before a single move of the clock can end both.
  clock().wait_for_sleepers(2);
  clock().advance(kIdentifyShownFor);
  shell_->wait_for_window_gone("identify-1");
  shell_->wait_for_window_gone("identify-2");
}

TEST_F(IdentifyTest, AnUnpluggedMonitorGivesTheLookupsTextAndNoWindow) {
  ASSERT_TRUE(start());
  EXPECT_EQ(identify(R"(\\.\DISPLAY9:0)"), Result<std::string>(fail("螢幕已移除，請重新偵測")));
  EXPECT_EQ(shell_->window("identify-9"), nullptr);
  EXPECT_EQ(shell_->windows().size(), 2u);  // the settings window and the quick panel
}

TEST_F(IdentifyTest, TheLookupWaitsForNoLock) {
  ASSERT_TRUE(start());
  // Held throughout the call: an identify that took the hardware lock would wait for it and not
  // return.
  auto held = hardware_lock_.lock();
  ASSERT_TRUE(held.has_value());
  EXPECT_EQ(identify(kFirstMonitor), Result<std::string>("null"));
  let_close("identify-1");
}

// A window built but not shown would hold its label for the whole run; it is removed before the error.
TEST_F(IdentifyTest, AWindowThatFailsAfterItsBuildIsDestroyedSoTheNextIdentifyWorks) {
  ASSERT_TRUE(start());
  // The steps that follow the build. The label is the same in each round, so a window left over
  // from one would turn the next call into a no-op returning null instead of the expected error.
  for (FakeOp op : {FakeOp::outer_size, FakeOp::set_position, FakeOp::set_ignore_cursor_events, FakeOp::show}) {
    shell_->inject_failure(op, "refused", "identify-1");
    EXPECT_EQ(identify(kFirstMonitor), Result<std::string>(fail("refused"))) << static_cast<int>(op);
    EXPECT_FALSE(shell_->window_state("identify-1").has_value());
    EXPECT_EQ(clock().sleepers(), 0u) << "no closer";
    shell_->clear_failures();
  }
  // Here no window came into being, so the error is passed on with nothing to remove.
  shell_->inject_failure(FakeOp::build_window, "no display", "identify-1");
  EXPECT_EQ(identify(kFirstMonitor), Result<std::string>(fail("no display")));
  shell_->clear_failures();

  shell_->inject_failure(FakeOp::show, "refused", "identify-1");
  // When the removal fails as well, the caller still gets the first error, as that is what stopped
  // the window from being shown.
  shell_->inject_failure(FakeOp::destroy, "cannot destroy", "identify-1");
  EXPECT_EQ(identify(kFirstMonitor), Result<std::string>(fail("refused"))) << "a failed destroy is ignored";
  shell_->clear_failures();
  // The refused destroy left the window behind, so the test removes it to free the label for the
  // last call.
  ASSERT_TRUE(shell_->window("identify-1")->destroy());

  ASSERT_EQ(identify(kFirstMonitor), Result<std::string>("null"));
  EXPECT_TRUE(shell_->window_state("identify-1")->visible);
  let_close("identify-1");
}

}  // namespace
}  // namespace sorivane::test
