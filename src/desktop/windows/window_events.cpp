#include "desktop/windows/window_events.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "controller/controller.hpp"
#include "desktop/pages/page_contract.hpp"
#include "desktop/windows/quick_panel.hpp"

namespace sorivane {
namespace {

// These live as long as the process: closing them only puts them away.
constexpr std::array<std::string_view, 2> kHiddenOnClose{kMainWindowLabel, kQuickPanelLabel};

void send_control_state(Shell& shell) {
  auto controller = shell.state().get<Controller>();
  if (!controller) return;
  auto snapshot = controller->snapshot();
  if (!snapshot) return;  // a poisoned state lock: nothing is sent and nothing reported
  (void)shell.emit_all(kControlUpdatedEvent, serialize_control_snapshot(*snapshot));
}

// Without a tray host the tray cannot bring the settings window back, so it goes to the task bar instead.
Status put_away(Shell& shell, Window& window) {
  if (window.label() == kMainWindowLabel && !shell.tray_hosted()) return window.minimize();
  return window.hide();
}

void keep_instead_of_close(Shell& shell, Window& window, WindowEvent& event) {
  if (std::ranges::find(kHiddenOnClose, window.label()) == kHiddenOnClose.end()) return;
  // When putting it away fails the close goes through.
  if (put_away(shell, window)) event.prevent_close();
}

}  // namespace

void handle_window_event(Shell& shell, Window& window, WindowEvent& event) {
  switch (event.kind()) {
    case WindowEvent::Kind::focus_changed:
      if (event.focused()) {
        send_control_state(shell);
      } else if (window.label() == kQuickPanelLabel) {
        if (auto panel = shell.window(window.label())) start_quick_panel_focus_check(shell, std::move(panel));
      }
      return;
    case WindowEvent::Kind::close_requested:
      keep_instead_of_close(shell, window, event);
      return;
  }
}

}  // namespace sorivane
