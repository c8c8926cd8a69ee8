#pragma once
// The labels of the program's windows. The shell finds a window and grants its page's calls by its label,
// so the application context (the window it declares, the grants) and the desktop (the windows it builds)
// spell them from here, the one layer that both depend on.
#include <string_view>

namespace sorivane {

inline constexpr std::string_view kMainWindowLabel = "main";
inline constexpr std::string_view kQuickPanelLabel = "quick-panel";
inline constexpr std::string_view kOsdWindowLabel = "brightness-osd";
// Every identify window: the prefix followed by the monitor's display number.
inline constexpr std::string_view kIdentifyLabelPattern = "identify-*";
inline constexpr std::string_view kIdentifyLabelPrefix =
    kIdentifyLabelPattern.substr(0, kIdentifyLabelPattern.size() - 1);

}  // namespace sorivane
