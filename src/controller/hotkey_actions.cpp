// One step of the global shortcuts: which monitors it moves, by how much, with which notice.
#include "controller/hotkey_actions.hpp"

#include <algorithm>

#include "base/message.hpp"
#include "controller/controller.hpp"
#include "controller/controller_texts.hpp"
#include "controller/monitor_lookup.hpp"

namespace sorivane {
namespace {

constexpr const char* kNoScenesText = "請先儲存至少一組情境";
constexpr const char* kNothingToRestoreText = "沒有待還原的色溫";
constexpr const char* kNoCursorText = "無法取得游標位置，未調整任何螢幕";
constexpr const char* kNoCursorMonitorText = "游標所在位置沒有可辨識的螢幕";
constexpr const char* kNoCandidateText = "快捷鍵控制對象未連接或無法控制";
constexpr const char* kRestoreDefaultTitle = "恢復預設";
constexpr const char* kBrightnessTitle = "亮度";
constexpr const char* kErrorSeparator = "；";

bool is_cursor_target(const std::optional<std::string>& target) { return target && *target == kCursorTarget; }

// The entries with a reading that the target names, in list order.
std::vector<const MonitorEntry*> hotkey_candidates(const std::vector<MonitorEntry>& list, const Bindings& bindings,
                                                   const SyncSettings& sync, const MonitorEntry* cursor_monitor) {
  // The first rule that applies decides: the monitor under the pointer, then the named target,
  // then the members of an enabled sync group, then every monitor. The pointer rule compares ids,
  // so it also works for a monitor without a stable key, which a named target can never match.
  const auto monitor_matches_target = [&](const MonitorEntry& entry) {
    if (cursor_monitor) return entry.id == cursor_monitor->id;
    if (bindings.target) return entry.details.persistent_id == bindings.target;
    if (sync.enabled && !sync.members.empty()) return key_listed(entry, sync.members);
    return true;
  };
  // These pointers lead into `list`, which must stay alive and unchanged while they are used.
  std::vector<const MonitorEntry*> candidates;
  for (const MonitorEntry& entry : list)
    if (entry.brightness && monitor_matches_target(entry)) candidates.push_back(&entry);
  return candidates;
}

std::optional<std::size_t> find_monitor_index(const SyncGroup& group, std::string_view id) {
  for (std::size_t i = 0; i < group.size(); ++i)
    if (group[i]->id == id) return i;
  return std::nullopt;
}

}  // namespace

// With 3 scenes, the one at index 2 active and 2 presses, (2 + 2) % 3 gives index 1. With no
// active scene, or an active id that is no longer listed, 1 press gives index 0 and 4 presses give
// 3 % 3, index 0 again. The 64-bit sums keep a large count from wrapping.
std::size_t next_scene_position(const std::vector<Scene>& scenes, const std::optional<std::string>& active,
                                std::uint32_t count) {
  const std::uint64_t n = scenes.size();
  const std::uint64_t k = std::max<std::uint64_t>(count, 1);
  const auto current = std::ranges::find_if(scenes, [&](const Scene& scene) { return active && scene.id == *active; });
  if (current == scenes.end()) return static_cast<std::size_t>((k - 1) % n);
  const auto i = static_cast<std::uint64_t>(current - scenes.begin());
  return static_cast<std::size_t>((i + k) % n);
}

// Edges are held in 64 bits so that adding a size to a position cannot overflow. With left 0 and
// width 1920, x 1919 is inside and x 1920 is left to a neighbour starting there.
const MonitorEntry* monitor_at_point(const std::vector<MonitorEntry>& list, ScreenPoint point) {
  for (const MonitorEntry& entry : list) {
    const std::int64_t left = entry.position.x;
    const std::int64_t top = entry.position.y;
    if (left <= point.x && point.x < left + entry.desktop_size.width && top <= point.y &&
        point.y < top + entry.desktop_size.height)
      return &entry;
  }
  return nullptr;
}

// Computed signed and in 64 bits, so a decrease can pass below zero before the clamp: 5 less 10 is
// -5 and becomes 0, while 95 plus 10 is 105 and becomes 100.
std::uint32_t stepped_level(std::uint32_t level, std::uint32_t amount, bool increase) {
  const std::int64_t moved = increase ? std::int64_t{level} + amount : std::int64_t{level} - amount;
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(moved, 0, 100));
}

