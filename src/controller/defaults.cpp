// Each monitor's saved default: saving it, restoring one or many, and its automatic-restore flag.
#include <set>

#include "base/message.hpp"
#include "controller/controller.hpp"
#include "controller/controller_texts.hpp"
#include "controller/monitor_lookup.hpp"

namespace sorivane {
namespace {

constexpr std::size_t kMaxRestoreIds = 64;
constexpr const char* kNoStableKeyText = "無法唯一識別此螢幕，不能儲存預設值";
constexpr const char* kNoReadingText = "無法讀取此螢幕的亮度";
constexpr const char* kDefaultSavedText = "已儲存 {} 的預設亮度 {}%";
constexpr const char* kNoDefaultText = "請先儲存預設亮度";
constexpr const char* kTooManyIdsText = "一次最多恢復 64 台螢幕";
constexpr const char* kIdNotRestorableText = "{}：未連接或尚未儲存預設";
constexpr const char* kNoProfileForKeyText = "請先儲存此螢幕的預設亮度";

// The saved default of the entry's monitor, when it has a stable key and one was saved.
const Profile* saved_default(const MonitorEntry& entry, const Settings& settings) {
  // The result points into `settings`, so the caller must keep that object alive while using it.
  if (!entry.details.persistent_id) return nullptr;
  const auto found = settings.profiles.find(*entry.details.persistent_id);
  return found == settings.profiles.end() ? nullptr : &found->second;
}

}  // namespace

// The first failed check ends the call before anything is changed. `edit` works on the settings
// about to be written, and `after` touches the live state only once that write has succeeded, so a
// failed save leaves the levels and the status line as they were.
Status Controller::save_default(std::string_view id) {
  // Always a fresh detection, so the default is what the monitor shows now; the cache is left alone.
  auto detected = services_.monitors.enumerate_monitors();
  if (!detected) return fail(std::move(detected.error()));
  const MonitorEntry* entry = find_monitor(*detected, id);
  if (!entry) return fail(controller_texts::kMonitorGoneRedetect);
  if (!entry->details.persistent_id) return fail(kNoStableKeyText);
  if (!entry->brightness) return fail(kNoReadingText);

  const std::string key = *entry->details.persistent_id;
  const std::uint32_t percent = *entry->brightness;
  const auto edit = [&](Settings& settings) -> Status {
    const auto previous = settings.profiles.find(key);
    // Read before the assignment below replaces the whole profile. A first save turns automatic
    // restore on; a later save keeps the flag already stored.
    const bool auto_restore = previous == settings.profiles.end() || previous->second.auto_restore;
    settings.profiles[key] = Profile{entry->name, percent, auto_restore, entry->input_source};
    return {};
  };
  const auto after = [&](ControllerState& state) {
    // The monitor was just seen at this level, so the reference of automatic restore moves to it
    // together with the new default.
    state.last_levels[key] = percent;
    state.last_action = format_message(kDefaultSavedText, entry->name, percent);
  };
  return change_settings(Validation::skip, edit, after);
}

Result<std::uint32_t> Controller::restore_default(std::string_view id) {
  auto list = current_monitors();
  if (!list) return fail(std::move(list.error()));
  const MonitorEntry* entry = find_monitor(*list, id);
  if (!entry) return fail(controller_texts::kMonitorGone);
  auto snap = snapshot();
  if (!snap) return fail(std::move(snap.error()));
  // `entry` points into `list` and `profile` into `snap`; both locals must outlive the write
  // below.
  const Profile* profile = saved_default(*entry, snap->settings);
  if (!profile) return fail(kNoDefaultText);
  return set_monitor_brightness(*entry, profile->percent);
}

Result<RestoreReport> Controller::restore_defaults(const std::vector<std::string>& ids) {
  // Counts the ids as given, before duplicates are dropped: 65 copies of one id are refused.
  if (ids.size() > kMaxRestoreIds) return fail(kTooManyIdsText);
  auto list = current_monitors();
  if (!list) return fail(std::move(list.error()));
  auto snap = snapshot();
  if (!snap) return fail(std::move(snap.error()));

  RestoreReport report;
  std::set<std::string_view> handled;
  for (const std::string& id : ids) {
    // A repeated id is skipped without an error, so the ids a, a, b lead to at most one write each
    // for a and b. The set holds views into `ids`, which outlives it.
    if (!handled.insert(id).second) continue;
    const MonitorEntry* entry = find_monitor(*list, id);
    // An id that is not connected and a monitor without a saved default both end as a null profile
    // and share one error text.
    const Profile* profile = entry ? saved_default(*entry, snap->settings) : nullptr;
    if (!profile) {
      report.errors.push_back(format_message(kIdNotRestorableText, id));
    } else if (auto set = set_monitor_brightness(*entry, profile->percent)) {
      ++report.restored;
    } else {
      report.errors.push_back(format_message(controller_texts::kNamedFailure, entry->name, set.error()));
    }
  }
  // Failures of single monitors do not fail the call. With one id written, one unknown and one
  // refused by its monitor, the report has 1 restored and 2 errors. The loop can go on after a
  // failed write because it uses its own list, not the cache.
  return report;
}

Status Controller::update_auto_restore(std::string_view key, bool enabled) {
  const std::string stable_key(key);
  const auto edit = [&](Settings& settings) -> Status {
    const auto profile = settings.profiles.find(stable_key);
    // Failing inside `edit` stops the change before the file is written, and `after` does not run.
    if (profile == settings.profiles.end()) return fail(kNoProfileForKeyText);
    profile->second.auto_restore = enabled;
    return {};
  };
  const auto after = [&](ControllerState& state) {
    // Forgotten whether the flag goes on or off, so a level recorded before the switch does not
    // serve as the reference after it.
    state.last_levels.erase(stable_key);
    // Only switching off removes the monitor's error text; switching on leaves it.
    if (!enabled) state.monitor_errors.erase(stable_key);
  };
  return change_settings(Validation::skip, edit, after);
}

}  // namespace sorivane
