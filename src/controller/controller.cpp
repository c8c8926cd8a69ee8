/*
 * Builds the controller and serves its views, its monitor cache and the closing notice of an
 * action. The operations take the state lock themselves and return copies, so results stay usable
 * once it is released. Detection runs before the lock is taken, and its result then replaces the
 * cached entries and the level map together. Readers of the cache get those entries with the level
 * map laid over them, so a level noted after detection wins over the one detected.
 */
#include "controller/controller.hpp"

#include <map>

#include "base/message.hpp"

namespace sorivane {
namespace {

using DeviceKeys = std::map<std::string, std::optional<std::string>>;

// A display without a stable key stays in the map with an empty value, so its presence still
// counts when two maps are compared.
DeviceKeys device_keys(const DisplayDetailsMap& details) {
  DeviceKeys keys;
  for (const auto& [device, display] : details) keys[device] = display.persistent_id;
  return keys;
}

// When several entries share a device, the last one gives its key.
DeviceKeys device_keys(const std::vector<MonitorEntry>& entries) {
  DeviceKeys keys;
  for (const MonitorEntry& entry : entries) keys[entry.device] = entry.details.persistent_id;
  return keys;
}

// One entry with both a level and a DDC range is enough. A cache with none, an empty one included,
// makes current_monitors detect again.
bool has_controllable_entry(const std::vector<MonitorEntry>& entries) {
  for (const MonitorEntry& entry : entries) {
    if (entry.brightness && entry.ddc_range) return true;
  }
  return false;
}

// Equal maps mean the same devices carrying the same keys, so another key on a known device is a
// mismatch. Levels are not compared, and a failed read of the details never matches.
bool cache_describes(const std::vector<MonitorEntry>& cache, const Result<DisplayDetailsMap>& details) {
  return details && device_keys(*details) == device_keys(cache) && has_controllable_entry(cache);
}

// Works on a copy of the cache. An entry detected at 40 whose id maps to 55 comes back as 55; an
// entry without a mapped level keeps its own value.
std::vector<MonitorEntry> with_known_levels(const ControllerState& state) {
  std::vector<MonitorEntry> entries = state.monitors;
  for (MonitorEntry& entry : entries) {
    if (auto level = state.brightness.find(entry.id); level != state.brightness.end()) entry.brightness = level->second;
  }
  return entries;
}

// Monitors without a reading get no key. As refresh_monitors replaces the whole map with this one,
// levels of monitors no longer detected disappear too.
std::map<std::string, std::uint32_t> detected_levels(const std::vector<MonitorEntry>& entries) {
  std::map<std::string, std::uint32_t> levels;
  for (const MonitorEntry& entry : entries) {
    if (entry.brightness) levels[entry.id] = *entry.brightness;
  }
  return levels;
}

std::string join(const std::vector<std::string>& texts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out.append(separator);
    out.append(texts[i]);
  }
  return out;
}

std::string action_summary(std::string_view title, std::size_t changed, const std::vector<std::string>& errors) {
  if (errors.empty()) return format_message("{}：已調整 {} 台螢幕", title, changed);
  return format_message("{}：已調整 {} 台；{}", title, changed, join(errors, "；"));
}

ControllerState initial_state(Settings settings, std::optional<std::string> storage_error, WallClockTime now) {
  ControllerState state;
  state.settings = std::move(settings);
  state.storage_error = std::move(storage_error);
  state.last_tick = now;
  return state;
}

}  // namespace

Controller::Controller(std::optional<std::filesystem::path> settings_path, Settings settings,
                       std::optional<std::string> storage_error, ControllerServices services)
    : settings_path_(std::move(settings_path)),
      services_(services),
      state_(initial_state(std::move(settings), std::move(storage_error), services.clock.now())) {}

Result<ControlSnapshot> Controller::snapshot() {
  auto state = lock_state();
  if (!state) return fail(state.error());
  const ControllerState& s = **state;
  // The values follow the member order of ControlSnapshot. Several neighbours share one type, so
  // swapping two of them would still compile.
  return ControlSnapshot{s.settings,    s.shortcuts_error, s.storage_error,
                         s.last_action, s.monitor_errors,  s.brightness,
                         s.osd,         s.active_scene,    s.pending_scheduled_displays};
}

Result<Appearance> Controller::appearance() {
  auto state = lock_state();
  if (!state) return fail(state.error());
  return (*state)->settings.appearance;
}

std::optional<OsdNotice> Controller::osd_state() {
  auto state = lock_state();
  if (!state) return std::nullopt;
  return (*state)->osd;
}

void Controller::push_notice(std::string text) {
  if (auto state = lock_state()) (*state)->last_action = std::move(text);
}

void Controller::set_shortcuts_error(std::optional<std::string> text) {
  if (auto state = lock_state()) (*state)->shortcuts_error = std::move(text);
}

Result<std::vector<MonitorEntry>> Controller::cached_monitors() {
  auto state = lock_state();
  if (!state) return fail(state.error());
  return with_known_levels(**state);
}

Result<std::vector<MonitorEntry>> Controller::current_monitors() {
  const Result<DisplayDetailsMap> details = services_.monitors.read_display_details();
  {
    // The inner block ends this lock before refresh_monitors runs, which takes the lock again for
    // itself.
    auto state = lock_state();
    if (!state) return fail(state.error());
    if (cache_describes((*state)->monitors, details)) return with_known_levels(**state);
  }
  return refresh_monitors();
}

Result<std::vector<MonitorEntry>> Controller::refresh_monitors() {
  auto detected = services_.monitors.enumerate_monitors();
  if (!detected) return fail(std::move(detected.error()));
  auto state = lock_state();
  // A failed detection has returned by now, so the old cache survives it. Both fields change under
  // one lock, so no reader sees new entries with old levels.
  if (!state) return fail(state.error());
  (*state)->brightness = detected_levels(*detected);
  (*state)->monitors = *detected;
  return detected;
}

Status Controller::record_notice(std::string title, std::vector<BrightnessChange> changes,
                                 std::vector<std::string> errors) {
  auto state = lock_state();
  if (!state) return fail(state.error());
  // The count and the summary are taken before `title` and `changes` are moved into the notice.
  const std::size_t changed = changes.size();
  std::string summary = action_summary(title, changed, errors);
  (*state)->show_osd_notice(services_.osd_wake, std::move(title), std::move(changes));
  (*state)->last_action = summary;
  // The notice and status line are already set here, so a partial success is shown and still
  // fails: 2 changes with 1 error return the same summary that the status line holds.
  if (!errors.empty() || changed == 0) return fail(std::move(summary));
  return {};
}

std::string Controller::new_item_id() { return sorivane::new_item_id(services_.clock.now(), services_.ids); }

std::string poisoned_state_error() { return kPoisonedLockText; }

}  // namespace sorivane
