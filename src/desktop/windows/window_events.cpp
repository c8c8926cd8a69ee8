#include "desktop/windows/window_events.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "controller/controller.hpp"
#include "desktop/pages/page_contract.hpp"
#include "desktop/windows/quick_panel.hpp"

namespace sorivane {
namespace {

// These live as long as the process: closing them only hides them.
constexpr std::array<std::string_view, 2> kHiddenOnClose{kMainWindowLabel, kQuickPanelLabel};

void send_control_state(Shell& shell) {
  auto controller = shell.state().get<Controller>();
  if (!controller) return;
  auto snapshot = controller->snapshot();
  if (!snapshot) return;  // a poisoned state lock: nothing is sent and nothing reported
  (void)shell.emit_all(kControlUpdatedEvent, serialize_control_snapshot(*snapshot));
}

void hide_instead_of_close(Window& window, WindowEvent& event) {
  if (std::ranges::find(kHiddenOnClose, window.label()) == kHiddenOnClose.end()) return;
  // When the hide fails the close goes through.
  if (window.hide()) event.prevent_close();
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
      hide_instead_of_close(window, event);
      return;
  }
}

}  // namespace sorivane
