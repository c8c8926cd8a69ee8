// The tray icon's clicks and its menu, and the image it shows.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "desktop/tray/tray_image.hpp"
#include "desktop_fixture.hpp"

namespace sorivane::test {
namespace {

// Runs each test against a started shell with one monitor, whose work area ends 48 pixels above
// its lower edge (1080 - 1032).
class TrayTest : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    options_.monitors = {{.area = {.full = {0, 0, 1920, 1080}, .work = {0, 0, 1920, 1032}}, .primary = true}};
    ASSERT_TRUE(start());  // setup builds the quick panel and the tray
  }

  // Needs an existing quick panel: the window state is dereferenced unchecked.
  bool panel_visible() const { return shell_->window_state("quick-panel")->visible; }
  // Counts entries that equal the text exactly, not those that merely contain it.
  std::size_t logged(std::string_view entry) const { return std::ranges::count(shell_->log(), entry); }
  static TrayEvent tray_event(TrayEvent::Kind kind, TrayEvent::Button button, TrayEvent::ButtonState state) {
    // The point lies in the strip below the work area, where y runs from 1032 to 1080.
    return TrayEvent{kind, button, state, 1850, 1056};
  }
};

using ::testing::ElementsAre;
using enum TrayEvent::Kind;
using enum TrayEvent::Button;
using enum TrayEvent::ButtonState;

TEST_F(TrayTest, TheMenuShowsTheSettingsWindowAgainAndQuitEndsWithCodeZero) {
  // True means the close was turned into a hide, so the window still exists for the menu to show.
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

TEST_F(TrayTest, ShowRequestsShowThenUnminimizeThenFocus) {
  // Setup has already logged calls of its own; only the entries after this point belong to the
  // menu.
  const std::size_t before = shell_->log().size();
  shell_->pick_menu("show");
  const auto log = shell_->log();
  EXPECT_THAT(std::vector(log.begin() + before, log.end()),
              ElementsAre("main.show", "main.unminimize", "main.set_focus"));
}

TEST_F(TrayTest, OnlyALeftButtonReleaseOnTheIconTogglesTheQuickPanel) {
  // Each entry misses the one accepted combination in at least one part: another kind, another
  // button, or a press instead of a release.
  const std::vector<TrayEvent> ignored{
      tray_event(click, left, down),         tray_event(double_click, left, down), tray_event(double_click, left, up),
      tray_event(click, right, up),          tray_event(click, right, down),       tray_event(click, middle, up),
      tray_event(pointer_entered, left, up), tray_event(pointer_moved, left, up),  tray_event(pointer_left, left, up),
  };
  for (const auto& event : ignored) shell_->click_tray(event);
  // The panel's visibility was not even asked for, so no toggle was begun. Two toggles that cancel
  // each other out would pass the check below but not this one.
  EXPECT_EQ(logged("quick-panel.is_visible"), 0u);
  EXPECT_FALSE(panel_visible());

  // Each release of a double click toggles once.
  shell_->click_tray(tray_event(click, left, up));
  EXPECT_TRUE(panel_visible());
  // With the work area ending at (1920, 1032), this corner is 360 pixels from its right edge and
  // 520 from its bottom.
  EXPECT_EQ(shell_->window_state("quick-panel")->position, (PhysPoint{1560, 512}));
  shell_->click_tray(tray_event(click, left, up));
  EXPECT_FALSE(panel_visible());
}

TEST_F(TrayTest, AFailedToggleFromTheIconBecomesTheLastAction) {
  shell_->inject_failure(FakeOp::monitor_at, "no monitors");
  shell_->click_tray(tray_event(click, left, up));
  EXPECT_EQ(snapshot().last_action, "快速面板無法開啟：no monitors");
  EXPECT_FALSE(panel_visible());
}

TEST_F(TrayTest, ShowWithoutASettingsWindowDoesNothing) {
  // A hide that fails lets the close go through, which is how the test gets rid of the window.
  shell_->inject_failure(FakeOp::hide, "cannot hide", "main");
  ASSERT_FALSE(shell_->deliver_close("main"));
  shell_->pick_menu("show");
  EXPECT_FALSE(shell_->window_state("main").has_value());
}

TEST(TrayImage, ShowsTheMarkInItsThreeGreensOnATransparentGround) {
  const auto& pixels = tray_image_rgba();
  // Rows of 32 pixels, four bytes each in the order red, green, blue, alpha. Pixel (7, 25) starts
  // at byte (25 * 32 + 7) * 4 = 3228.
  auto at = [&](int x, int y) {
    const auto* p = &pixels[(y * 32 + x) * 4];
    return std::array<int, 4>{p[0], p[1], p[2], p[3]};
  };
  EXPECT_EQ(at(7, 25), (std::array<int, 4>{0x85, 0xad, 0x70, 255}));   // lower-left disc alone
  EXPECT_EQ(at(24, 6), (std::array<int, 4>{0xc4, 0xf4, 0x88, 255}));   // upper-right disc alone
  EXPECT_EQ(at(16, 16), (std::array<int, 4>{0xe9, 0xff, 0xc3, 255}));  // the overlap
  EXPECT_EQ(at(0, 0)[3], 0);
  EXPECT_EQ(at(31, 31)[3], 0);
  int partial = 0;
  // Starts at the first alpha byte and steps from pixel to pixel, adding 1 for each alpha strictly
  // between 0 and 255.
  for (std::size_t i = 3; i < pixels.size(); i += 4) partial += pixels[i] > 0 && pixels[i] < 255;
  EXPECT_GT(partial, 0) << "the edges are anti-aliased";
}

}  // namespace
}  // namespace sorivane::test
