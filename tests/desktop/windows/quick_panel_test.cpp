/*
 * Drives the quick panel against the fixture's fake shell. A toggle at a point hides a visible
 * panel, or sizes, places, shows, focuses and announces a hidden one; the page's actions and the
 * delayed focus check are then tried on a panel opened that way. The tests judge by the shell's
 * log, window states and emitted events, and inject failures to see where a sequence stops. The
 * focus tests run the check on a second thread against a manual clock, so the check must be asleep
 * before time is advanced.
 */
#include "desktop/windows/quick_panel.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <thread>

#include "desktop/windows/placement.hpp"
#include "desktop_fixture.hpp"

namespace sorivane::test {
namespace {

using ::testing::ElementsAre;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

// 1920 × 1080 with a 48-pixel taskbar at the bottom.
MonitorArea full_hd(double scale = 1) { return {{0, 0, 1920, 1080}, {0, 0, 1920, 1032}, scale}; }

// Starts the desktop on one full-HD monitor at scale 1, which is the geometry behind the literal
// positions in the tests that do not set monitors of their own.
class QuickPanelTest : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    options_.monitors = {{.area = full_hd(), .primary = true}};
    ASSERT_TRUE(start());
  }

  // Dereferences the stored state, so the panel must exist; after destroy() there is nothing to
  // read.
  FakeWindowState panel() const { return *shell_->window_state("quick-panel"); }
  // What was asked of the shell from the entry on.
  std::vector<std::string> log_since(std::size_t first) const {
    // Works on one copy of the log, so both iterators belong to the same vector. `first` must not
    // exceed its size; tests take it from log().size() just before the step they look at.
    const auto log = shell_->log();
    return {log.begin() + static_cast<std::ptrdiff_t>(first), log.end()};
  }
  Result<std::string> action(const std::string& name) {
    return answer_of(shell_->call("quick-panel", "quick_panel_action", nlohmann::json{{"action", name}}.dump()));
  }
  // A failed ASSERT in here ends only this helper, not the test that called it.
  void add_osd(bool visible) {
    auto config = window_spec("brightness-osd", "index.html?osd=1");
    config.visible = visible;
    ASSERT_TRUE(shell_->build_window(config));
  }
};

// Only start() has run at this point, so the panel can take the focus but neither has it nor is
// visible.
TEST_F(QuickPanelTest, IsBuiltHiddenBorderlessAboveTheOthersAndOffTheTaskbar) {
  const WindowSpec& config = panel().config;
  EXPECT_EQ(config.page, "index.html?quick=1");
  EXPECT_EQ(config.title, "Sorivane 快速調光");
  EXPECT_EQ(config.inner_size, (LogicalSize{360, 520}));
  EXPECT_FALSE(config.visible);
  EXPECT_FALSE(config.focused);
  EXPECT_TRUE(config.focusable);
  EXPECT_FALSE(config.resizable);
  EXPECT_FALSE(config.decorations);
  EXPECT_TRUE(config.always_on_top);
  EXPECT_TRUE(config.skip_taskbar);
  EXPECT_FALSE(panel().visible);
}

// The point x, y and the expected position are in physical pixels, while the expected size is
// logical: at scale 1.5 a size of 360 × 520 covers 540 × 780 pixels.
struct PlacementCase {
  const char* name;
  MonitorArea monitor;
  double x, y;
  LogicalSize size;
  PhysPoint position;
};

