/*
 * Delivers focus, close and tray events to the fake shell and checks how the desktop reacts.
 * Gaining the focus sends the control state to the pages, closing hides or minimizes a window or
 * lets it go, and the quick panel losing the focus starts a delayed check. That check runs on
 * another thread, so the last test waits for sleepers before moving the manual clock and for log
 * entries before reading state.
 */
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
  // Counts entries equal to the whole text, not entries that merely contain it.
  std::size_t logged(std::string_view entry) const { return std::ranges::count(shell_->log(), entry); }
  // A left click on the tray icon opens the panel.
  void open_panel() {
    shell_->click_tray(
        TrayEvent{TrayEvent::Kind::click, TrayEvent::Button::left, TrayEvent::ButtonState::up, 1850, 1056});
  }
};

TEST_F(WindowEventsTest, AWindowGainingTheFocusSendsTheControlStateToEveryPage) {
  shell_->deliver_focus("brightness-osd", false);
  EXPECT_TRUE(shell_->emitted().empty());
  shell_->deliver_focus("brightness-osd", true);
  ASSERT_EQ(shell_->emitted().size(), 1u);
  EXPECT_EQ(shell_->emitted()[0].event, "control-updated");
  // The payload must equal what a page would get by asking for the state itself.
  EXPECT_EQ(shell_->emitted()[0].payload, call("get_control_state").value());

  shell_->inject_failure(FakeOp::emit, "pages gone");
  shell_->deliver_focus("main", true);  // a failed send is ignored
}

TEST_F(WindowEventsTest, ClosingTheSettingsWindowOrTheQuickPanelHidesThem) {
  // deliver_close returns true when the window was kept and false when the close went through; the
  // OSD below is not kept, so its state is gone afterwards.
  EXPECT_TRUE(shell_->deliver_close("main"));
  EXPECT_FALSE(shell_->window_state("main")->visible);
  EXPECT_TRUE(shell_->deliver_close("quick-panel"));
  EXPECT_FALSE(shell_->deliver_close("brightness-osd"));
  EXPECT_FALSE(shell_->window_state("brightness-osd").has_value());

  shell_->inject_failure(FakeOp::hide, "cannot hide", "quick-panel");
  EXPECT_FALSE(shell_->deliver_close("quick-panel")) << "a failed hide lets the close go through";
  EXPECT_FALSE(shell_->window_state("quick-panel").has_value());
}

TEST_F(WindowEventsTest, WithoutATrayHostClosingTheSettingsWindowMinimizesItUntilAHostAppears) {
  // With no tray icon to bring it back, a hidden settings window would be out of reach, so it is
  // minimized instead.
  shell_->set_tray_hosted(false);
  EXPECT_TRUE(shell_->deliver_close("main"));
  EXPECT_TRUE(shell_->window_state("main")->visible) << "still in the task bar";
  EXPECT_TRUE(shell_->window_state("main")->minimized);
  EXPECT_TRUE(shell_->deliver_close("quick-panel"));
  EXPECT_FALSE(shell_->window_state("quick-panel")->visible) << "the panel is hidden as before";

  shell_->set_tray_hosted(true);
  EXPECT_TRUE(shell_->deliver_close("main"));
  EXPECT_FALSE(shell_->window_state("main")->visible);

  // The host is taken away again so that the close takes the minimize path, where the injected
  // failure applies.
  shell_->set_tray_hosted(false);
  shell_->inject_failure(FakeOp::minimize, "cannot minimize", "main");
  EXPECT_FALSE(shell_->deliver_close("main")) << "a failed minimize lets the close go through";
}

TEST_F(WindowEventsTest, TheQuickPanelLosingTheFocusHidesIt150MsLaterWhenAnotherApplicationHasIt) {
  open_panel();
  shell_->set_foreground(ForegroundWindow{0x5a00001, 0x5a00001});
  auto& clock = shell_->manual_clock();

  shell_->deliver_focus("quick-panel", false);
  // The first check must be asleep before time moves, or its 150 ms would start late. It is due at
  // 150 ms; the second, started at 50 ms, is due at 200 ms.
  clock.wait_for_sleepers(1);
  clock.advance(std::chrono::milliseconds(50));
  shell_->deliver_focus("quick-panel", false);  // a second loss starts a second check
  clock.wait_for_sleepers(2);
  EXPECT_EQ(shell_->emitted().size(), 1u) << "only the opened event: a focus loss sends nothing";

  // Taken before either check wakes, so that each adds one query and the later wait for `queries +
  // 2` covers both.
  const std::size_t queries = logged("quick-panel.is_visible");
  // 50 + 99 = 149 ms: both checks still sleep, and one more millisecond wakes only the first.
  clock.advance(std::chrono::milliseconds(99));
  EXPECT_EQ(clock.sleepers(), 2u);
  EXPECT_TRUE(panel_visible());
  clock.advance(std::chrono::milliseconds(1));
  shell_->wait_for_log("quick-panel.hide");
  EXPECT_FALSE(panel_visible());

  clock.advance(std::chrono::milliseconds(50));
  shell_->wait_for_log("quick-panel.is_visible", queries + 2);
  EXPECT_EQ(logged("quick-panel.hide"), 1u) << "the second check found the panel hidden";
  // Only the first check got as far as asking for the handle; the second stopped at the visibility
  // query.
  EXPECT_EQ(logged("quick-panel.native_handle"), 1u);
}

}  // namespace
}  // namespace sorivane::test
