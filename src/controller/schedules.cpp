// Schedules: adding, replacing and deleting them. When one falls due is the automation tick's.
#include <algorithm>

#include "controller/controller.hpp"
#include "controller/controller_texts.hpp"
#include "controller/monitor_lookup.hpp"
#include "settings/validation.hpp"

namespace sorivane {
namespace {

constexpr const char* kSceneNotChosenText = "請選擇存在的情境";
constexpr const char* kScheduleMissingText = "排程不存在";
constexpr const char* kTooManySchedulesText = "最多可儲存 64 個排程";

bool names_a_scene(const Settings& settings, const std::string& scene_id) {
  return find_by_id(settings.scenes, scene_id) != nullptr;
}

// An edit of the waiting schedule drops what it still had to write.
void forget_if_pending(ControllerState& state, const std::string& schedule_id) {
  // A schedule being added arrives with an empty id, which must not count as a match for the
  // waiting one.
  if (!schedule_id.empty() && state.pending_schedule_id == schedule_id) state.clear_pending_schedule();
}

}  // namespace

// An empty id adds a schedule under a new id; any other id must exist, and that schedule is
// replaced whole. A time that does not parse is refused before the state lock is taken.
Status Controller::save_schedule(Schedule schedule) {
  const std::string kept_id = schedule.id;
  if (auto parsed = parse_schedule_time(schedule); !parsed) return parsed;
  // unique drops only equal neighbours, so the sort must come first: 5, 1, 5 becomes 1, 5, 5 and
  // then 1, 5.
  std::ranges::sort(schedule.days);
  schedule.days.erase(std::unique(schedule.days.begin(), schedule.days.end()), schedule.days.end());

  const auto edit = [&](Settings& settings) -> Status {
    // Checked inside the edit, under the state lock, so the scene cannot be deleted between this
    // test and the save.
    if (!names_a_scene(settings, schedule.scene_id)) return fail(kSceneNotChosenText);
    if (!kept_id.empty()) {
      Schedule* existing = find_by_id(settings.schedules, kept_id);
      if (!existing) return fail(kScheduleMissingText);
      *existing = schedule;
      return {};
    }
    if (settings.schedules.size() >= kMaxSchedules) return fail(kTooManySchedulesText);
    Schedule added = schedule;
    added.id = new_item_id();
    settings.schedules.push_back(std::move(added));
    return {};
  };
  return change_settings(Validation::check, edit, [&](ControllerState& state) { forget_if_pending(state, kept_id); });
}

// An unknown id is no error. The waiting schedule is dropped only once the save has succeeded, so
// after a failure it still runs on.
Status Controller::delete_schedule(std::string_view id) {
  const std::string schedule_id(id);
  const auto edit = [&](Settings& settings) -> Status {
    std::erase_if(settings.schedules, [&](const Schedule& schedule) { return schedule.id == schedule_id; });
    return {};
  };
  return change_settings(Validation::check, edit,
                         [&](ControllerState& state) { forget_if_pending(state, schedule_id); });
}

}  // namespace sorivane