TEST_F(QuickPanelTest, ShowsThePanelSizedAndPlacedFromTheMonitorUnderThePoint) {
  // The panel is centred on the point, ends 8 pixels times the scale above it, and is then pushed
  // into the work area. In the first case x is 1850 - 180 = 1670, limited to 1920 - 360 = 1560,
  // and y is 1056 - 8 - 520 = 528, limited to 1032 - 520 = 512. At scale 1.5 nothing is limited:
  // 1000 - 270 = 730 and 1200 - 12 - 780 = 408. A work area smaller than the panel cuts its size
  // first, so a height of 500 leaves y at 0.
  const std::vector<PlacementCase> cases{
      {"tray at the right end of a bottom taskbar", full_hd(), 1850, 1056, {360, 520}, {1560, 512}},
      {"scale 1.5: 540 × 780 with a gap of 12",
       {{0, 0, 2880, 1620}, {0, 0, 2880, 1548}, 1.5},
       1000,
       1200,
       {360, 520},
       {730, 408}},
      {"scale 1.25: a gap of 10", {{0, 0, 2400, 1350}, {0, 0, 2400, 1290}, 1.25}, 1000, 1000, {360, 520}, {775, 340}},
      {"a work area 500 high", {{0, 0, 1920, 500}, {0, 0, 1920, 500}, 1}, 500, 480, {360, 500}, {320, 0}},
      {"a work area 600 high keeps the full height",
       {{0, 0, 1920, 600}, {0, 0, 1920, 600}, 1},
       500,
       590,
       {360, 520},
       {320, 62}},
      {"a work area 300 wide", {{0, 0, 300, 1000}, {0, 0, 300, 1000}, 1}, 150, 900, {300, 520}, {0, 372}},
      {"near the top: on the top edge, over the point", full_hd(), 960, 100, {360, 520}, {780, 0}},
      {"near the right: the right edges meet", full_hd(), 1915, 700, {360, 520}, {1560, 172}},
      {"a monitor left of the primary",
       {{-1920, 0, 1920, 1080}, {-1920, 0, 1920, 1040}, 1},
       -10,
       1030,
       {360, 520},
       {-360, 502}},
      {"a zero scale counts as 1", {{0, 0, 1920, 1080}, {0, 0, 1920, 1032}, 0}, 1000, 900, {360, 520}, {820, 372}},
      {"a NaN scale counts as 1", {{0, 0, 1920, 1080}, {0, 0, 1920, 1032}, kNaN}, 1000, 900, {360, 520}, {820, 372}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts afresh, since a panel left visible by the case before would be hidden by
    // the toggle instead of placed.
    options_.monitors = {{.area = c.monitor, .primary = true}};
    // The window gets the scale after usable_scale, because the zero and NaN cases expect it to
    // act as 1.
    options_.window_scale = usable_scale(c.monitor.scale);
    ASSERT_TRUE(start());
    ASSERT_TRUE(toggle_quick_panel_at(*shell_, c.x, c.y));
    EXPECT_EQ(panel().inner, c.size);
    EXPECT_EQ(panel().position, c.position);
    EXPECT_TRUE(panel().visible);
    EXPECT_TRUE(panel().focused);
    EXPECT_THAT(shell_->emitted(), ElementsAre(EmittedEvent{"quick-panel-opened", "null"}));
  }
}

TEST(QuickPanelPosition, ExtremePointsSaturateInsteadOfOverflowing) {
  const MonitorArea huge{{kMax - 1000, kMax - 1000, 1000, 1000}, {kMax - 1000, kMax - 1000, 1000, 1000}, 1};
  // The point is brought to kMax before the gap and height come off, so y is kMax - 8 - 520 = kMax
  // - 528, although the work area would allow kMax - 520.
  EXPECT_EQ(quick_panel_position(huge, {360, 520}, 1e300, 1e300), (PhysPoint{kMax - 360, kMax - 528}));
  // NaN counts as coordinate 0, so both results are negative and are pushed to the top left
  // corner.
  EXPECT_EQ(quick_panel_position(full_hd(), {360, 520}, kNaN, kNaN), (PhysPoint{0, 0}));
  EXPECT_EQ(quick_panel_position(full_hd(), {360, 520}, -1e300, 1e300), (PhysPoint{0, 512}));
}

TEST_F(QuickPanelTest, HidesTheOsdShowsFocusesAndAnnouncesInThatOrder) {
  add_osd(true);
  const std::size_t before = shell_->log().size();
  ASSERT_TRUE(toggle_quick_panel_at(*shell_, 1850, 1056));
  // The outer size is asked for after the resize and before the move. The OSD goes away only once
  // the panel is in place, and the event comes last, when the panel is already shown and focused.
  EXPECT_THAT(log_since(before),
              ElementsAre("quick-panel.is_visible", "monitor_at 1850,1056", "quick-panel.set_size 360x520",
                          "quick-panel.outer_size", "quick-panel.set_position 1560,512", "brightness-osd.hide",
                          "quick-panel.show", "quick-panel.set_focus", "emit quick-panel-opened"));
  EXPECT_FALSE(shell_->window_state("brightness-osd")->visible);
}

TEST_F(QuickPanelTest, AVisiblePanelIsHiddenWithoutAnEventAndTheNextToggleShowsItAtTheNewPoint) {
  ASSERT_TRUE(toggle_quick_panel_at(*shell_, 1850, 1056));
  // The panel is visible, so this toggle only hides it; its point does not matter and the event
  // count stays at 1.
  ASSERT_TRUE(toggle_quick_panel_at(*shell_, 100, 100));
  EXPECT_FALSE(panel().visible);
  EXPECT_EQ(shell_->emitted().size(), 1u);
  ASSERT_TRUE(toggle_quick_panel_at(*shell_, 960, 700));
  EXPECT_EQ(panel().position, (PhysPoint{780, 172}));
  EXPECT_EQ(shell_->emitted().size(), 2u);
}

TEST_F(QuickPanelTest, APointOnNoMonitorKeepsTheLastGeometryAndStillShowsAndAnnounces) {
  ASSERT_TRUE(toggle_quick_panel_at(*shell_, 1850, 1056));
  ASSERT_TRUE(toggle_quick_panel_at(*shell_, 0, 0));
  // The second toggle hid the panel, so this one has to show it. No monitor holds the point, so
  // size and position remain those of the first toggle.
  ASSERT_TRUE(toggle_quick_panel_at(*shell_, 5000, -20));
  EXPECT_EQ(panel().position, (PhysPoint{1560, 512}));
  EXPECT_EQ(panel().inner, (LogicalSize{360, 520}));
  EXPECT_TRUE(panel().visible);
  EXPECT_TRUE(panel().focused);
  EXPECT_EQ(shell_->emitted().size(), 2u);
}

TEST_F(QuickPanelTest, AFailingStepEndsTheToggleThereWithItsError) {
  struct Case {
    FakeOp op;
    std::string label;
    bool shown;
    std::size_t events;
  };
  // The cases follow the order of the toggle. A failure up to and including show leaves the panel
  // hidden; set_focus and emit come after show, so the panel stays visible although the toggle
  // reports an error. No case records an event.
  const std::vector<Case> cases{
      {FakeOp::is_visible, "quick-panel", false, 0},   {FakeOp::monitor_at, "", false, 0},
      {FakeOp::set_size, "quick-panel", false, 0},     {FakeOp::outer_size, "quick-panel", false, 0},
      {FakeOp::set_position, "quick-panel", false, 0}, {FakeOp::show, "quick-panel", false, 0},
      {FakeOp::set_focus, "quick-panel", true, 0},     {FakeOp::emit, "", true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.op));
    ASSERT_TRUE(start());
    shell_->inject_failure(c.op, "refused", c.label);
    // The error of the failing step must come back unchanged.
    EXPECT_EQ(toggle_quick_panel_at(*shell_, 1850, 1056), Status(fail("refused")));
    EXPECT_EQ(panel().visible, c.shown);
    EXPECT_EQ(shell_->emitted().size(), c.events);
  }
}

