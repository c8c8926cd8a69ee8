// The controller's side of the colour originals: the lock file, and making the file's map its baselines.
#include "controller/color_originals_file.hpp"
#include "controller/controller.hpp"

namespace sorivane {

Result<std::optional<LockedFile>> Controller::lock_color_originals() {
  return lock_color_originals_file(settings_path_);
}

Status Controller::reload_color_originals() {
  if (!settings_path_) return {};
  auto loaded = load_color_originals(*settings_path_);
  if (!loaded) return fail(std::move(loaded.error()));
  if (!*loaded) return {};
  return replace_color_baselines(std::move(**loaded));
}

Status Controller::save_color_originals(BaselineMap originals) {
  // No file is open while the state lock is held.
  if (auto written = write_color_originals(settings_path_, originals); !written) return written;
  return replace_color_baselines(std::move(originals));
}

// Only the baselines: a shortcut or appearance change saved meanwhile stays as it is.
Status Controller::replace_color_baselines(BaselineMap originals) {
  auto state = lock_state();
  if (!state) return fail(state.error());
  (*state)->settings.color_baselines = std::move(originals);
  return {};
}

}  // namespace sorivane
