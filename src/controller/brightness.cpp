// Writing brightness: one monitor, a sync group, and the two brightness commands.
#include "base/message.hpp"
#include "controller/controller.hpp"
#include "controller/controller_texts.hpp"
#include "controller/monitor_lookup.hpp"
#include "controller/sync_levels.hpp"
#include "monitors/monitor_texts.hpp"

namespace sorivane {
namespace {

constexpr const char* kNoControllableText = "沒有可控制的螢幕";
constexpr const char* kNoSyncReferenceText = "無法讀取同步參考螢幕";
constexpr const char* kNoResultText = "無法讀取調整結果";
constexpr const char* kSyncTitle = "同步亮度";
constexpr const char* kBrightnessTitle = "亮度";

// A percent above 100 is refused. So is an entry whose DDC range has a minimum not below its
// maximum, for example 0 to 0, whatever the percent. An entry without a range needs only the
// percent check.
bool writable(const MonitorEntry& entry, std::uint32_t percent) {
  return percent <= 100 && (!entry.ddc_range || entry.ddc_range->minimum < entry.ddc_range->maximum);
}

// With sync on, an empty member list takes in every monitor; a non-empty one takes in only the
// monitors it names.
bool moves_with_group(const MonitorEntry& entry, const SyncSettings& sync) {
  if (!sync.enabled) return false;
  return sync.members.empty() || key_listed(entry, sync.members);
}

// Counts within the group, not the full monitor list, because apply_group_brightness uses the
// result to index the group's levels.
std::optional<std::size_t> position_in(const SyncGroup& group, std::string_view id) {
  for (std::size_t i = 0; i < group.size(); ++i) {
    if (group[i]->id == id) return i;
  }
  return std::nullopt;
}

}  // namespace

Status Controller::drop_monitor_cache() {
  auto state = lock_state();
  if (!state) return fail(state.error());
  (*state)->monitors.clear();
  return {};
}

// Single and group writes both come through here. The level recorded and returned is the one the
// monitor service reports, which is not assumed to equal the percent asked for.
Result<std::uint32_t> Controller::set_monitor_brightness(const MonitorEntry& entry, std::uint32_t percent,
                                                         Rounding rounding) {
  // A step starts from the level the entry holds, which is what the monitor was last read or set to.
  std::optional<BrightnessStep> step;
  // Without a positive step count or a known level there is nothing to step from, so the request
  // goes out as a plain percent.
  if (rounding.steps > 0 && entry.brightness) step = BrightnessStep{*entry.brightness, rounding.steps};
  // A refused request makes no DDC call but takes the failure path below, so it empties the cached
  // list as well.
  auto set = writable(entry, percent) ? services_.monitors.set_ddc_brightness(entry.id, percent, entry.ddc_range, step)
                                      : Result<std::uint32_t>(fail(std::string(monitor_texts::kBadBrightnessRequest)));
  if (!set) {
    // The cached list no longer matches the monitors: the next operation detects them again.
    if (auto dropped = drop_monitor_cache(); !dropped) return fail(dropped.error());
    // The write's own error reaches the caller, unless clearing the cache failed first and its
    // error was returned instead.
    return set;
  }
  if (auto noted = note_brightness_written(entry, *set); !noted) return fail(noted.error());
  return set;
}

// Unlike set_monitor_brightness, this passes neither range nor step, and a failed write leaves the
// cached monitor list in place.
Result<std::uint32_t> Controller::write_brightness(const MonitorEntry& entry, std::uint32_t percent) {
  if (percent > 100) return fail(controller_texts::kPercentOutOfRange);
  auto set = services_.monitors.set_ddc_brightness(entry.id, percent, std::nullopt, std::nullopt);
  if (!set) return set;
  if (auto noted = note_brightness_written(entry, *set); !noted) return fail(noted.error());
  return set;
}

// Brings all the state that depends on a monitor's level up to date under one hold of the state
// lock, which is taken only after the hardware call has returned.
Status Controller::note_brightness_written(const MonitorEntry& entry, std::uint32_t percent) {
  auto locked = lock_state();
  if (!locked) return fail(locked.error());
  ControllerState& state = **locked;
  // Remembered levels, errors and pending targets are keyed by the persistent id. A monitor
  // without one gets only the brightness entry below, keyed by its plain id.
  if (const auto& key = entry.details.persistent_id) {
    state.last_levels[*key] = percent;
    state.monitor_errors.erase(*key);
    state.pending_targets.erase(*key);
    // The pending ids stay while another monitor still waits. With two targets pending, the first
    // write leaves one target and both ids; the second empties the map and clears them.
    if (state.pending_targets.empty()) {
      state.pending_scene_id.reset();
      state.pending_schedule_id.reset();
    }
  }
  state.brightness[entry.id] = percent;
  state.active_scene.reset();
  // Must follow the erase above, so that the count matches the targets still left.
  state.pending_scheduled_displays = state.pending_targets.size();
  state.show_osd_notice(services_.osd_wake, kBrightnessTitle, {BrightnessChange{entry.name, percent}});
  return {};
}

// Reads all levels and works out all targets before the first write, so no member's new level
// influences another's target. A member that fails does not stop the rest: its error is collected
// by name, and the status returned is that of record_notice.
Status Controller::apply_group_brightness(const SyncGroup& group, std::size_t reference, std::uint32_t percent,
                                          SyncMode mode, std::string_view title, Rounding rounding) {
  if (group.empty()) return fail(kNoControllableText);
  const std::vector<std::uint32_t> levels = current_levels(group);
  std::vector<BrightnessChange> changes;
  std::vector<std::string> errors;
  // With a reference outside the levels nothing is written, yet a notice with empty lists is still
  // recorded.
  if (reference < levels.size()) {
    const std::vector<std::uint32_t> targets = sync_targets(levels, reference, percent, mode);
    for (std::size_t i = 0; i < group.size(); ++i) {
      const MonitorEntry& member = *group[i];
      // A success here has already shown its own single-monitor notice through
      // note_brightness_written; the notice for the whole group follows after the loop.
      if (auto set = set_monitor_brightness(member, targets[i], rounding)) {
        changes.push_back({member.name, *set});
      } else {
        errors.push_back(format_message(controller_texts::kNamedFailure, member.name, set.error()));
      }
    }
  }
  return record_notice(std::string(title), std::move(changes), std::move(errors));
}

Result<std::uint32_t> Controller::set_brightness_synced(std::string_view id, std::uint32_t percent) {
  auto list = current_monitors();
  if (!list) return fail(std::move(list.error()));
  const MonitorEntry* entry = find_monitor(*list, id);
  if (!entry) return fail(controller_texts::kMonitorGone);
  auto before = snapshot();
  if (!before) return fail(std::move(before.error()));
  // Refers into `before`, which therefore has to stay alive until the group write is done.
  const SyncSettings& sync = before->settings.sync;
  if (!moves_with_group(*entry, sync)) return set_monitor_brightness(*entry, percent);

  const SyncGroup group = sync_group_members(*list, sync.members);
  const auto reference = position_in(group, id);
  if (!reference) return fail(kNoSyncReferenceText);
  if (auto applied = apply_group_brightness(group, *reference, percent, sync.mode, kSyncTitle); !applied) {
    return fail(std::move(applied.error()));
  }
  // The group write returns only a status, so the level is looked up in a fresh snapshot; `before`
  // was taken ahead of the writes.
  auto after = snapshot();
  if (!after) return fail(std::move(after.error()));
  const auto level = after->brightness.find(std::string(id));
  if (level == after->brightness.end()) return fail(kNoResultText);
  return level->second;
}

// Ignores the sync settings, so a monitor belonging to the group moves by itself, and hands the
// caller's rounding through.
Result<std::uint32_t> Controller::set_brightness_alone(std::string_view id, std::uint32_t percent, Rounding rounding) {
  auto list = current_monitors();
  if (!list) return fail(std::move(list.error()));
  const MonitorEntry* entry = find_monitor(*list, id);
  if (!entry) return fail(controller_texts::kMonitorGoneRedetect);
  return set_monitor_brightness(*entry, percent, rounding);
}

}  // namespace sorivane
