#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>

#include "desktop_fixture.hpp"

namespace sorivane::test {
namespace {

class WindowEventsTest : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    options_.monitors = {{.area = {.full = {0, 0, 1920, 1080}, .work = {0, 0, 1920, 1032}}, .primary = true}};
    ASSERT_TRUE(start());  // setup builds the quick panel
    ASSERT_TRUE(shell_->build_window(window_spec("brightness-osd", "index.html?osd=1")));
  }

  bool panel_visible() const { return shell_->window_state("quick-panel")->visible; }
  std::size_t logged(std::string_view entry) const { return std::ranges::count(shell_->log(), entry); }
  static TrayEvent tray_event(TrayEvent::Kind kind, TrayEvent::Button button, TrayEvent::ButtonState state) {
    return TrayEvent{kind, button, state, 1850, 1056};
  }
};

using ::testing::ElementsAre;
using enum TrayEvent::Kind;
using enum TrayEvent::Button;
using enum TrayEvent::ButtonState;

TEST_F(WindowEventsTest, AWindowGainingTheFocusSendsTheControlStateToEveryPage) {
  shell_->deliver_focus("brightness-osd", false);
  EXPECT_TRUE(shell_->emitted().empty());
  shell_->deliver_focus("brightness-osd", true);
  ASSERT_EQ(shell_->emitted().size(), 1u);
  EXPECT_EQ(shell_->emitted()[0].event, "control-updated");
  EXPECT_EQ(shell_->emitted()[0].payload, call("get_control_state").value());

  shell_->inject_failure(FakeOp::emit, "pages gone");
  shell_->deliver_focus("main", true);  // a failed send is ignored
}

TEST_F(WindowEventsTest, ClosingTheSettingsWindowOrTheQuickPanelHidesThem) {
  EXPECT_TRUE(shell_->deliver_close("main"));
  EXPECT_FALSE(shell_->window_state("main")->visible);
  EXPECT_TRUE(shell_->deliver_close("quick-panel"));
  EXPECT_FALSE(shell_->deliver_close("brightness-osd"));
  EXPECT_FALSE(shell_->window_state("brightness-osd").has_value());

  shell_->inject_failure(FakeOp::hide, "cannot hide", "quick-panel");
  EXPECT_FALSE(shell_->deliver_close("quick-panel")) << "a failed hide lets the close go through";
  EXPECT_FALSE(shell_->window_state("quick-panel").has_value());
}

TEST_F(WindowEventsTest, TheMenuShowsTheSettingsWindowAgainAndQuitEndsWithCodeZero) {
  ASSERT_TRUE(shell_->deliver_close("main"));
  shell_->inject_failure(FakeOp::unminimize, "refused", "main");
  shell_->pick_menu("show");
  const auto state = shell_->window_state("main");
  EXPECT_TRUE(state->visible);
  EXPECT_TRUE(state->focused) << "a failed unminimize does not stop the focus request";

  shell_->pick_menu("unknown");
  EXPECT_EQ(shell_->exit_code(), std::nullopt);
  shell_->pick_menu("quit");
  EXPECT_EQ(shell_->exit_code(), 0);
}

TEST_F(WindowEventsTest, ShowRequestsShowThenUnminimizeThenFocus) {
  const std::size_t before = shell_->log().size();
  shell_->pick_menu("show");
  const auto log = shell_->log();
  EXPECT_THAT(std::vector(log.begin() + before, log.end()),
              ElementsAre("main.show", "main.unminimize", "main.set_focus"));
}

TEST_F(WindowEventsTest, OnlyALeftButtonReleaseOnTheIconTogglesTheQuickPanel) {
  const std::vector<TrayEvent> ignored{
      tray_event(click, left, down),         tray_event(double_click, left, down), tray_event(double_click, left, up),
      tray_event(click, right, up),          tray_event(click, right, down),       tray_event(click, middle, up),
      tray_event(pointer_entered, left, up), tray_event(pointer_moved, left, up),  tray_event(pointer_left, left, up),
  };
  for (const auto& event : ignored) shell_->click_tray(event);
  EXPECT_EQ(logged("quick-panel.is_visible"), 0u);
  EXPECT_FALSE(panel_visible());

  // Each release of a double click toggles once.
  shell_->click_tray(tray_event(click, left, up));
  EXPECT_TRUE(panel_visible());
  EXPECT_EQ(shell_->window_state("quick-panel")->position, (PhysPoint{1560, 512}));
  shell_->click_tray(tray_event(click, left, up));
  EXPECT_FALSE(panel_visible());
}

TEST_F(WindowEventsTest, AFailedToggleFromTheIconBecomesTheLastAction) {
  shell_->inject_failure(FakeOp::monitor_at, "no monitors");
  shell_->click_tray(tray_event(click, left, up));
  EXPECT_EQ(snapshot().last_action, "快速面板無法開啟：no monitors");
  EXPECT_FALSE(panel_visible());
}

TEST_F(WindowEventsTest, TheQuickPanelLosingTheFocusHidesIt150MsLaterWhenAnotherApplicationHasIt) {
  shell_->click_tray(tray_event(click, left, up));
  shell_->set_foreground(ForegroundWindow{0x5a00001, 0x5a00001});
  auto& clock = shell_->manual_clock();

  shell_->deliver_focus("quick-panel", false);
  clock.wait_for_sleepers(1);
  clock.advance(std::chrono::milliseconds(50));
  shell_->deliver_focus("quick-panel", false);  // a second loss starts a second check
  clock.wait_for_sleepers(2);
  EXPECT_EQ(shell_->emitted().size(), 1u) << "only the opened event: a focus loss sends nothing";

  const std::size_t queries = logged("quick-panel.is_visible");
  clock.advance(std::chrono::milliseconds(99));
  EXPECT_EQ(clock.sleepers(), 2u);
  EXPECT_TRUE(panel_visible());
  clock.advance(std::chrono::milliseconds(1));
  shell_->wait_for_log("quick-panel.hide");
  EXPECT_FALSE(panel_visible());

  clock.advance(std::chrono::milliseconds(50));
  shell_->wait_for_log("quick-panel.is_visible", queries + 2);
  EXPECT_EQ(logged("quick-panel.hide"), 1u) << "the second check found the panel hidden";
  EXPECT_EQ(logged("quick-panel.native_handle"), 1u);
}

TEST_F(WindowEventsTest, ShowWithoutASettingsWindowDoesNothing) {
  shell_->inject_failure(FakeOp::hide, "cannot hide", "main");
  ASSERT_FALSE(shell_->deliver_close("main"));
  shell_->pick_menu("show");
  EXPECT_FALSE(shell_->window_state("main").has_value());
}

}  // namespace
}  // namespace sorivane::test