Status colour_restore_outcome(Result<RestoreReport> report) {
  if (!report) return fail(std::move(report.error()));
  // Errors are checked before the count, so 2 restored with 1 error is still a failure. Two errors
  // a and b are joined as "a；b".
  if (!report->errors.empty()) {
    std::string joined;
    for (const std::string& error : report->errors) joined += (joined.empty() ? "" : kErrorSeparator) + error;
    return fail(std::move(joined));
  }
  if (report->restored == 0) return fail(kNothingToRestoreText);
  return {};
}

Status Controller::run_hotkey_action(BindingAction action, std::uint32_t count, std::optional<ScreenPoint> cursor) {
  // The whole step decides from this one copy of the settings, even if they change meanwhile.
  auto snap = snapshot();
  if (!snap) return fail(std::move(snap.error()));
  const Settings& settings = snap->settings;

  // Scene cycling and colour restore return before the target is looked at, so they work without a
  // pointer position.
  if (action == BindingAction::cycle_scene) {
    if (settings.scenes.empty()) return fail(kNoScenesText);
    return apply_scene(settings.scenes[next_scene_position(settings.scenes, snap->active_scene, count)].id);
  }
  if (action == BindingAction::restore_color) return colour_restore_outcome(restore_color_originals());

  const Bindings& bindings = settings.bindings;
  // A count of 0 becomes 1. With a step of 5, 3 presses give an amount of 15, and both the amount
  // and the number of steps are passed on to the rounding of the write.
  const std::uint32_t steps = std::clamp<std::uint32_t>(count, 1, kMostStepsPerAction);
  const std::uint32_t amount = bindings.step * steps;
  auto list = current_monitors();
  if (!list) return fail(std::move(list.error()));

  const MonitorEntry* cursor_monitor = nullptr;
  // A missing pointer or no monitor under it ends the step instead of falling back to other
  // monitors. Past this block, a null `cursor_monitor` means the target is not the pointer.
  if (is_cursor_target(bindings.target)) {
    if (!cursor) return fail(kNoCursorText);
    cursor_monitor = monitor_at_point(*list, *cursor);
    if (!cursor_monitor) return fail(kNoCursorMonitorText);
  }
  const auto candidates = hotkey_candidates(*list, bindings, settings.sync, cursor_monitor);
  if (candidates.empty()) return fail(kNoCandidateText);

  if (action == BindingAction::restore) {
    std::vector<BrightnessChange> changes;
    std::vector<std::string> errors;
    for (const MonitorEntry* entry : candidates) {
      const auto& key = entry->details.persistent_id;
      const auto profile = key ? settings.profiles.find(*key) : settings.profiles.end();
      // Candidates without a saved default are passed over silently. If that leaves no change at
      // all, record_notice fails the step.
      if (profile == settings.profiles.end()) continue;
      if (auto set = set_monitor_brightness(*entry, profile->second.percent))
        changes.push_back({entry->name, *set});
      else
        errors.push_back(format_message(controller_texts::kNamedFailure, entry->name, set.error()));
    }
    return record_notice(kRestoreDefaultTitle, std::move(changes), std::move(errors));
  }

  // The new level is reckoned from the first candidate alone, which becomes the reference of the
  // group write. The list is not empty and its entries have readings, so both dereferences hold.
  const MonitorEntry& first = *candidates.front();
  const std::uint32_t level = stepped_level(*first.brightness, amount, action == BindingAction::increase);
  const SyncSettings& sync = settings.sync;
  // Without a target the candidates are already the group, with the reference at index 0. A stored
  // absolute mode counts only while sync is enabled; otherwise the step is relative.
  if (!bindings.target) {
    const SyncMode mode = sync.enabled && sync.mode == SyncMode::absolute ? SyncMode::absolute : SyncMode::relative;
    return apply_group_brightness(SyncGroup(candidates.begin(), candidates.end()), 0, level, mode, kBrightnessTitle,
                                  Rounding::by_steps(steps));
  }
  // A named monitor brings its sync group along if it belongs to it, and an empty member list
  // counts as including it. A monitor chosen by the pointer moves alone, even when it is a member.
  const bool whole_group = !cursor_monitor && sync.enabled && (sync.members.empty() || key_listed(first, sync.members));
  const SyncGroup group = whole_group ? sync_group_members(*list, sync.members) : SyncGroup{&first};
  // The reference need not come first in the sync group, so its index is looked up by id.
  const std::size_t reference = find_monitor_index(group, first.id).value_or(0);
  return apply_group_brightness(group, reference, level, sync.mode, kBrightnessTitle, Rounding::by_steps(steps));
}

}  // namespace sorivane
