/*
 * Plans the warm-colour commands in two steps: the controller and arguments are read first, and
 * the controller's operation is left in a closure for the pool. A missing controller or a bad
 * argument therefore fails before any work is queued. Opening Night Light needs no controller and
 * gives its answer directly.
 */
#include "desktop/commands/color_commands.hpp"

#include "controller/controller.hpp"
#include "controller/night_light.hpp"
#include "desktop/commands/command_helpers.hpp"
#include "desktop/shortcuts/hold_repeat.hpp"

namespace sorivane {

using namespace command_helpers;

Result<AsyncPlan> get_color_monitors_command(CommandScope& scope) {
  auto controller = scope.controller();
  if (!controller) return fail(controller.error());
  return on_pool([controller = std::move(*controller)] {
    return encoded(controller->color_monitor_status(), encode_color_monitors_response);
  });
}

Result<AsyncPlan> set_color_temperature_command(CommandScope& scope) {
  auto controller = scope.controller();
  if (!controller) return fail(controller.error());
  auto id = scope.args.text("id");
  if (!id) return fail(id.error());
  // Read after `id`, so when both arguments are bad the failure names `id`.
  auto kelvin = scope.args.whole_number("kelvin");
  if (!kelvin) return fail(kelvin.error());
  // The closure owns the controller pointer and the arguments because it may run after `scope` is
  // gone. No kelvin range is checked here.
  return on_pool([controller = std::move(*controller), id = std::move(*id), kelvin = *kelvin] {
    return null_when_done(controller->enable_warm_mode(id, kelvin));
  });
}

Result<AsyncPlan> restore_color_temperatures_command(CommandScope& scope) {
  auto controller = scope.controller();
  if (!controller) return fail(controller.error());
  // Here on the async thread, before the lock is asked for.
  if (auto repeat = scope.shell.state().get<HoldRepeat>()) repeat->disarm_repeat();
  return on_pool([controller = std::move(*controller)] {
    return encoded(controller->restore_color_originals(), encode_restore_report_response);
  });
}

Result<std::string> open_night_light_command(CommandScope& scope) {
  // Tests register a launcher of their own; the program uses the system's.
  const auto registered = scope.shell.state().get<UriLauncher>();
  // Success carries no value and is answered with null.
  return null_when_done(open_night_light_settings(registered ? *registered : system_uri_launcher()));
}

}  // namespace sorivane
