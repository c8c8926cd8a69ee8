#pragma once
// What the core and the pages agree on: the labels of the windows, by which the shell finds them and grants
// their calls (shared with the application context), and the names of the events the pages listen for.
#include "base/window_labels.hpp"

namespace sorivane {

inline constexpr const char* kControlUpdatedEvent = "control-updated";
inline constexpr const char* kOsdUpdatedEvent = "osd-updated";
inline constexpr const char* kQuickPanelOpenedEvent = "quick-panel-opened";
inline constexpr const char* kAppearanceChangedEvent = "appearance-changed";

}  // namespace sorivane
