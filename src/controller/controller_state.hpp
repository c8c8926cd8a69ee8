#pragma once
// Everything the controller knows at run time, guarded as one by its state lock.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "controller/notices.hpp"
#include "controller/osd_signal.hpp"
#include "monitors/monitors.hpp"
#include "platform/local_time.hpp"
#include "settings/records.hpp"

namespace sorivane {

struct ControllerState {
  // Always valid; replaced only after a successful save.
  Settings settings;
  std::optional<std::string> shortcuts_error;
  // Set at construction and never cleared: every save of the run is refused with it.
  std::optional<std::string> storage_error;
  // The status line.
  std::optional<std::string> last_action;
  std::optional<OsdNotice> osd;
  std::optional<std::string> active_scene;
  // Stable key to text.
  std::map<std::string, std::string> monitor_errors;
  // Monitor id to the last known percent.
  std::map<std::string, std::uint32_t> brightness;
  std::uint64_t pending_scheduled_displays = 0;
  // The last full detection, in detection order; emptied by a failed single write.
  std::vector<MonitorEntry> monitors;
  std::optional<std::string> pending_scene_id;
  std::optional<std::string> pending_schedule_id;
  // The sequence last given to a notice; 0 is never given out.
  std::uint64_t osd_sequence = 0;
  // Stable key to the level last written or seen: the reference of automatic restore.
  std::map<std::string, std::uint32_t> last_levels;
  // When the previous automation cycle began (the controller's construction before the first).
  WallClockTime last_tick{};
  std::map<std::string, SceneTarget> pending_targets;

  // Called with the state lock held. Does nothing when the OSD is off or nothing changed.
  void show_osd_notice(OsdWake& wake, std::string title, std::vector<BrightnessChange> changes);
  // Called with the state lock held. A notice with a message and no changes, held whether or not the OSD
  // is enabled.
  void show_message_notice(OsdWake& wake, std::string title, std::string message);
  // Forgets the scheduled scene that still waits for some of its monitors.
  void clear_pending_schedule();
};

}  // namespace sorivane
