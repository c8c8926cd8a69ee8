#pragma once
// The Windows Night Light settings, for monitors without hardware colour-temperature control. Touches no
// monitor and takes no lock.
#include "base/result.hpp"
#include "platform/uri_launcher.hpp"

namespace sorivane {

inline constexpr const char* kNightLightSettingsUri = "ms-settings:nightlight";

Status open_night_light_settings(UriLauncher& launcher);

}  // namespace sorivane