// Hiding the OSD is the one step whose failure does not stop the toggle.
TEST_F(QuickPanelTest, ARefusedOsdHideOrNoPanelAtAllIsNoFailure) {
  add_osd(true);
  shell_->inject_failure(FakeOp::hide, "refused", "brightness-osd");
  ASSERT_TRUE(toggle_quick_panel_at(*shell_, 1850, 1056));
  EXPECT_TRUE(panel().visible);

  // With the panel destroyed, both the toggle and the hide action succeed and do nothing, so
  // panel() must not be called from here on.
  ASSERT_TRUE(shell_->window("quick-panel")->destroy());
  EXPECT_TRUE(toggle_quick_panel_at(*shell_, 1850, 1056));
  EXPECT_TRUE(action("hide"));
}

TEST_F(QuickPanelTest, TheActionsOfThePage) {
  ASSERT_TRUE(toggle_quick_panel_at(*shell_, 1850, 1056));
  EXPECT_EQ(action("hide"), Result<std::string>("null"));
  EXPECT_FALSE(panel().visible);

  // Names are matched exactly, including case, and an empty name is unknown too.
  for (const char* unknown : {"Hide", "", "close"})
    EXPECT_EQ(action(unknown), Result<std::string>(fail("未知的面板操作"))) << unknown;
  // An action that is not a string is refused before any name is compared; only the failure is
  // checked, not its text.
  EXPECT_FALSE(answer_of(shell_->call("quick-panel", "quick_panel_action", R"({"action":1})")).has_value());

  // A toggle from the page carries no point, so the cursor position stands in for it: 960 - 180 =
  // 780 and 700 - 8 - 520 = 172.
  shell_->set_cursor({960, 700});
  EXPECT_EQ(action("toggle"), Result<std::string>("null"));
  EXPECT_EQ(panel().position, (PhysPoint{780, 172}));
  // The panel is visible now, so a toggle would hide it. It stays because the cursor is asked for
  // first, and the page gets a fixed message in place of the shell's own error.
  shell_->inject_failure(FakeOp::cursor_position, "no pointer");
  EXPECT_EQ(action("toggle"), Result<std::string>(fail("無法取得游標位置")));
  EXPECT_TRUE(panel().visible);
}

TEST_F(QuickPanelTest, SettingsBringsTheSettingsWindowBackThenHidesThePanel) {
  // Closing the settings window hides it, which gives the action something to bring back.
  ASSERT_TRUE(shell_->deliver_close("main"));
  ASSERT_TRUE(toggle_quick_panel_at(*shell_, 1850, 1056));
  const std::size_t before = shell_->log().size();
  EXPECT_EQ(action("settings"), Result<std::string>("null"));
  // The panel goes last, so a settings window that cannot be shown does not leave the user with
  // neither window.
  EXPECT_THAT(log_since(before), ElementsAre("main.unminimize", "main.show", "main.set_focus", "quick-panel.hide"));
  EXPECT_TRUE(shell_->window_state("main")->visible);
  EXPECT_FALSE(panel().visible);
}

