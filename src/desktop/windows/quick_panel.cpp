/*
 * Builds, places, toggles and hides the quick panel, and runs the actions its pages ask for by
 * name. A toggle hides a visible panel; otherwise it sizes and places the panel for the monitor
 * under the point, hides the OSD, then shows and focuses the panel and sends the opened event. The
 * focus check works from the other side: it waits, then hides the panel unless something still
 * entitles it to stay.
 */
#include "desktop/windows/quick_panel.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <utility>

#include "desktop/pages/page_contract.hpp"
#include "desktop/windows/osd_window.hpp"
#include "desktop/windows/placement.hpp"
#include "desktop/windows/runtime_windows.hpp"

namespace sorivane {
namespace {

constexpr LogicalSize kPanelSize{360, 520};
constexpr double kGapAboveThePoint = 8;  // logical pixels
constexpr auto kFocusCheckDelay = std::chrono::milliseconds(150);

Status place_panel(Window& panel, const MonitorArea& monitor, double x, double y) {
  // The size must be set before the outer size is read, because a move to a monitor of another
  // scale or work area can change it and the position depends on it.
  if (auto sized = panel.set_size(quick_panel_size(monitor)); !sized) return sized;
  auto outer = panel.outer_size();
  if (!outer) return fail(outer.error());
  return panel.set_position(quick_panel_position(monitor, *outer, x, y));
}

bool osd_showing(Shell& shell) {
  auto osd = shell.window(kOsdWindowLabel);
  // A failed query counts as not showing.
  return osd && osd->is_visible().value_or(false);
}

// The focus stays with the panel when nothing has it, or the panel or a window inside it does.
bool focus_stays(const std::optional<ForegroundWindow>& foreground, std::uintptr_t panel) {
  return !foreground || foreground->window == panel || foreground->root_ancestor == panel;
}

Status hide_panel(Shell& shell) {
  auto panel = shell.window(kQuickPanelLabel);
  return panel ? panel->hide() : Status{};
}

// The settings window comes back first; after a failure there the panel stays as it is.
Status open_settings(Shell& shell) {
  if (auto main = shell.window(kMainWindowLabel)) {
    // Unminimize, show and focus run in this order, and the first failure ends the call before the
    // panel is hidden. With no settings window only the panel is hidden.
    for (auto request : {&Window::unminimize, &Window::show, &Window::set_focus})
      if (auto done = ((*main).*request)(); !done) return done;
  }
  return hide_panel(shell);
}

Status toggle_at_cursor(Shell& shell) {
  auto cursor = shell.cursor_position();
  if (!cursor) return fail("無法取得游標位置");
  return toggle_quick_panel_at(shell, cursor->x, cursor->y);
}

struct PanelAction {
  std::string_view name;
  Status (*run)(Shell&);
};

constexpr std::array<PanelAction, 3> kActions{{
    {"hide", hide_panel},
    {"settings", open_settings},
    {"toggle", toggle_at_cursor},
}};

}  // namespace

WindowSpec quick_panel_spec() {
  return runtime_window_spec(kQuickPanelLabel, "index.html?quick=1", "Sorivane 快速調光", kPanelSize);
}

Status create_quick_panel(Shell& shell) {
  auto built = shell.build_window(quick_panel_spec());
  if (!built) return fail(built.error());
  return {};
}

LogicalSize quick_panel_size(const MonitorArea& monitor) {
  // The work area is in physical pixels and the panel size in logical ones, hence the division. A
  // work area 800 high at scale 2 leaves 400 logical pixels, so the panel is 400 high instead of
  // 520.
  const double scale = usable_scale(monitor.scale);
  return {std::min(monitor.work.width / scale, kPanelSize.width),
          std::min(monitor.work.height / scale, kPanelSize.height)};
}

PhysPoint quick_panel_position(const MonitorArea& monitor, PhysSize outer, double x, double y) {
  const PhysRect& work = monitor.work;
  const std::int64_t gap = sat_i32(kGapAboveThePoint * usable_scale(monitor.scale));
  // In a work area of 1920 x 1040 at 0,0 and scale 1, a 360 x 520 panel for the point 1900,1060
  // starts as left 1720, top 532. The clamps allow at most 1560 and 520, so it ends flush with the
  // right and bottom edges.
  const std::int64_t left = std::int64_t{sat_i32(x)} - outer.width / 2;
  const std::int64_t top = std::int64_t{sat_i32(y)} - outer.height - gap;
  return {sat_i32(clamp_into(left, work.left, std::int64_t{work.left} + work.width - outer.width)),
          sat_i32(clamp_into(top, work.top, std::int64_t{work.top} + work.height - outer.height))};
}

Status toggle_quick_panel_at(Shell& shell, double x, double y) {
  auto panel = shell.window(kQuickPanelLabel);
  if (!panel) return {};
  auto visible = panel->is_visible();
  if (!visible) return fail(visible.error());
  if (*visible) return panel->hide();

  auto monitor = shell.monitor_at(x, y);
  if (!monitor) return fail(monitor.error());
  // On no monitor the panel keeps its last size and place.
  if (*monitor) {
    if (auto placed = place_panel(*panel, **monitor, x, y); !placed) return placed;
  }
  hide_osd(shell);  // the OSD never covers the panel; a refused hide does not keep the panel back
  if (auto shown = panel->show(); !shown) return shown;
  // A failure here leaves the panel visible, but the opened event is not sent.
  if (auto focused = panel->set_focus(); !focused) return focused;
  return shell.emit_all(kQuickPanelOpenedEvent, "null");
}

Status quick_panel_action(Shell& shell, std::string_view action) {
  const auto found = std::ranges::find(kActions, action, &PanelAction::name);
  if (found == kActions.end()) return fail("未知的面板操作");
  return found->run(shell);
}

void watch_quick_panel_focus(Shell& shell, const std::shared_ptr<Window>& panel) {
  // Blocks the calling thread, so it must not run on one that has to handle window events
  // meanwhile. All the queries come after the wait and so see the state as it is then.
  shell.clock().sleep_for(kFocusCheckDelay);
  if (!panel->is_visible().value_or(false)) return;
  auto handle = panel->native_handle();
  // Without a handle the foreground window cannot be compared with the panel, so the panel stays.
  if (!handle) return;
  if (focus_stays(shell.foreground_window(), *handle)) return;
  if (osd_showing(shell)) return;
  (void)panel->hide();
}

void start_quick_panel_focus_check(Shell& shell, std::shared_ptr<Window> panel) {
  // A pool thread of its own, which the shell's runtime lets finish before it goes.
  shell.runtime().spawn_blocking<void>(
      "quick panel focus check", [&shell, panel = std::move(panel)] { watch_quick_panel_focus(shell, panel); },
      [](TaskResult<void>) {});
}

}  // namespace sorivane
