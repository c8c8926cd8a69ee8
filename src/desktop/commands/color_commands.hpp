#pragma once
// The warm-colour commands: listing, switching on and restoring under the hardware-control lock, and the
// Night Light settings answered at once.
#include "desktop/commands/command_scope.hpp"

namespace sorivane {

Result<AsyncPlan> get_color_monitors_command(CommandScope& scope);
Result<AsyncPlan> set_color_temperature_command(CommandScope& scope);
Result<AsyncPlan> restore_color_temperatures_command(CommandScope& scope);
Result<std::string> open_night_light_command(CommandScope& scope);

}  // namespace sorivane
