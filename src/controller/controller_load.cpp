// Building the controller at start-up from "profiles.json" and the colour originals beside it.
#include <variant>

#include "controller/color_originals_file.hpp"
#include "controller/controller.hpp"
#include "settings/settings_file.hpp"

namespace sorivane {
namespace {

struct LoadedSettings {
  Settings settings;
  std::optional<std::string> storage_error;
};

LoadedSettings read_settings_or_defaults(const std::filesystem::path& path) {
  SettingsFileRead read = read_settings_file(path);
  if (auto* loaded = std::get_if<SettingsLoaded>(&read)) return {std::move(loaded->settings), std::nullopt};
  if (auto* failed = std::get_if<SettingsFailed>(&read)) return {Settings{}, std::move(failed->text)};
  return {Settings{}, std::nullopt};  // no file yet
}

// The originals file is the authority over the baselines, and its error wins over the settings file's.
LoadedSettings with_color_originals(LoadedSettings loaded, const std::filesystem::path& path) {
  auto originals = load_color_originals(path);
  if (!originals) {
    loaded.storage_error = std::move(originals.error());
  } else if (*originals) {
    loaded.settings.color_baselines = std::move(**originals);
  }
  return loaded;
}

}  // namespace

std::shared_ptr<Controller> Controller::load_settings(const SettingsLocation& location, ControllerServices services) {
  if (!location) return std::make_shared<Controller>(std::nullopt, Settings{}, location.error(), services);
  LoadedSettings loaded = with_color_originals(read_settings_or_defaults(*location), *location);
  return std::make_shared<Controller>(*location, std::move(loaded.settings), std::move(loaded.storage_error), services);
}

}  // namespace sorivane
