/*
 * Builds the tray icon and answers its events. The icon handler toggles the quick panel, and the
 * menu handler shows the main window or exits; both find what they act on through the shell passed
 * to them.
 */
#include "desktop/tray/tray.hpp"

#include "base/message.hpp"
#include "controller/controller.hpp"
#include "desktop/pages/page_contract.hpp"
#include "desktop/tray/tray_image.hpp"
#include "desktop/windows/quick_panel.hpp"

namespace sorivane {

TraySpec tray_spec() {
  // The pixels are copied into the spec; their 4096 bytes must match the 32 by 32 size given with
  // them, at four bytes a pixel.
  const auto& image = tray_image_rgba();
  return TraySpec{
      .rgba = {image.begin(), image.end()},
      .width = kTrayImageSide,
      .height = kTrayImageSide,
      .tooltip = kTrayTooltip,
      .menu = {{kShowMenuItem, "開啟亮度控制"}, {kQuitMenuItem, "結束 Sorivane"}},
      .menu_on_left_click = false,
  };
}

Status build_tray(Shell& shell) {
  return shell.build_tray(tray_spec(), TrayHandlers{tray_icon_event_handler, tray_menu_handler});
}

void tray_icon_event_handler(Shell& shell, const TrayEvent& event) {
  // Only the release of the left button: the press, the double-click event and other buttons do nothing.
  const bool left_release = event.kind == TrayEvent::Kind::click && event.button == TrayEvent::Button::left &&
                            event.state == TrayEvent::ButtonState::up;
  if (!left_release) return;
  auto toggled = toggle_quick_panel_at(shell, event.x, event.y);
  if (toggled) return;
  // The failure text goes out as a notice; with no controller registered it is dropped.
  if (auto controller = shell.state().get<Controller>())
    controller->push_notice(format_message("快速面板無法開啟：{}", toggled.error()));
}

void tray_menu_handler(Shell& shell, std::string_view item_id) {
  if (item_id == kQuitMenuItem) return shell.exit(0);
  if (item_id != kShowMenuItem) return;
  auto main = shell.window(kMainWindowLabel);
  if (!main) return;
  // Each request is made even when the one before it failed.
  (void)main->show();
  (void)main->unminimize();
  (void)main->set_focus();
}

}  // namespace sorivane
