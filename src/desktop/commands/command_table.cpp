/*
 * Holds the fixed table that ties each command name to its lock rule and function, and searches it
 * from front to back. The type of the function selects the variant alternative, which in turn
 * decides whether the command is sync or async. The table is constant static data, so the span and
 * the entry pointers handed out stay valid while calls run on other threads.
 */
#include "desktop/commands/command_table.hpp"

#include <array>

#include "desktop/commands/color_commands.hpp"
#include "desktop/commands/monitor_commands.hpp"
#include "desktop/commands/shortcut_commands.hpp"
#include "desktop/commands/window_commands.hpp"

namespace sorivane {
namespace {

using enum CommandLock;

// In the order the pages' command interface lists them.
constexpr std::array<CommandSpec, 22> kCommands{{
    {"list_monitors", held, list_monitors_command},
    {"quick_monitors", when_detecting, quick_monitors_command},
    {"get_control_state", none, get_control_state_command},
    {"set_brightness", held, set_brightness_command},
    {"set_brightness_single", held, set_brightness_single_command},
    {"save_default", held, save_default_command},
    {"restore_default", held, restore_default_command},
    {"restore_defaults", held, restore_defaults_command},
    {"set_auto_restore", held, set_auto_restore_command},
    {"set_shortcuts", none, set_shortcuts_command},
    {"capture_shortcuts", none, capture_shortcuts_command},
    {"automation_command", held, automation_command_command},
    {"get_osd_state", none, get_osd_state_command},
    {"osd_visible", none, osd_visible_command},
    {"identify_monitor", none, identify_monitor_command},
    {"get_color_monitors", held, get_color_monitors_command},
    {"set_color_temperature", held, set_color_temperature_command},
    {"restore_color_temperatures", held, restore_color_temperatures_command},
    {"open_night_light", none, open_night_light_command},
    {"get_appearance", none, get_appearance_command},
    {"set_appearance", none, set_appearance_command},
    {"quick_panel_action", none, quick_panel_action_command},
}};

}  // namespace

std::span<const CommandSpec> command_table() { return kCommands; }

// Looking for set_shortcuts, 13 characters long, compares text with list_monitors, also 13, but
// skips quick_monitors, which has 14.
const CommandSpec* find_command(std::string_view name) {
  for (const auto& entry : kCommands)
    if (entry.name.size() == name.size() && entry.name == name) return &entry;
  // The router takes null as a sign that the call is not its own and leaves it unanswered.
  return nullptr;
}

}  // namespace sorivane