TEST_F(QuickPanelTest, SettingsLeavesThePanelWhenTheSettingsWindowRefusesAndOnlyHidesWithoutOne) {
  ASSERT_TRUE(toggle_quick_panel_at(*shell_, 1850, 1056));
  shell_->inject_failure(FakeOp::show, "show refused", "main");
  EXPECT_EQ(action("settings"), Result<std::string>(fail("show refused")));
  EXPECT_TRUE(panel().visible);

  shell_->clear_failures();
  // Without a settings window there is nothing to show, so the action goes straight to hiding the
  // panel and still succeeds.
  ASSERT_TRUE(shell_->window("main")->destroy());
  EXPECT_EQ(action("settings"), Result<std::string>("null"));
  EXPECT_FALSE(panel().visible);
}

// The check on a thread of the test's own, the clock moved past its 150 ms.
class FocusCheckTest : public QuickPanelTest {
 protected:
  // Runs one whole check and returns only when its thread has ended, so callers can read the
  // result at once. At 149 ms the check must still be asleep; the last millisecond wakes it.
  void run_check() {
    std::thread check([&] { watch_quick_panel_focus(*shell_, shell_->window("quick-panel")); });
    auto& clock = shell_->manual_clock();
    // Advancing before the thread sleeps would start its 150 ms late, and the join below would
    // never return.
    clock.wait_for_sleepers(1);
    clock.advance(std::chrono::milliseconds(149));
    EXPECT_EQ(clock.sleepers(), 1u);
    clock.advance(std::chrono::milliseconds(1));
    check.join();
  }
  std::uintptr_t panel_handle() const { return shell_->handle_of("quick-panel"); }
};

TEST_F(FocusCheckTest, LeavesThePanelOpenWhileTheFocusIsItsOwnOrNowhereOrTheOsdShows) {
  constexpr std::uintptr_t kOther = 0x5a00001;
  struct Case {
    const char* name;
    std::optional<ForegroundWindow> foreground;
    bool osd_visible;
    bool stays;
  };
  // A handle of 0 stands for the panel's own, which is known only after start() and is filled in
  // below. The third case has a foreign window whose root ancestor is the panel, so comparing the
  // window alone would hide the panel wrongly.
  const std::vector<Case> cases{
      {"no foreground window", std::nullopt, false, true},
      {"the panel itself", ForegroundWindow{0, 0}, false, true},
      {"a window inside the panel", ForegroundWindow{kOther, 0}, false, true},
      {"another application while the OSD shows", ForegroundWindow{kOther, kOther}, true, true},
      {"another application", ForegroundWindow{kOther, kOther}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(start());
    ASSERT_TRUE(toggle_quick_panel_at(*shell_, 1850, 1056));
    // Added after the toggle, because the toggle hides a visible OSD.
    add_osd(c.osd_visible);
    auto foreground = c.foreground;
    if (foreground && foreground->window == 0) foreground->window = panel_handle();
    if (foreground && foreground->root_ancestor == 0) foreground->root_ancestor = panel_handle();
    shell_->set_foreground(foreground);
    run_check();
    EXPECT_EQ(panel().visible, c.stays);
  }
}

TEST_F(FocusCheckTest, EndsQuietlyOnAHiddenPanelOrAnyFailedQuery) {
  ASSERT_TRUE(toggle_quick_panel_at(*shell_, 1850, 1056));
  // Another application has the focus and no OSD exists, so without the injected failure each
  // check would hide the panel.
  shell_->set_foreground(ForegroundWindow{0x5a00001, 0x5a00001});
  for (auto op : {FakeOp::is_visible, FakeOp::native_handle}) {
    shell_->inject_failure(op, "refused", "quick-panel");
    run_check();
    EXPECT_TRUE(panel().visible) << static_cast<int>(op);
    shell_->clear_failures();
  }

  add_osd(true);
  // This OSD is visible and would keep the panel open if it could answer.
  shell_->inject_failure(FakeOp::is_visible, "refused", "brightness-osd");
  run_check();
  EXPECT_FALSE(panel().visible) << "an OSD that cannot answer counts as hidden";

  // The check above hid the panel, so this one stops after its first query and asks for no handle
  // or foreground window.
  const std::size_t before = shell_->log().size();
  run_check();
  EXPECT_THAT(log_since(before), ElementsAre("quick-panel.is_visible"));
}

}  // namespace
}  // namespace sorivane::test
