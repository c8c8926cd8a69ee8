#pragma once
// The commands that the controller answers over the monitors: listing, the control state, brightness,
// defaults, the automation commands and the OSD notice, in the order of the command table.
#include "desktop/commands/command_scope.hpp"

namespace sorivane {

Result<AsyncPlan> list_monitors_command(CommandScope& scope);
Result<AsyncPlan> quick_monitors_command(CommandScope& scope);
Result<AsyncPlan> get_control_state_command(CommandScope& scope);
Result<AsyncPlan> set_brightness_command(CommandScope& scope);
Result<AsyncPlan> set_brightness_single_command(CommandScope& scope);
Result<AsyncPlan> save_default_command(CommandScope& scope);
Result<AsyncPlan> restore_default_command(CommandScope& scope);
Result<AsyncPlan> restore_defaults_command(CommandScope& scope);
Result<AsyncPlan> set_auto_restore_command(CommandScope& scope);
Result<AsyncPlan> automation_command_command(CommandScope& scope);
Result<AsyncPlan> get_osd_state_command(CommandScope& scope);

}  // namespace sorivane
