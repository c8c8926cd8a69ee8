#pragma once
// The quick panel: a borderless window above the others that a tray click toggles just above the click
// point, sized and placed anew from the monitor under the point at every show. It hides itself shortly
// after it loses the focus, unless the focus went to a window of its own or the OSD is showing. The
// program keeps no handle of it: every operation finds it by its label.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "shell/shell.hpp"

namespace sorivane {

WindowSpec quick_panel_spec();
Status create_quick_panel(Shell& shell);

// The logical size of the panel on the monitor: its full size, or less where the work area is smaller.
LogicalSize quick_panel_size(const MonitorArea& monitor);
// Centred on the point, its bottom edge a gap above it, kept inside the work area.
PhysPoint quick_panel_position(const MonitorArea& monitor, PhysSize outer, double x, double y);

// A visible panel is hidden (no event); a hidden one is placed at the point (physical pixels), shown,
// focused and announced with "quick-panel-opened". No panel: nothing.
Status toggle_quick_panel_at(Shell& shell, double x, double y);

// The pages' "hide", "settings" and "toggle"; any other text fails with "未知的面板操作".
Status quick_panel_action(Shell& shell, std::string_view action);

// One check, 150 ms after the panel lost the focus: hides it when the focus went to another application.
void watch_quick_panel_focus(Shell& shell, const std::shared_ptr<Window>& panel);
// Runs the check on a thread of its own; each focus loss starts one.
void start_quick_panel_focus_check(Shell& shell, std::shared_ptr<Window> panel);

}  // namespace sorivane
