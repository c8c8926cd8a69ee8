#pragma once
// The tray icon with its two-item menu, and what its events do.
#include <string_view>

#include "base/result.hpp"
#include "shell/shell.hpp"

namespace sorivane {

inline constexpr const char* kTrayTooltip = "Sorivane";
inline constexpr const char* kShowMenuItem = "show";
inline constexpr const char* kQuitMenuItem = "quit";

// The menu opens on a right click only: the left click belongs to the icon handler.
TraySpec tray_spec();
Status build_tray(Shell& shell);

// A left-button release toggles the quick panel at the event's point.
void tray_icon_event_handler(Shell& shell, const TrayEvent& event);
// "show" brings the settings window back; "quit" ends the program with exit code 0.
void tray_menu_handler(Shell& shell, std::string_view item_id);

}  // namespace sorivane
