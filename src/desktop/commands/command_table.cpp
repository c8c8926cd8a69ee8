#include "desktop/commands/command_table.hpp"

#include <array>

#include "desktop/commands/color_commands.hpp"
#include "desktop/commands/monitor_commands.hpp"
#include "desktop/commands/shortcut_commands.hpp"
#include "desktop/commands/window_commands.hpp"

namespace sorivane {
namespace {

using enum CommandKind;
using enum CommandLock;

// In the order the pages' command interface lists them. Rows without a function are commands whose
// operation the program does not have yet.
constexpr std::array<CommandSpec, 22> kCommands{{
    {"list_monitors", async, held, nullptr, list_monitors_command},
    {"quick_monitors", async, when_detecting, nullptr, quick_monitors_command},
    {"get_control_state", async, none, nullptr, get_control_state_command},
    {"set_brightness", async, held, nullptr, set_brightness_command},
    {"set_brightness_single", async, held, nullptr, set_brightness_single_command},
    {"save_default", async, held, nullptr, save_default_command},
    {"restore_default", async, held, nullptr, restore_default_command},
    {"restore_defaults", async, held, nullptr, restore_defaults_command},
    {"set_auto_restore", async, held, nullptr, set_auto_restore_command},
    {"set_shortcuts", async, none, nullptr, set_shortcuts_command},
    {"capture_shortcuts", sync, none, capture_shortcuts_command},
    {"automation_command", async, held, nullptr, automation_command_command},
    {"get_osd_state", async, none, nullptr, get_osd_state_command},
    {"osd_visible", sync, none, osd_visible_command},
    {"identify_monitor", async, none, nullptr, identify_monitor_command},
    {"get_color_monitors", async, held, nullptr, get_color_monitors_command},
    {"set_color_temperature", async, held, nullptr, set_color_temperature_command},
    {"restore_color_temperatures", async, held, nullptr, restore_color_temperatures_command},
    {"open_night_light", sync, none, open_night_light_command},
    {"get_appearance", sync, none, get_appearance_command},
    {"set_appearance", async, none, nullptr, set_appearance_command},
    {"quick_panel_action", sync, none, quick_panel_action_command},
}};

constexpr std::size_t kShortestName = 11;
constexpr std::size_t kLongestName = 26;

}  // namespace

std::span<const CommandSpec> command_table() { return kCommands; }

const CommandSpec* find_command(std::string_view name) {
  if (name.size() < kShortestName || name.size() > kLongestName) return nullptr;
  for (const auto& entry : kCommands)
    if (entry.name.size() == name.size() && entry.name == name) return &entry;
  return nullptr;
}

}  // namespace sorivane
