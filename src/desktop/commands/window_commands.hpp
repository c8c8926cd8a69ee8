#pragma once
// The commands that drive the run-time windows and the windows' theme: the OSD's visibility, identify,
// the quick panel's actions and the appearance.
#include "desktop/commands/command_scope.hpp"

namespace sorivane {

Result<std::string> osd_visible_command(CommandScope& scope);
Result<AsyncPlan> identify_monitor_command(CommandScope& scope);
Result<std::string> get_appearance_command(CommandScope& scope);
Result<AsyncPlan> set_appearance_command(CommandScope& scope);
Result<std::string> quick_panel_action_command(CommandScope& scope);

}  // namespace sorivane
