#include "desktop/linux/app_main.hpp"

#include <memory>
#include <string>

#include "controller/controller.hpp"
#include "desktop/commands/command_router.hpp"
#include "desktop/fatal_stop.hpp"
#include "desktop/linux/gtk_context.hpp"
#include "desktop/setup.hpp"
#include "desktop/shortcuts/shortcut_registration.hpp"
#include "desktop/windows/window_events.hpp"
#include "platform/local_time.hpp"
#include "platform/monitor/system_monitor_api.hpp"
#include "shell/gtk/x11_cursor_probe.hpp"
#include "shell/gtk/x11_shortcut_service.hpp"

namespace sorivane {
namespace {

constexpr const char* kStartFailedText = "無法啟動 Sorivane";

// The monitor layer and what the controller reaches through it; created once and never destroyed.
ControllerServices controller_services() {
  auto api = open_system_monitor_api();
  if (!api) stop_fatally(std::string(kStartFailedText) + ": " + api.error());
  auto* access = new ApiMonitorAccess(*api->release());
  return ControllerServices{*access, osd_signal_slot(), system_local_time_zone()};
}

// The global-shortcut service and the pointer, where setup finds them. A service that cannot start leaves
// every registration failing, which the page shows as the shortcut error.
void install_desktop_devices(Shell& shell) {
  auto shortcuts = open_x11_shortcut_service(
      [&shell](const Shortcut& shortcut, ShortcutState state) { shortcut_event_handler(shell, shortcut, state); });
  if (shortcuts) shell.state().manage<ShortcutService>(std::move(*shortcuts));
  shell.state().manage<CursorProbe>(open_x11_cursor_probe());
}

ShellHandlers program_handlers(ControllerServices services) {
  return ShellHandlers{
      .setup =
          [services](Shell& shell) {
            install_desktop_devices(shell);
            return setup_app(shell, services);
          },
      .invoke = invoke_handler,
      .window_events = {handle_window_event},
  };
}

}  // namespace

void app_main() {
  ShellHandlers handlers = program_handlers(controller_services());
  auto parts = build_application_parts();
  if (!parts) stop_fatally(parts.error());
  GtkShellContext context = gtk_shell_context(std::move(*parts));
  configure_automation(context);
  auto ran = run_gtk_shell(std::move(context), std::move(handlers));
  if (!ran) stop_fatally(std::string(kStartFailedText) + ": " + ran.error());
  end_process(*ran);
}

}  // namespace sorivane
