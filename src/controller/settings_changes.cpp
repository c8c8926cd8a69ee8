// Changes of the settings: always on a copy, written to "profiles.json" before it replaces the settings in
// memory, with the state lock held throughout so no reader sees a setting the file does not hold.
#include "controller/controller.hpp"
#include "settings/settings_file.hpp"
#include "settings/validation.hpp"

namespace sorivane {
namespace {
constexpr const char* kInvalidSettingsText = "設定內容無效";
}  // namespace

Status Controller::change_settings(Validation validation, const std::function<Status(Settings&)>& edit,
                                   const std::function<void(ControllerState&)>& after) {
  auto locked = lock_state();
  if (!locked) return fail(locked.error());
  ControllerState& state = **locked;
  Settings copy = state.settings;
  if (auto edited = edit(copy); !edited) return edited;
  if (validation == Validation::check && !validate_settings(copy)) return fail(kInvalidSettingsText);
  if (auto saved = save_settings(settings_path_, copy, state.storage_error); !saved) return saved;
  state.settings = std::move(copy);
  if (after) after(state);
  return {};
}

Status Controller::save_shortcuts(bool enabled, Bindings bindings) {
  return change_settings(Validation::check, [&](Settings& settings) -> Status {
    settings.shortcuts_enabled = enabled;
    settings.bindings = std::move(bindings);
    return {};
  });
}

Status Controller::save_appearance(Appearance appearance) {
  return change_settings(Validation::check, [&](Settings& settings) -> Status {
    settings.appearance = appearance;
    return {};
  });
}

}  // namespace sorivane
