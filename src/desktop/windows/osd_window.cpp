/*
 * Builds, sizes, places and shows the brightness overlay on the primary monitor. The window is
 * found by its label and built on first need. show_osd resizes it before placing it, since the
 * position comes from the outer size the window then reports. The page event goes out after the
 * window is shown, so a failed window step means no event.
 */
#include "desktop/windows/osd_window.hpp"

#include <algorithm>

#include "desktop/pages/page_contract.hpp"
#include "desktop/windows/placement.hpp"
#include "desktop/windows/runtime_windows.hpp"

namespace sorivane {
namespace {

constexpr double kWidth = 360;
constexpr double kBaseHeight = 60;
constexpr double kBaseHeightWithMessage = 132;
constexpr double kRowHeight = 36;
constexpr std::size_t kShownRows = 4;
constexpr double kMoreLineHeight = 16;

// Without a primary monitor the window stays where it was.
Status place(Shell& shell, Window& window) {
  auto primary = shell.primary_monitor();
  if (!primary) return fail(primary.error());
  if (!*primary) return {};
  auto outer = window.outer_size();
  if (!outer) return fail(outer.error());
  return window.set_position(osd_position(**primary, *outer));
}

}  // namespace

WindowSpec osd_window_spec() {
  WindowSpec window_config = runtime_window_spec(kOsdWindowLabel, "index.html?osd=1", "Sorivane 亮度", {360, 96});
  window_config.focusable = false;
  return window_config;
}

LogicalSize osd_size(const OsdNotice& notice) {
  const std::size_t changes = notice.changes.size();
  const bool has_message = notice.message.has_value();
  // Six changes with a message give 132 + 4 * 36 + 16 = 292; four changes without one give 60 + 4
  // * 36 = 204, with no extra line.
  double height = has_message ? kBaseHeightWithMessage : kBaseHeight;
  height += kRowHeight * static_cast<double>(std::min(changes, kShownRows));
  if (changes > kShownRows) height += kMoreLineHeight;
  return {kWidth, height};
}

Result<std::shared_ptr<Window>> ensure_osd_window(Shell& shell) {
  if (auto existing = shell.window(kOsdWindowLabel)) return existing;
  return shell.build_window(osd_window_spec());
}

Status show_osd(Shell& shell, const OsdNotice& notice) {
  auto window = ensure_osd_window(shell);
  if (!window) return fail(window.error());
  Window& osd = **window;
  if (auto done = osd.set_ignore_cursor_events(true); !done) return done;
  if (auto done = osd.set_size(osd_size(notice)); !done) return done;
  if (auto done = place(shell, osd); !done) return done;
  // Shown last, so that a hidden window appears already at its new size and place.
  if (auto done = osd.show(); !done) return done;
  (void)shell.emit_all(kOsdUpdatedEvent, serialize_osd_notice(notice));
  return {};
}

void hide_osd(Shell& shell) {
  if (auto osd = shell.window(kOsdWindowLabel)) (void)osd->hide();
}

}  // namespace sorivane
