/*
 * Converts a snapshot of the controller's state to JSON, and from there to compact text. Members
 * appear in the order they are assigned, and both functions only read the snapshot.
 */
#include "controller/control_snapshot.hpp"

#include "settings/settings_json.hpp"

namespace sorivane {

OrderedJson control_snapshot_json(const ControlSnapshot& snapshot) {
  OrderedJson json = OrderedJson::object();
  json["settings"] = settings_to_json(snapshot.settings);
  json["shortcuts_error"] = optional_json(snapshot.shortcuts_error);
  json["storage_error"] = optional_json(snapshot.storage_error);
  json["last_action"] = optional_json(snapshot.last_action);
  // A std::map becomes an object in its own order, the ascending byte order of the keys.
  json["monitor_errors"] = snapshot.monitor_errors;
  json["brightness"] = snapshot.brightness;
  // Without a notice the member is still written, as null, so the object has the same members
  // every time.
  json["osd"] = snapshot.osd ? osd_notice_json(*snapshot.osd) : OrderedJson(nullptr);
  json["active_scene"] = optional_json(snapshot.active_scene);
  json["pending_scheduled_displays"] = snapshot.pending_scheduled_displays;
  return json;
}

std::string serialize_control_snapshot(const ControlSnapshot& snapshot) {
  return dump_compact(control_snapshot_json(snapshot));
}

}  // namespace sorivane
