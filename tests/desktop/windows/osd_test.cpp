/*
 * Tests the brightness overlay, from the notice a controller change records to the window and the
 * event its page receives. Most tests call handle_wake by hand on the test's thread, which makes
 * each step repeatable. A wake-up compares the notice's sequence with the last one handled, shows
 * a new notice and arms a deadline, or hides the window once the manual clock has reached that
 * deadline. The last test runs the same worker on its own thread, woken through the signal.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "controller_state_probe.hpp"
#include "desktop/pages/page_contract.hpp"
#include "desktop/windows/osd_window.hpp"
#include "desktop/windows/osd_worker.hpp"
#include "desktop_fixture.hpp"

namespace sorivane::test {
namespace {

using namespace std::chrono_literals;

constexpr PhysRect kPrimary{0, 0, 1920, 1080};

class OsdTest : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    // The work area of the primary monitor ends at 1040 and its full area at 1080, so the
    // positions checked below show which of the two is used.
    options_.monitors = {{{kPrimary, {0, 0, 1920, 1040}, 1.0}, true},
                         {{{1920, 0, 1280, 1024}, {1920, 0, 1280, 1024}, 1.0}, false}};
    ASSERT_TRUE(start());
    worker_ = std::make_unique<OsdWorker>(*shell_, controller());
  }
  void TearDown() override {
    // The worker holds on to the shell, so it has to go before the base class takes the shell
    // down.
    worker_.reset();
    DesktopTest::TearDown();
  }

  // A brightness change records a notice while the OSD is on (the default).
  void change_brightness(std::uint32_t percent) {
    ASSERT_TRUE(controller()->set_brightness_synced(kFirstMonitor, percent));
  }
  // The notice as the OSD setting or a colour restore, which other operations own, leaves it.
  void hold_notice(std::optional<OsdNotice> notice) {
    ControllerStateProbe::edit(*controller(), [&](ControllerState& state) { state.osd = notice; });
  }
  std::optional<FakeWindowState> osd() { return shell_->window_state(kOsdWindowLabel); }
  // False also when no window has been built.
  bool osd_shown() { return osd() && osd()->visible; }
  // Sequences in the order the events were sent, with events of other names left out. An empty
  // result means no notice reached the page.
  std::vector<std::uint64_t> shown_sequences() {
    std::vector<std::uint64_t> sequences;
    for (const auto& event : shell_->emitted())
      if (event.event == kOsdUpdatedEvent) sequences.push_back(nlohmann::json::parse(event.payload)["sequence"]);
    return sequences;
  }
  void advance(Clock::Duration by) { shell_->manual_clock().advance(by); }

  std::unique_ptr<OsdWorker> worker_;
};

TEST_F(OsdTest, BuildsTheWindowHiddenClickThroughAndNotFocusable) {
  worker_->preload();
  const auto window = osd();
  ASSERT_TRUE(window.has_value());
  EXPECT_FALSE(window->visible);
  const WindowSpec& window_config = window->config;
  EXPECT_EQ(window_config.page, "index.html?osd=1");
  EXPECT_EQ(window_config.title, "Sorivane 亮度");
  EXPECT_EQ(window_config.inner_size, (LogicalSize{360, 96}));
  EXPECT_FALSE(window_config.focusable || window_config.focused || window_config.resizable ||
               window_config.decorations || window_config.visible);
  EXPECT_TRUE(window_config.always_on_top && window_config.skip_taskbar);

  change_brightness(40);
  // The click-through setting is applied on showing, so it is checked only after a first notice.
  worker_->handle_wake();
  EXPECT_TRUE(osd()->ignores_cursor);
  EXPECT_FALSE(osd()->focused) << "showing never gives it the focus";
}

// In seconds: notices are shown at 0, 2 and 4, and the loop ends at 6. Each one moves the
// deadline, which finally stands at 4 + 2.4 = 6.4.
TEST_F(OsdTest, HeldKeyRepeatsKeepItShownAndItHidesTwoPointFourSecondsAfterTheLast) {
  for (std::uint32_t percent : {41, 42, 43}) {
    change_brightness(percent);
    worker_->handle_wake();
    EXPECT_TRUE(osd_shown());
    advance(2s);
  }
  EXPECT_EQ(shown_sequences(), (std::vector<std::uint64_t>{1, 2, 3}));
  EXPECT_EQ(shell_->window_state(kOsdWindowLabel)->inner, (LogicalSize{360, 96}));

  // A wake-up with nothing new, like the time-out, keeps the deadline where it was.
  worker_->handle_wake();
  // Stops one nanosecond short of the deadline; the next nanosecond reaches it, and reaching it is
  // enough to hide.
  advance(400ms - 1ns);
  worker_->handle_wake();
  EXPECT_TRUE(osd_shown());
  advance(1ns);
  worker_->handle_wake();
  EXPECT_FALSE(osd_shown());
  EXPECT_EQ(worker_->hide_deadline(), std::nullopt);
  EXPECT_EQ(shown_sequences().size(), 3u);
}

TEST_F(OsdTest, ABurstOfTwoNoticesShowsOnlyTheSecondWithOneEvent) {
  change_brightness(20);
  // Replaces the first notice before the worker has looked, so only sequence 2 is left to show.
  change_brightness(30);
  worker_->handle_wake();
  ASSERT_EQ(shown_sequences(), (std::vector<std::uint64_t>{2}));
  EXPECT_EQ(nlohmann::json::parse(shell_->emitted().back().payload)["changes"][0]["percent"], 30);
}

TEST_F(OsdTest, ANoticeWhileTheQuickPanelIsVisibleIsNeverShown) {
  change_brightness(20);
  worker_->handle_wake();
  ASSERT_TRUE(osd_shown());
  ASSERT_TRUE(shell_->window("quick-panel")->show());  // built hidden by setup

  // The panel is open, so this notice is swallowed, and the overlay already on screen is hidden
  // along with its deadline.
  change_brightness(30);
  worker_->handle_wake();
  EXPECT_FALSE(osd_shown());
  EXPECT_EQ(worker_->hide_deadline(), std::nullopt);
  ASSERT_TRUE(shell_->window("quick-panel")->hide());
  // The notice is still in the controller, but it counted as handled when it was swallowed, so
  // this wake-up does not bring it back.
  worker_->handle_wake();
  advance(10s);
  worker_->handle_wake();
  EXPECT_FALSE(osd_shown()) << "the swallowed notice does not appear once the panel is gone";
  EXPECT_EQ(shown_sequences(), (std::vector<std::uint64_t>{1}));

  // A panel whose visibility cannot be read counts as hidden.
  ASSERT_TRUE(shell_->window("quick-panel")->show());
  // When in doubt the overlay is shown; treating the error as visible would drop the notice.
  shell_->inject_failure(FakeOp::is_visible, "no answer", "quick-panel");
  change_brightness(40);
  worker_->handle_wake();
  EXPECT_TRUE(osd_shown());
}

TEST_F(OsdTest, TurningTheOsdOffHidesItAtOnceAndTheNextNoticeIsShownWhateverItsSequence) {
  change_brightness(20);
  change_brightness(30);
  worker_->handle_wake();
  ASSERT_TRUE(osd_shown());
  ASSERT_EQ(worker_->last_sequence(), 2u);

  hold_notice(std::nullopt);  // what turning the OSD off does
  worker_->handle_wake();
  EXPECT_FALSE(osd_shown());
  EXPECT_EQ(worker_->hide_deadline(), std::nullopt);
  // Back to 0, so a notice with a low sequence counts as new again. Had it stayed at 2, the notice
  // with sequence 1 below would be passed over.
  EXPECT_EQ(worker_->last_sequence(), 0u);

  hold_notice(OsdNotice{1, "亮度", {{"SimView 27", 50}}, std::nullopt});  // lower than the last one shown
  worker_->handle_wake();
  EXPECT_TRUE(osd_shown());
  EXPECT_EQ(shown_sequences(), (std::vector<std::uint64_t>{2, 1}));
}

TEST_F(OsdTest, SizesFollowTheNotice) {
  struct Case {
    std::size_t changes;
    bool message;
    double height;
  };
  // The heights fit 60 plus 36 for each change, held at 220, plus 72 for a message. Four changes
  // give 60 + 144 = 204, five would give 240 and are held at 220, and six with a message give 220
  // + 72 = 292.
  for (const Case& c : std::vector<Case>{
           {0, false, 60}, {1, false, 96}, {4, false, 204}, {5, false, 220}, {0, true, 132}, {6, true, 292}}) {
    OsdNotice notice{1, "亮度", std::vector<BrightnessChange>(c.changes, {"m", 50}), std::nullopt};
    if (c.message) notice.message = "已還原 1 台螢幕";
    EXPECT_EQ(osd_size(notice), (LogicalSize{360, c.height})) << c.changes << " " << c.message;
  }

  hold_notice(OsdNotice{7, "還原色溫", {}, "已還原 2 台螢幕的色溫"});
  worker_->handle_wake();
  EXPECT_EQ(osd()->inner, (LogicalSize{360, 132}));
  // Centred across the monitor, (1920 - 360) / 2 = 780, and 72 above its lower edge: 1080 - 72 -
  // 132 = 876.
  EXPECT_EQ(osd()->position, (PhysPoint{780, 876}));
}

TEST_F(OsdTest, PlacesItOnThePrimaryMonitorOrLeavesItWhereItWas) {
  change_brightness(20);
  worker_->handle_wake();
  // Measured from the full height of 1080, not from the work area's 1040.
  EXPECT_EQ(osd()->position, (PhysPoint{780, 1080 - 72 - 96}));

  // The primary monitor now starts at x = -1920 and has scale 1.5. The gap below the overlay grows
  // to 72 * 1.5 = 108, while the window itself still measures 360 x 96.
  shell_->set_monitors({{{{-1920, 0, 1920, 1080}, {-1920, 0, 1920, 1040}, 1.5}, true}});
  change_brightness(21);
  worker_->handle_wake();
  EXPECT_EQ(osd()->position, (PhysPoint{-1920 + 780, 1080 - 108 - 96}));

  // With no primary monitor there is nothing to place it on. That is not an error: the overlay is
  // shown at its old position.
  shell_->set_monitors({});
  change_brightness(22);
  worker_->handle_wake();
  EXPECT_TRUE(osd_shown());
  EXPECT_EQ(osd()->position, (PhysPoint{-1920 + 780, 1080 - 108 - 96}));
}

TEST_F(OsdTest, FailuresBecomeTheLastActionAndAFailedShowStillArmsTheDeadline) {
  // The same refusal meets the preload first and the first notice after it, each with its own
  // text.
  shell_->inject_failure(FakeOp::build_window, "no display", std::string(kOsdWindowLabel));
  worker_->preload();
  EXPECT_EQ(snapshot().last_action, "亮度浮層無法預載：no display");

  change_brightness(20);
  worker_->handle_wake();
  EXPECT_EQ(snapshot().last_action, "亮度浮層無法顯示：no display");
  // A failed show still counts the notice as handled. Otherwise each later wake-up would try it
  // again and report the same failure.
  EXPECT_TRUE(worker_->hide_deadline().has_value());
  EXPECT_EQ(worker_->last_sequence(), 1u);
  shell_->clear_failures();
  worker_->handle_wake();
  EXPECT_FALSE(osd().has_value()) << "a handled notice is not retried";

  for (FakeOp op : {FakeOp::set_ignore_cursor_events, FakeOp::set_size, FakeOp::primary_monitor, FakeOp::outer_size,
                    FakeOp::set_position, FakeOp::show}) {
    shell_->clear_failures();
    // No label is given, because primary_monitor is asked of the shell and not of a window.
    shell_->inject_failure(op, "refused");
    // Adding the operation's number gives each round a different percentage.
    change_brightness(30 + static_cast<std::uint32_t>(op));
    worker_->handle_wake();
    EXPECT_EQ(snapshot().last_action, "亮度浮層無法顯示：refused") << static_cast<int>(op);
  }
  // The page is told only after the window could be shown, so none of these failures sent an
  // event.
  EXPECT_TRUE(shown_sequences().empty());

  shell_->clear_failures();
  shell_->inject_failure(FakeOp::emit, "pages gone");
  change_brightness(60);
  worker_->handle_wake();
  EXPECT_TRUE(osd_shown()) << "a failed event leaves the OSD shown";
}

TEST_F(OsdTest, PreloadsOnlyWhenTheOsdIsOn) {
  // Edits the setting directly, which leaves the worker unaware of a change until it reads the
  // state itself.
  ControllerStateProbe::edit(*controller(), [](ControllerState& state) { state.settings.osd_enabled = false; });
  worker_->preload();
  EXPECT_FALSE(osd().has_value());
}

TEST_F(OsdTest, OsdVisibleIsFalseWithoutAWindowThenFollowsIt) {
  EXPECT_EQ(call("osd_visible"), Result<std::string>("false"));
  change_brightness(20);
  worker_->handle_wake();
  EXPECT_EQ(call("osd_visible"), Result<std::string>("true"));
  // The window exists but can't answer; the command passes that error on and does not report
  // false.
  shell_->inject_failure(FakeOp::is_visible, "no answer", std::string(kOsdWindowLabel));
  EXPECT_EQ(call("osd_visible"), Result<std::string>(fail("no answer")));
}

// The worker on its own thread, woken by the controller through the signal, with the time moved by hand.
TEST_F(OsdTest, TheWorkerThreadShowsOnAWakeUpAndHidesAtTheDeadline) {
  // The signal must be in place before the brightness changes, since it is what carries the
  // wake-up to the thread.
  auto signal = std::make_shared<OsdSignal>();
  ASSERT_TRUE(osd_.fill(signal));
  std::thread thread([&] {
    // A worker of its own, built on the thread that uses it; the fixture's worker_ stays idle
    // here.
    OsdWorker worker(*shell_, controller());
    run_osd_worker(worker, *signal, shell_->manual_clock());
  });
  change_brightness(25);
  shell_->wait_for_log(std::string(kOsdWindowLabel) + ".show");
  shell_->manual_clock().wait_for_sleepers(1);  // in the timed wait
  EXPECT_TRUE(osd_shown());
  // Moves the clock exactly to the deadline, which ends the timed wait and makes the worker hide
  // the window.
  advance(kOsdShownFor);
  shell_->wait_for_log(std::string(kOsdWindowLabel) + ".hide");
  // Closing the signal ends the worker's loop; without it join would wait forever.
  signal->close();
  thread.join();
  EXPECT_FALSE(osd_shown());
  EXPECT_EQ(shown_sequences(), (std::vector<std::uint64_t>{1}));
}

}  // namespace
}  // namespace sorivane::test
