/*
 * Pins down how FakeShell behaves when a test drives it: windows are built, changed and closed,
 * and the results are read back through its log, window states, emitted events and exit code. The
 * deliver, click and pick calls run the handlers, while posted work waits for run_posted().
 * Several tests build windows without calling start(). The last test covers StateRegistry on its
 * own, without a shell.
 */
#include "shell/fake/fake_shell.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace sorivane {
namespace {

using ::testing::ElementsAre;

WindowSpec main_spec() {
  WindowSpec config;
  config.label = "main";
  config.page = "index.html";
  config.inner_size = {640, 680};
  return config;
}

FakeShellOptions with_windows(std::vector<WindowSpec> windows) {
  FakeShellOptions options;
  options.configured_windows = std::move(windows);
  return options;
}

ShellHandlers with_setup(std::function<Status(Shell&)> setup) {
  ShellHandlers handlers;
  handlers.setup = std::move(setup);
  return handlers;
}

// Hidden and undecorated, so show() makes a visible change and the outer size holds no frame.
WindowSpec overlay_spec(std::string label) {
  WindowSpec config;
  config.label = std::move(label);
  config.inner_size = {220, 160};
  config.visible = false;
  config.decorations = false;
  return config;
}

TEST(FakeShell, SetupRunsAfterTheConfiguredWindowsAreShown) {
  // Stays empty if setup never runs, which the comparison with true below also catches.
  std::optional<bool> main_visible_in_setup;
  FakeShell shell(with_windows({main_spec()}), with_setup([&](Shell& s) -> Status {
                    main_visible_in_setup = s.window("main")->is_visible().value_or(false);
                    return {};
                  }));
  ASSERT_TRUE(shell.start());
  EXPECT_EQ(main_visible_in_setup, true);
  EXPECT_EQ(shell.exit_code(), std::nullopt);
}

TEST(FakeShell, AFailedSetupEndsWithCode101AndItsText) {
  FakeShell shell({}, with_setup([](Shell&) -> Status { return fail("no tray"); }));
  EXPECT_FALSE(shell.start());
  EXPECT_EQ(shell.exit_code(), 101);
  EXPECT_EQ(shell.setup_error(), "setup failed: no tray");
}

TEST(FakeShell, WindowsAreFoundByLabelAndALabelIsTakenOnce) {
  FakeShell shell({}, {});
  ASSERT_TRUE(shell.build_window(overlay_spec("identify-1")));
  EXPECT_FALSE(shell.build_window(overlay_spec("identify-1")));
  // This handle outlives its window; it must go on refusing requests even once the label names a
  // new window.
  auto old_handle = shell.window("identify-1");
  ASSERT_TRUE(old_handle->destroy());
  EXPECT_EQ(shell.window("identify-1"), nullptr);
  EXPECT_FALSE(old_handle->show()) << "a destroyed window takes no more requests";

  ASSERT_TRUE(shell.build_window(overlay_spec("identify-1")));
  EXPECT_FALSE(old_handle->show()) << "an old handle never reaches a new window with the same label";
  EXPECT_TRUE(shell.window("identify-1")->show());
}

TEST(FakeShell, RequestsAreLoggedInOrderAndChangeTheWindow) {
  FakeShell shell({}, {});
  auto window = shell.build_window(overlay_spec("quick-panel")).value();
  ASSERT_TRUE(window->set_size({360, 500}));
  ASSERT_TRUE(window->set_position({1560, 512}));
  ASSERT_TRUE(window->set_theme(Theme::dark));
  ASSERT_TRUE(window->show());
  // Building a window is logged as well. Sizes are written as 360x500 and positions as 1560,512.
  EXPECT_THAT(shell.log(),
              ElementsAre("build quick-panel", "quick-panel.set_size 360x500", "quick-panel.set_position 1560,512",
                          "quick-panel.set_theme dark", "quick-panel.show"));
  const auto state = shell.window_state("quick-panel").value();
  EXPECT_TRUE(state.visible);
  EXPECT_EQ(state.position, (PhysPoint{1560, 512}));
  EXPECT_EQ(state.theme, Theme::dark);
}

TEST(FakeShell, OuterSizeIsTheScaledInnerSizePlusTheFrameOfDecoratedWindows) {
  FakeShellOptions options;
  options.window_scale = 1.5;
  options.decoration = {2, 30};
  FakeShell shell(options, {});
  auto overlay = shell.build_window(overlay_spec("identify-1")).value();
  auto framed = shell.build_window(main_spec()).value();
  // The scale applies to the inner size only and the frame is added unscaled: 640 x 1.5 + 2 = 962
  // and 680 x 1.5 + 30 = 1050. Without a frame, 220 x 1.5 = 330 and 160 x 1.5 = 240.
  EXPECT_EQ(overlay->outer_size(), (PhysSize{330, 240}));
  EXPECT_EQ(framed->outer_size(), (PhysSize{962, 1050}));
}

TEST(FakeShell, InjectedFailuresHitTheirWindowOrEverything) {
  FakeShell shell({}, {});
  auto panel = shell.build_window(overlay_spec("quick-panel")).value();
  auto osd = shell.build_window(overlay_spec("brightness-osd")).value();
  // The third argument limits the failure to one window; the injections further down leave it out
  // and are not tied to a label.
  shell.inject_failure(FakeOp::show, "panel broken", "quick-panel");
  EXPECT_EQ(panel->show(), Status(fail("panel broken")));
  EXPECT_FALSE(shell.window_state("quick-panel")->visible);
  EXPECT_TRUE(osd->show());

  shell.inject_failure(FakeOp::emit, "no pages");
  shell.inject_failure(FakeOp::is_visible, "query lost");
  EXPECT_EQ(shell.emit_all("x", "null"), Status(fail("no pages")));
  EXPECT_EQ(osd->is_visible(), Result<bool>(fail("query lost")));
  // A failed emit leaves no record, so after clear_failures() only the second one is listed.
  EXPECT_TRUE(shell.emitted().empty());

  shell.clear_failures();
  EXPECT_TRUE(panel->show());
  EXPECT_TRUE(shell.emit_all("x", "null"));
  EXPECT_THAT(shell.emitted(), ElementsAre(EmittedEvent{"x", "null"}));
}

TEST(FakeShell, MonitorsAreFoundByPointAndThePrimaryMayBeMissing) {
  const MonitorArea left{{-1920, 0, 1920, 1080}, {-1920, 0, 1920, 1040}, 1.0};
  const MonitorArea right{{0, 0, 2560, 1440}, {0, 0, 2560, 1392}, 1.5};
  FakeShellOptions options;
  options.monitors = {{left, false}, {right, true}};
  FakeShell shell(options, {});
  // Rectangles are x, y, width and height, and their right edge is outside: left covers x from
  // -1920 to -1 and right from 0 to 2559, so x = 2560 is on no monitor.
  EXPECT_EQ(shell.monitor_at(-1, 500).value(), left);
  EXPECT_EQ(shell.monitor_at(0, 0).value(), right);
  EXPECT_EQ(shell.monitor_at(2560, 0).value(), std::nullopt);
  EXPECT_EQ(shell.primary_monitor().value(), right);

  shell.set_monitors({{left, false}});
  // A missing primary is a success with nothing in it, while the injected failure below is an
  // error; callers must tell the two apart.
  EXPECT_EQ(shell.primary_monitor().value(), std::nullopt);
  shell.inject_failure(FakeOp::monitor_at, "no display");
  EXPECT_FALSE(shell.monitor_at(0, 0).has_value());
}

TEST(FakeShell, WindowEventsReachTheHandlersAndACloseGoesThroughUnlessPrevented) {
  std::vector<std::string> seen;
  ShellHandlers handlers;
  handlers.window_events.push_back([&](Shell&, Window& window, WindowEvent& event) {
    if (event.kind() == WindowEvent::Kind::focus_changed) {
      seen.push_back(window.label() + (event.focused() ? " gained" : " lost"));
    } else {
      seen.push_back(window.label() + " close");
      // The close is prevented only once hide() has succeeded; if hiding fails, the window closes.
      if (window.label() == "main" && window.hide()) event.prevent_close();
    }
  });
  FakeShell shell(with_windows({main_spec(), overlay_spec("brightness-osd")}), handlers);
  ASSERT_TRUE(shell.start());
  shell.deliver_focus("main", true);
  shell.deliver_focus("main", false);
  // The result tells whether a handler prevented the close: main is hidden and lives on,
  // brightness-osd is gone.
  EXPECT_TRUE(shell.deliver_close("main"));
  EXPECT_FALSE(shell.deliver_close("brightness-osd"));

  EXPECT_THAT(seen, ElementsAre("main gained", "main lost", "main close", "brightness-osd close"));
  ASSERT_NE(shell.window("main"), nullptr);
  EXPECT_FALSE(shell.window_state("main")->visible);
  EXPECT_EQ(shell.window("brightness-osd"), nullptr);
}

TEST(FakeShell, TrayEventsReachTheHandlersOnceTheTrayIsBuilt) {
  FakeShell shell({}, {});
  std::vector<std::string> seen;
  TrayHandlers handlers;
  handlers.icon_event = [&](Shell&, const TrayEvent& event) {
    seen.push_back("click " + std::to_string(int(event.x)));
  };
  handlers.menu_event = [&](Shell& s, std::string_view id) {
    seen.push_back("menu " + std::string(id));
    if (id == "quit") s.exit(0);
  };
  // There is no tray yet, so the pick is dropped and no handler runs.
  shell.pick_menu("quit");
  EXPECT_TRUE(seen.empty());

  TraySpec config;
  config.tooltip = "Sorivane";
  config.menu = {{"show", "開啟亮度控制"}};
  ASSERT_TRUE(shell.build_tray(config, handlers));
  TrayEvent click;
  click.x = 1850;
  click.y = 1056;
  shell.click_tray(click);
  // The id is passed on without being looked up: the menu holds only "show", yet "quit" reaches
  // the handler.
  shell.pick_menu("quit");
  EXPECT_THAT(seen, ElementsAre("click 1850", "menu quit"));
  EXPECT_EQ(shell.exit_code(), 0);
  EXPECT_EQ(shell.tray()->menu.at(0).text, "開啟亮度控制");
}

TEST(FakeShell, TheStartingThreadIsTheUiThreadAndPostedWorkWaitsForIt) {
  FakeShell shell({}, {});
  ASSERT_TRUE(shell.start());
  EXPECT_TRUE(shell.on_ui_thread());
  // Starts as true so that the check fails unless the thread wrote its answer; join() makes that
  // write visible here.
  bool other_thread_is_ui = true;
  std::thread([&] { other_thread_is_ui = shell.on_ui_thread(); }).join();
  EXPECT_FALSE(other_thread_is_ui);

  int ran = 0;
  // Posting only queues the work, even from the UI thread itself; run_posted() is what runs it.
  shell.post_to_ui([&] { ++ran; });
  EXPECT_EQ(ran, 0);
  shell.run_posted();
  EXPECT_EQ(ran, 1);
}

TEST(StateRegistry, KeepsOneObjectPerType) {
  struct Capture {
    int deadline = 0;
  };
  StateRegistry registry;
  EXPECT_EQ(registry.get<Capture>(), nullptr);
  EXPECT_TRUE(registry.manage(std::make_shared<Capture>(Capture{1})));
  // A second object of the same type is refused rather than replacing the first, so deadline stays
  // 1.
  EXPECT_FALSE(registry.manage(std::make_shared<Capture>(Capture{2})));
  EXPECT_EQ(registry.get<Capture>()->deadline, 1);
  EXPECT_EQ(registry.get<int>(), nullptr);
}

}  // namespace
}  // namespace sorivane
