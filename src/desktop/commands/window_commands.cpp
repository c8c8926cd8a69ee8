/*
 * Answers the calls about windows and their theme. Plain queries and the quick panel's action
 * return their result at once, while identify and the appearance change hand back a plan of two
 * steps: slow controller or monitor work first, then the window work. The second step captures the
 * shell by reference, so the shell must outlive the plan.
 */
#include "desktop/commands/window_commands.hpp"

#include <optional>

#include "base/message.hpp"
#include "controller/controller.hpp"
#include "desktop/commands/command_helpers.hpp"
#include "desktop/pages/page_contract.hpp"
#include "desktop/windows/appearance_theme.hpp"
#include "desktop/windows/identify_window.hpp"
#include "desktop/windows/quick_panel.hpp"

namespace sorivane {
namespace {

using namespace command_helpers;

// Gives every window the theme of the appearance, then tells every page; a window that refuses its theme
// does not stop the others.
Result<std::string> apply_appearance(Shell& shell, Appearance appearance) {
  // Themes are set before the event goes out, so a page that reacts to it finds its window already
  // asked to change.
  for (const auto& window : shell.windows()) (void)window->set_theme(theme_for(appearance));
  if (auto sent = shell.emit_all(kAppearanceChangedEvent, appearance_to_json(appearance)); !sent)
    return fail(sent.error());
  return std::string(kNullResponse);
}

}  // namespace

Result<std::string> osd_visible_command(CommandScope& scope) {
  auto osd = scope.shell.window(kOsdWindowLabel);
  // A missing OSD window counts as hidden, not as an error; only a failed visibility query is
  // reported.
  if (!osd) return encode_bool_response(false);
  auto visible = osd->is_visible();
  if (!visible) return fail(visible.error());
  return encode_bool_response(*visible);
}

// The lookup runs on the pool, the window work after it on the async thread.
Result<AsyncPlan> identify_monitor_command(CommandScope& scope) {
  auto locator = scope.shell.state().get<MonitorLocator>();
  if (!locator)
    return fail(format_message("state not managed for command {}: MonitorLocator is not registered", scope.command));
  auto id = scope.args.text("id");
  if (!id) return fail(id.error());
  // The first step can hand on only a string, so the placement travels through this shared slot.
  // It stays empty until the lookup succeeds, and the second step dereferences it unchecked, so
  // that step must run only after a success.
  auto found = std::make_shared<std::optional<MonitorPlacement>>();
  Shell& shell = scope.shell;
  return AsyncPlan{
      BlockingWork{[locator = std::move(locator), id = std::move(*id), found]() -> Result<std::string> {
                     auto placement = locator->monitors.locate_monitor(id);
                     if (!placement) return fail(placement.error());
                     *found = *placement;
                     // The text carries nothing; the second step ignores it and gives the real
                     // answer.
                     return std::string();
                   },
                   [&shell, found](std::string) { return null_when_done(show_identify_window(shell, **found)); }}};
}

Result<std::string> get_appearance_command(CommandScope& scope) {
  auto controller = scope.controller();
  if (!controller) return fail(controller.error());
  return encoded((*controller)->appearance(), encode_appearance_response);
}

Result<AsyncPlan> set_appearance_command(CommandScope& scope) {
  auto controller = scope.controller();
  if (!controller) return fail(controller.error());
  auto appearance = scope.args.appearance();
  if (!appearance) return fail(appearance.error());
  Shell& shell = scope.shell;
  // The save sits in the blocking step and the theming in the follow-up, which drops the save's
  // answer and returns its own. Each step holds its own copy of the appearance value.
  return AsyncPlan{
      BlockingWork{[controller = std::move(*controller), appearance = *appearance] {
                     return null_when_done(controller->save_appearance(appearance));
                   },
                   [&shell, appearance = *appearance](std::string) { return apply_appearance(shell, appearance); }}};
}

// Window work on the thread that delivers the call: the shell runs it inline there, never posting to itself.
Result<std::string> quick_panel_action_command(CommandScope& scope) {
  auto action = scope.args.text("action");
  if (!action) return fail(action.error());
  return null_when_done(quick_panel_action(scope.shell, *action));
}

}  // namespace sorivane
