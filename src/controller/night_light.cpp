/*
 * Opens the settings page through the given launcher and turns a refusal into an error text.
 */
#include "controller/night_light.hpp"

namespace sorivane {
namespace {

constexpr const char* kNotOpenedText = "無法開啟 Windows 夜間光線設定，請從系統設定手動開啟";

}  // namespace

Status open_night_light_settings(UriLauncher& launcher) {
  if (!launcher.open(kNightLightSettingsUri)) return fail(kNotOpenedText);
  return {};
}

}  // namespace sorivane
