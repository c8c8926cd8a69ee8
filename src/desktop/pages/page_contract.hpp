#pragma once
// What the core and the pages agree on: the labels of the windows, by which the shell finds them and grants
// their calls, and the names of the events the pages listen for.
namespace sorivane {

inline constexpr const char* kMainWindowLabel = "main";
inline constexpr const char* kQuickPanelLabel = "quick-panel";
inline constexpr const char* kOsdWindowLabel = "brightness-osd";
// Followed by the monitor's display number.
inline constexpr const char* kIdentifyLabelPrefix = "identify-";

inline constexpr const char* kControlUpdatedEvent = "control-updated";
inline constexpr const char* kOsdUpdatedEvent = "osd-updated";
inline constexpr const char* kQuickPanelOpenedEvent = "quick-panel-opened";
inline constexpr const char* kAppearanceChangedEvent = "appearance-changed";

}  // namespace sorivane
