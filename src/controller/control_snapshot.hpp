/*
 * Plain copies of selected controller state, which a reader can use or turn into JSON after the
 * state lock is released.
 */
#pragma once
// The copy of the controller state given to the front end.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "base/json_text.hpp"
#include "controller/notices.hpp"
#include "settings/records.hpp"

namespace sorivane {

struct ControlSnapshot {
  Settings settings;
  std::optional<std::string> shortcuts_error;
  std::optional<std::string> storage_error;
  std::optional<std::string> last_action;
  // Keyed by a monitor's stable key, whereas `brightness` is keyed by monitor id, so one map's
  // keys do not look up the other.
  std::map<std::string, std::string> monitor_errors;
  std::map<std::string, std::uint32_t> brightness;
  std::optional<OsdNotice> osd;
  std::optional<std::string> active_scene;
  std::uint64_t pending_scheduled_displays = 0;
};

OrderedJson control_snapshot_json(const ControlSnapshot& snapshot);
std::string serialize_control_snapshot(const ControlSnapshot& snapshot);

}  // namespace sorivane
