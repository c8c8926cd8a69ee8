#pragma once
// The one shared core object: the settings in memory and all live monitor state behind one state lock,
// and every operation on them. The caller holds the hardware-control lock around monitor work; the
// controller takes its state lock only for short sections and never while it talks to a monitor.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "controller/color_monitor_row.hpp"
#include "controller/control_snapshot.hpp"
#include "controller/controller_state.hpp"
#include "controller/hotkey_actions.hpp"
#include "controller/item_ids.hpp"
#include "controller/monitor_access.hpp"
#include "controller/notices.hpp"
#include "controller/osd_signal.hpp"
#include "controller/state_lock.hpp"
#include "controller/sync_group.hpp"
#include "platform/files.hpp"
#include "platform/local_time.hpp"
#include "settings/records.hpp"

namespace sorivane {

// What the controller reaches outside itself; each must outlive it.
struct ControllerServices {
  MonitorAccess& monitors;
  OsdWake& osd_wake;
  const LocalTimeZone& clock;
  IdCounter& ids = process_id_counter();
};

// How a brightness write turns its percent into the monitor's raw level. `nearest` rounds half up, as every
// set of a level does. `steps` is for an increase or decrease of that many steps: the monitor moves at least as
// many raw steps towards the percent, within its range, so a coarse scale follows every step even where the
// percent would round back to the level it is at.
struct Rounding {
  std::uint32_t steps = 0;  // 0: the nearest raw value

  static constexpr Rounding nearest() { return {}; }
  static constexpr Rounding by_steps(std::uint32_t steps) { return {steps}; }
};

// The settings path, or the text of why setup could not resolve it.
using SettingsLocation = std::expected<std::filesystem::path, std::string>;

class Controller {
 public:
  Controller(std::optional<std::filesystem::path> settings_path, Settings settings,
             std::optional<std::string> storage_error, ControllerServices services);
  Controller(const Controller&) = delete;
  Controller& operator=(const Controller&) = delete;

  // Start-up: the defaults, then "profiles.json" and the colour originals beside it. Never fails: what
  // could not be read becomes the storage error.
  static std::shared_ptr<Controller> load_settings(const SettingsLocation& location, ControllerServices services);

  const std::optional<std::filesystem::path>& settings_path() const { return settings_path_; }

  // Views.
  Result<ControlSnapshot> snapshot();
  Result<Appearance> appearance();
  // No notice also when the state lock is poisoned.
  std::optional<OsdNotice> osd_state();
  // A poisoned state lock drops the text.
  void push_notice(std::string text);
  void set_shortcuts_error(std::optional<std::string> text);

  // The monitor cache.
  Result<std::vector<MonitorEntry>> cached_monitors();
  Result<std::vector<MonitorEntry>> current_monitors();
  Result<std::vector<MonitorEntry>> refresh_monitors();

  // Ends a multi-monitor action: the OSD notice and the status line. Callers must not hold the state lock.
  // Fails with the summary when an error is listed or nothing changed.
  Status record_notice(std::string title, std::vector<BrightnessChange> changes, std::vector<std::string> errors);

  // Brightness writes. A failed set_monitor_brightness drops the monitor cache; a failed write_brightness
  // (scenes, schedules) keeps it.
  Result<std::uint32_t> set_monitor_brightness(const MonitorEntry& entry, std::uint32_t percent,
                                               Rounding rounding = Rounding::nearest());
  Result<std::uint32_t> write_brightness(const MonitorEntry& entry, std::uint32_t percent);
  Status note_brightness_written(const MonitorEntry& entry, std::uint32_t percent);
  Status apply_group_brightness(const SyncGroup& group, std::size_t reference, std::uint32_t percent, SyncMode mode,
                                std::string_view title, Rounding rounding = Rounding::nearest());

  // Command bodies.
  Result<std::uint32_t> set_brightness_synced(std::string_view id, std::uint32_t percent);
  Result<std::uint32_t> set_brightness_alone(std::string_view id, std::uint32_t percent,
                                             Rounding rounding = Rounding::nearest());
  Status save_default(std::string_view id);
  Result<std::uint32_t> restore_default(std::string_view id);
  Result<RestoreReport> restore_defaults(const std::vector<std::string>& ids);
  Status update_auto_restore(std::string_view key, bool enabled);
  Status save_shortcuts(bool enabled, Bindings bindings);
  Status save_appearance(Appearance appearance);

  // Scenes, schedules, the sync group and the OSD: the operations of the automation command.
  Status save_scene(const std::optional<std::string>& id, std::string_view name);
  Status rename_scene(std::string_view id, std::string_view name);
  Status delete_scene(std::string_view id);
  Status apply_scene(std::string_view id);
  Status save_schedule(Schedule schedule);
  Status delete_schedule(std::string_view id);
  Status set_sync(SyncSettings sync);
  Status set_osd(bool enabled);
  Status preview_osd();

  // One cycle of the unattended work: the due schedule, the pending scheduled targets, automatic restore.
  // The caller holds the hardware-control lock. Fails only on a poisoned state lock or a failed detection.
  Status automation_tick();

  // One step of the global shortcuts: the action, the presses merged into it (0 counts as 1) and, for the
  // target "@cursor", the pointer at the press. The caller holds the hardware-control lock.
  Status run_hotkey_action(BindingAction action, std::uint32_t count, std::optional<ScreenPoint> cursor);

  // Colour originals. The lock handle is held by the caller for its whole colour operation.
  Result<std::optional<LockedFile>> lock_color_originals();
  Status reload_color_originals();
  Status save_color_originals(BaselineMap originals);

  // Warm colour mode; each holds the colour originals lock from its first step to its last.
  Status enable_warm_mode(std::string_view id, std::uint32_t kelvin);
  Result<std::vector<ColorMonitorRow>> color_monitor_status();
  Result<RestoreReport> restore_color_originals();

 private:
  // Tests reach the state fields that only later operations (the automation tick) fill.
  friend class ControllerStateProbe;
  using State = StateAccess<ControllerState>;
  enum class Validation { skip, check };

  Result<State> lock_state() { return state_.lock(); }
  // Copy, edit, (validate,) write "profiles.json", then replace the settings and run `after`, all under the
  // state lock. Any failure leaves memory and the file as they were.
  Status change_settings(Validation validation, const std::function<Status(Settings&)>& edit,
                         const std::function<void(ControllerState&)>& after = {});
  Status replace_color_baselines(BaselineMap originals);
  Status drop_monitor_cache();
  // One original written back and forgotten; fails with the text its report lists.
  Status restore_color_original(const std::vector<MonitorEntry>& list, const std::string& key,
                                const Baseline& original);
  Status report_color_restore(std::uint64_t restored, std::uint64_t failed);
  std::string new_item_id();
  // The steps of automation_tick.
  Result<std::map<std::string, SceneTarget>> take_due_schedule();
  Status write_pending_targets(const std::map<std::string, SceneTarget>& pending);
  Result<bool> restore_wanted();
  struct RestoreCandidate {
    MonitorEntry entry;
    std::string key;
    std::uint32_t percent = 0;  // the saved default, the level to write
  };
  Result<std::vector<RestoreCandidate>> scan_for_restore(const std::vector<MonitorEntry>& detected);
  Status restore_level(const RestoreCandidate& candidate);

  std::optional<std::filesystem::path> settings_path_;
  ControllerServices services_;
  StateLock<ControllerState> state_;
};

// The text a colour operation gives for a poisoned state lock.
std::string poisoned_state_error();

}  // namespace sorivane
