// Scenes: saving the current levels under a name, renaming, deleting with their schedules, and applying.
#include <algorithm>

#include "base/message.hpp"
#include "controller/controller.hpp"
#include "controller/controller_texts.hpp"
#include "controller/monitor_lookup.hpp"
#include "settings/validation.hpp"

namespace sorivane {
namespace {

constexpr const char* kNoSceneTargetsText = "沒有可讀取且具有唯一識別的螢幕，無法儲存情境";
constexpr const char* kTooManyScenesText = "最多可儲存 32 組情境";
constexpr const char* kSceneTitle = "情境 · {}";
constexpr const char* kTargetAbsentText = "{} 未連接或無法控制";

// Every monitor with a stable key and a reading; of two with one key, the later one.
std::map<std::string, SceneTarget> current_targets(const std::vector<MonitorEntry>& detected) {
  std::map<std::string, SceneTarget> targets;
  for (const MonitorEntry& entry : detected) {
    // Tests that a reading is present, not its value, so a monitor at 0 percent is still saved.
    if (!entry.details.persistent_id || !entry.brightness) continue;
    targets[*entry.details.persistent_id] = SceneTarget{entry.name, *entry.brightness, entry.input_source};
  }
  return targets;
}

// The first monitor, in detection order, with this key and a reading.
const MonitorEntry* readable_with_key(const std::vector<MonitorEntry>& detected, const std::string& key) {
  // An absent persistent_id is unequal to every string, so a monitor without a stable key is
  // passed over even when the key is empty.
  const auto found = std::ranges::find_if(
      detected, [&](const MonitorEntry& entry) { return entry.details.persistent_id == key && entry.brightness; });
  return found == detected.end() ? nullptr : &*found;
}

}  // namespace

// Without an id a new scene is added; with one, that scene gets both the new name and the levels
// read now. The monitors are read before change_settings, because that function holds the state
// lock during the edit and no monitor call may run under it. An error from the edit leaves the
// settings as they were, since it works on a copy.
Status Controller::save_scene(const std::optional<std::string>& id, std::string_view name) {
  auto trimmed = validate_scene_name(name);
  if (!trimmed) return fail(std::move(trimmed.error()));
  auto detected = services_.monitors.enumerate_monitors();
  if (!detected) return fail(std::move(detected.error()));
  std::map<std::string, SceneTarget> targets = current_targets(*detected);
  if (targets.empty()) return fail(kNoSceneTargetsText);

  return change_settings(Validation::check, [&](Settings& settings) -> Status {
    if (!id) {
      // The limit is tested only when adding, so a scene can still be replaced when the list is
      // full.
      if (settings.scenes.size() >= kMaxScenes) return fail(kTooManyScenesText);
      // Moving the targets out is right only because change_settings runs the edit once.
      settings.scenes.push_back(Scene{new_item_id(), *trimmed, std::move(targets)});
      return {};
    }
    Scene* scene = find_by_id(settings.scenes, *id);
    if (!scene) return fail(controller_texts::kSceneMissing);
    scene->name = *trimmed;
    scene->targets = std::move(targets);
    return {};
  });
}

// The id and the targets stay, so schedules that point to this scene keep working under its new
// name.
Status Controller::rename_scene(std::string_view id, std::string_view name) {
  auto trimmed = validate_scene_name(name);
  if (!trimmed) return fail(std::move(trimmed.error()));
  return change_settings(Validation::check, [&](Settings& settings) -> Status {
    Scene* scene = find_by_id(settings.scenes, id);
    if (!scene) return fail(controller_texts::kSceneMissing);
    scene->name = *trimmed;
    return {};
  });
}

// An unknown id removes nothing and is no error, but the settings are still validated and written.
// Scene and schedules go in one edit, so the file never holds the deleted scene's schedules
// without it.
Status Controller::delete_scene(std::string_view id) {
  const auto edit = [&](Settings& settings) -> Status {
    std::erase_if(settings.scenes, [&](const Scene& scene) { return scene.id == id; });
    std::erase_if(settings.schedules, [&](const Schedule& schedule) { return schedule.scene_id == id; });
    return {};
  };
  // Runs only after the file is written and under the same lock, so a failed save leaves the
  // active scene and the waiting schedule alone.
  const auto after = [&](ControllerState& state) {
    if (state.active_scene == id) state.active_scene.reset();
    if (state.pending_scene_id == id) state.clear_pending_schedule();
  };
  return change_settings(Validation::check, edit, after);
}

Status Controller::apply_scene(std::string_view id) {
  auto before = snapshot();
  if (!before) return fail(std::move(before.error()));
  // Points into the snapshot, which must therefore live to the end of the method; an edit of the
  // settings meanwhile does not affect it.
  const Scene* scene = find_by_id(before->settings.scenes, id);
  if (!scene) return fail(controller_texts::kSceneMissing);
  {
    // Done before detection, so the waiting schedule is dropped even if detection then fails. The
    // block ends the lock before the monitors are called.
    auto state = lock_state();
    if (!state) return fail(state.error());
    (*state)->clear_pending_schedule();
  }
  auto detected = services_.monitors.enumerate_monitors();
  if (!detected) return fail(std::move(detected.error()));

  // Applied by hand: whatever input source the monitor shows now.
  std::vector<BrightnessChange> changes;
  std::vector<std::string> errors;
  for (const auto& [key, target] : scene->targets) {
    const MonitorEntry* entry = readable_with_key(*detected, key);
    // A target that is absent or fails does not stop the rest: with three targets and one
    // unplugged, two monitors can still change and one error is listed.
    if (!entry) {
      errors.push_back(format_message(kTargetAbsentText, target.name));
    } else if (auto set = write_brightness(*entry, target.percent)) {
      changes.push_back({entry->name, *set});
    } else {
      errors.push_back(format_message(controller_texts::kNamedFailure, target.name, set.error()));
    }
  }
  // Must be taken before the next statement moves the changes away.
  const bool changed = !changes.empty();
  Status noticed = record_notice(format_message(kSceneTitle, scene->name), std::move(changes), std::move(errors));

  // Every write cleared the active scene; it is this one once any monitor took it.
  auto state = lock_state();
  if (!state) return fail(state.error());
  (*state)->pending_scheduled_displays = 0;
  if (changed) (*state)->active_scene = scene->id;
  return noticed;
}

}  // namespace sorivane
