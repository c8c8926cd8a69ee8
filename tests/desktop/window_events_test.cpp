/*
 * Delivers focus, close and menu events to a started shell and checks what the pages and windows
 * make of them. Gaining the focus sends the control state to the pages, while closing hides some
 * windows and lets others go. The fake's deliver_close returns true when the close was held back
 * and false when the window really went away.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "desktop_fixture.hpp"

namespace sorivane::test {
namespace {

class WindowEventsTest : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    ASSERT_TRUE(start());
    ASSERT_TRUE(shell_->build_window(window_spec("quick-panel", "index.html?quick=1")));
    ASSERT_TRUE(shell_->build_window(window_spec("brightness-osd", "index.html?osd=1")));
  }
};

TEST_F(WindowEventsTest, AWindowGainingTheFocusSendsTheControlStateToEveryPage) {
  // Losing the focus sends nothing.
  shell_->deliver_focus("brightness-osd", false);
  EXPECT_TRUE(shell_->emitted().empty());
  shell_->deliver_focus("brightness-osd", true);
  ASSERT_EQ(shell_->emitted().size(), 1u);
  EXPECT_EQ(shell_->emitted()[0].event, "control-updated");
  // The event carries the same JSON as the command, so a page can treat both alike.
  EXPECT_EQ(shell_->emitted()[0].payload, call("get_control_state").value());

  shell_->inject_failure(FakeOp::emit, "pages gone");
  shell_->deliver_focus("main", true);  // a failed send is ignored
}

TEST_F(WindowEventsTest, ClosingTheSettingsWindowOrTheQuickPanelHidesThem) {
  EXPECT_TRUE(shell_->deliver_close("main"));
  EXPECT_FALSE(shell_->window_state("main")->visible);
  EXPECT_TRUE(shell_->deliver_close("quick-panel"));
  // The OSD window has no such protection: its close goes through and the window is gone.
  EXPECT_FALSE(shell_->deliver_close("brightness-osd"));
  EXPECT_FALSE(shell_->window_state("brightness-osd").has_value());

  shell_->inject_failure(FakeOp::hide, "cannot hide", "quick-panel");
  EXPECT_FALSE(shell_->deliver_close("quick-panel")) << "a failed hide lets the close go through";
  EXPECT_FALSE(shell_->window_state("quick-panel").has_value());
}

TEST_F(WindowEventsTest, TheMenuShowsTheSettingsWindowAgainAndQuitEndsWithCodeZero) {
  ASSERT_TRUE(shell_->deliver_close("main"));
  // The steps after unminimize must still run, or the window could stay hidden behind others.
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

TEST_F(WindowEventsTest, ShowWithoutASettingsWindowDoesNothing) {
  // With the hide refused, the close destroys the window and the menu entry finds none.
  shell_->inject_failure(FakeOp::hide, "cannot hide", "main");
  ASSERT_FALSE(shell_->deliver_close("main"));
  shell_->pick_menu("show");
  EXPECT_FALSE(shell_->window_state("main").has_value());
}

}  // namespace
}  // namespace sorivane::test
