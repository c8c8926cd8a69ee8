/*
 * Brings the application up in a fixed order: controller and shared state first, then theme and
 * shortcuts, and last the OSD, quick panel, ticker and tray. Shared state is registered before the
 * shortcuts so that it is in place once keys can arrive.
 */
#include "desktop/setup.hpp"

#include "desktop/pages/page_contract.hpp"
#include "desktop/shortcuts/hotkeys.hpp"
#include "desktop/shortcuts/shortcut_registration.hpp"
#include "desktop/tray/tray.hpp"
#include "desktop/windows/appearance_theme.hpp"
#include "desktop/windows/identify_window.hpp"
#include "desktop/windows/quick_panel.hpp"
#include "settings/settings_file.hpp"

namespace sorivane {
namespace {

void theme_main_window(Shell& shell, Appearance appearance) {
  // A missing window or a refused theme leaves the window as it is.
  if (auto main = shell.window(kMainWindowLabel)) (void)main->set_theme(theme_for(appearance));
}

}  // namespace

SettingsLocation settings_location(Shell& shell) {
  auto folder = shell.app_data_folder();
  if (!folder) return std::unexpected(std::move(folder.error()));
  return *folder / kSettingsFileName;
}

Status setup_app(Shell& shell, const ControllerServices& services, const SetupStarters& starters) {
  // The location goes in as a result, so an unknown folder is left to the controller's loading and
  // does not end the setup here.
  auto controller = Controller::load_settings(settings_location(shell), services);
  shell.state().manage(controller);
  start_hotkeys(shell, controller);
  shell.state().manage(std::make_shared<ShortcutCapture>());
  shell.state().manage(std::make_shared<MonitorLocator>(services.monitors));

  auto snapshot = controller->snapshot();
  if (!snapshot) return fail(snapshot.error());

  theme_main_window(shell, snapshot->settings.appearance);
  // A refused registration is recorded with the controller and the start goes on, unlike a failed
  // snapshot, panel or tray.
  record_shortcuts_outcome(
      *controller, register_shortcuts(shell, snapshot->settings.shortcuts_enabled, snapshot->settings.bindings));

  starters.osd(shell, controller);

  // A failure here returns before the ticker starts, but the OSD starter has already run.
  if (auto panel = create_quick_panel(shell); !panel) return panel;
  starters.ticker(shell, controller);
  return build_tray(shell);
}

}  // namespace sorivane
