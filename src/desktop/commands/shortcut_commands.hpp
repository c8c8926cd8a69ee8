#pragma once
// The two shortcut commands of the pages.
#include "desktop/commands/command_scope.hpp"

namespace sorivane {

inline constexpr const char* kOldShortcutsLostTemplate = "{}；舊快捷鍵亦無法恢復：{}";

// Registers the new set before it is saved; the old set comes back when that or the save fails.
Result<AsyncPlan> set_shortcuts_command(CommandScope& scope);
Result<std::string> capture_shortcuts_command(CommandScope& scope);

}  // namespace sorivane
