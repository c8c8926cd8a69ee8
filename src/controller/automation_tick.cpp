// One automation cycle: the latest schedule that fell due since the previous cycle makes its scene's
// targets pending; pending targets whose monitor is present are written; monitors that drifted from their
// saved default are put back. The state lock is held only between the monitor calls.
#include <algorithm>
#include <cstdlib>
#include <set>

#include "base/message.hpp"
#include "controller/controller.hpp"
#include "controller/controller_texts.hpp"
#include "controller/monitor_lookup.hpp"
#include "monitors/monitor_texts.hpp"
#include "settings/validation.hpp"

namespace sorivane {
namespace {

using namespace std::chrono;

constexpr const char* kWaitingText = "排程 · {}：等待套用";
constexpr const char* kScheduledTitle = "排程調光";
constexpr const char* kPausedText = "目前輸入來源不同或無法驗證，已暫停自動恢復";
constexpr const char* kRestoredText = "{} 已自動恢復預設亮度 {}%";
constexpr const char* kRestoreTitle = "恢復預設";
// Today and the seven days before: a machine that slept through a week still catches its latest schedule.
constexpr int kSearchedDays = 8;

struct DueSchedule {
  WallClockTime at;
  const Schedule* schedule = nullptr;
};

// 0 = Monday ... 6 = Sunday.
std::uint32_t weekday_number(sys_days day) { return weekday{day}.iso_encoding() - 1; }

bool runs_on(const Schedule& schedule, std::uint32_t day) {
  return schedule.enabled && std::ranges::find(schedule.days, day) != schedule.days.end();
}

// The latest occurrence in (previous, now]; of two at one instant, the one found first (later dates
// first, then list order).
std::optional<DueSchedule> latest_due(const std::vector<Schedule>& schedules, const LocalTimeZone& zone,
                                      WallClockTime previous, WallClockTime now) {
  std::optional<DueSchedule> best;
  const sys_days today{zone.local_date(now)};
  for (int k = 0; k < kSearchedDays; ++k) {
    const sys_days day = today - days{k};
    for (const Schedule& schedule : schedules) {
      if (!runs_on(schedule, weekday_number(day))) continue;
      const auto time_of_day = parse_time_of_day(schedule.time);
      if (!time_of_day) continue;
      // A time the clocks skip has no occurrence that day; one they show twice counts at its first.
      const auto instants = zone.resolve_local(year_month_day{day}, *time_of_day);
      if (instants.empty()) continue;
      const WallClockTime at = instants.front();
      if (previous < at && at <= now && (!best || at > best->at)) best = DueSchedule{at, &schedule};
    }
  }
  return best;
}

// A scheduled target waits for its monitor, readable and, when the target recorded one, on its input source.
const MonitorEntry* ready_monitor(const std::vector<MonitorEntry>& detected, const std::string& key,
                                  const SceneTarget& target) {
  const auto found = std::ranges::find_if(detected, [&](const MonitorEntry& entry) {
    return entry.details.persistent_id == key && entry.brightness &&
           (!target.input_source || entry.input_source == target.input_source);
  });
  return found == detected.end() ? nullptr : &*found;
}

std::uint32_t distance(std::uint32_t a, std::uint32_t b) {
  return static_cast<std::uint32_t>(std::llabs(static_cast<std::int64_t>(a) - static_cast<std::int64_t>(b)));
}

}  // namespace

Status Controller::automation_tick() {
  auto pending = take_due_schedule();
  if (!pending) return fail(std::move(pending.error()));
  if (!pending->empty()) {
    if (auto written = write_pending_targets(*pending); !written) return written;
  }
  auto wanted = restore_wanted();
  if (!wanted) return fail(std::move(wanted.error()));
  if (!*wanted) return {};
  auto detected = refresh_monitors();
  if (!detected) return fail(std::move(detected.error()));
  auto candidates = scan_for_restore(*detected);
  if (!candidates) return fail(std::move(candidates.error()));
  for (const RestoreCandidate& candidate : *candidates) {
    if (auto restored = restore_level(candidate); !restored) return restored;
  }
  return {};
}

Result<std::map<std::string, SceneTarget>> Controller::take_due_schedule() {
  const WallClockTime now = services_.clock.now();
  auto locked = lock_state();
  if (!locked) return fail(locked.error());
  ControllerState& state = **locked;
  const WallClockTime previous = std::exchange(state.last_tick, now);
  // A clock set back finds nothing until it passes the new reading; the window then follows it.
  const auto due = now > previous ? latest_due(state.settings.schedules, services_.clock, previous, now) : std::nullopt;
  if (due) {
    if (const Scene* scene = find_by_id(state.settings.scenes, due->schedule->scene_id)) {
      state.pending_targets = scene->targets;
      state.pending_scene_id = scene->id;
      state.pending_schedule_id = due->schedule->id;
      state.active_scene = scene->id;
      state.last_action = format_message(kWaitingText, scene->name);
    }
  }
  state.pending_scheduled_displays = state.pending_targets.size();
  return state.pending_targets;
}

Status Controller::write_pending_targets(const std::map<std::string, SceneTarget>& pending) {
  auto detected = services_.monitors.enumerate_monitors();
  if (!detected) return fail(std::move(detected.error()));
  std::optional<std::string> active_scene;
  {
    auto state = lock_state();
    if (!state) return fail(state.error());
    active_scene = (*state)->active_scene;
  }
  std::vector<BrightnessChange> changes;
  std::vector<std::string> errors;
  for (const auto& [key, target] : pending) {
    const MonitorEntry* entry = ready_monitor(*detected, key, target);
    if (!entry) continue;  // stays pending, silently
    if (auto set = write_brightness(*entry, target.percent)) {
      changes.push_back({entry->name, *set});
    } else {
      errors.push_back(format_message(controller_texts::kNamedFailure, target.name, set.error()));
    }
  }
  // It sets the notice and the status line itself; its summary is no failure of the tick.
  if (!changes.empty() || !errors.empty()) (void)record_notice(kScheduledTitle, std::move(changes), std::move(errors));

  auto state = lock_state();
  if (!state) return fail(state.error());
  (*state)->active_scene = std::move(active_scene);  // the writes cleared it
  (*state)->pending_scheduled_displays = (*state)->pending_targets.size();
  return {};
}

Result<bool> Controller::restore_wanted() {
  auto state = lock_state();
  if (!state) return fail(state.error());
  const auto& profiles = (*state)->settings.profiles;
  const bool any_auto_restore =
      std::ranges::any_of(profiles, [](const auto& entry) { return entry.second.auto_restore; });
  return !(*state)->monitors.empty() || any_auto_restore;
}

Result<std::vector<Controller::RestoreCandidate>> Controller::scan_for_restore(
    const std::vector<MonitorEntry>& detected) {
  auto locked = lock_state();
  if (!locked) return fail(locked.error());
  ControllerState& state = **locked;
  state.brightness.clear();
  std::set<std::string> observed;
  std::vector<RestoreCandidate> candidates;
  for (const MonitorEntry& entry : detected) {
    if (!entry.brightness) continue;
    const std::uint32_t level = *entry.brightness;
    state.brightness[entry.id] = level;
    if (!entry.details.persistent_id) continue;
    const std::string& key = *entry.details.persistent_id;
    const auto profile = state.settings.profiles.find(key);
    if (profile == state.settings.profiles.end()) continue;
    const Profile& saved = profile->second;
    if (saved.input_source && entry.input_source != saved.input_source) {
      // Switched to another computer: leave it alone and forget its reference.
      state.last_levels.erase(key);
      state.monitor_errors[key] = kPausedText;
      continue;
    }
    observed.insert(key);
    state.monitor_errors.erase(key);
    const auto reference = state.last_levels.find(key);
    const std::uint32_t known = reference != state.last_levels.end() ? reference->second : saved.percent;
    if (saved.auto_restore && distance(level, known) >= 2) {
      candidates.push_back({entry, key, saved.percent});
    } else if (reference == state.last_levels.end()) {
      state.last_levels[key] = level;  // a scan fills a missing reference but never moves one
    }
  }
  std::erase_if(state.last_levels, [&](const auto& entry) { return !observed.contains(entry.first); });
  return candidates;
}

Status Controller::restore_level(const RestoreCandidate& candidate) {
  const MonitorEntry& entry = candidate.entry;
  const auto& range = entry.ddc_range;
  const bool valid = !range || (candidate.percent <= 100 && range->minimum < range->maximum);
  const auto set = valid ? services_.monitors.set_ddc_brightness(entry.id, candidate.percent, range, std::nullopt)
                         : Result<std::uint32_t>(fail(std::string(monitor_texts::kBadBrightnessRequest)));
  auto locked = lock_state();
  if (!locked) return fail(locked.error());
  ControllerState& state = **locked;
  if (!set) {
    state.monitor_errors[candidate.key] = set.error();
    state.monitors.clear();
    return {};
  }
  // The level the monitor reports, so a coarse scale is not restored again every cycle.
  const std::uint32_t percent = *set;
  state.last_levels[candidate.key] = percent;
  state.brightness[entry.id] = percent;
  state.monitor_errors.erase(candidate.key);
  state.last_action = format_message(kRestoredText, entry.name, percent);
  state.active_scene.reset();
  state.show_osd_notice(services_.osd_wake, kRestoreTitle, {BrightnessChange{entry.name, percent}});
  return {};
}

}  // namespace sorivane
