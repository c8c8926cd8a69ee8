#include "desktop/windows/identify_window.hpp"

#include "desktop/pages/page_contract.hpp"
#include "desktop/thread_start.hpp"
#include "desktop/windows/placement.hpp"
#include "desktop/windows/runtime_windows.hpp"

namespace sorivane {
namespace {

Status place_and_show(Window& window, const MonitorPlacement& monitor) {
  auto outer = window.outer_size();
  if (!outer) return fail(outer.error());
  const PhysRect area{monitor.left, monitor.top, monitor.width, monitor.height};
  if (auto moved = window.set_position(centred_in(area, *outer)); !moved) return moved;
  if (auto through = window.set_ignore_cursor_events(true); !through) return through;
  return window.show();
}

// Holds the window itself, not its label, so a newer window of the same label is never the one removed.
Status close_identify_window_later(Shell& shell, std::shared_ptr<Window> window) {
  return spawn_detached([&clock = shell.clock(), window = std::move(window)] {
    clock.sleep_for(kIdentifyShownFor);
    (void)window->destroy();
  });
}

}  // namespace

WindowSpec identify_window_spec(std::uint32_t number) {
  const std::string digits = std::to_string(number);
  return runtime_window_spec(std::string(kIdentifyLabelPrefix) + digits, "index.html?identify=" + digits,
                             "Sorivane 識別螢幕", {220, 160});
}

Status show_identify_window(Shell& shell, const MonitorPlacement& monitor) {
  const WindowSpec window_config = identify_window_spec(monitor.number);
  // The window of an earlier call is still up: it is neither shown again nor kept longer.
  if (shell.window(window_config.label)) return {};
  auto built = shell.build_window(window_config);
  if (!built) return fail(built.error());
  std::shared_ptr<Window> window = *built;
  Status outcome = place_and_show(*window, monitor);
  if (outcome) outcome = close_identify_window_later(shell, window);
  // A half-built window would hold its label, and every later identify of the monitor do nothing.
  if (!outcome) (void)window->destroy();
  return outcome;
}

}  // namespace sorivane
