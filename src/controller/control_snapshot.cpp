#include "controller/control_snapshot.hpp"

#include "settings/settings_json.hpp"

namespace sorivane {
namespace {

template <class Value>
OrderedJson map_json(const std::map<std::string, Value>& map) {
  OrderedJson json = OrderedJson::object();
  for (const auto& [key, value] : map) json[key] = value;  // std::map iterates in byte order
  return json;
}

}  // namespace

OrderedJson control_snapshot_json(const ControlSnapshot& snapshot) {
  OrderedJson json = OrderedJson::object();
  json["settings"] = settings_to_json(snapshot.settings);
  json["shortcuts_error"] = optional_json(snapshot.shortcuts_error);
  json["storage_error"] = optional_json(snapshot.storage_error);
  json["last_action"] = optional_json(snapshot.last_action);
  json["monitor_errors"] = map_json(snapshot.monitor_errors);
  json["brightness"] = map_json(snapshot.brightness);
  json["osd"] = snapshot.osd ? osd_notice_json(*snapshot.osd) : OrderedJson(nullptr);
  json["active_scene"] = optional_json(snapshot.active_scene);
  json["pending_scheduled_displays"] = snapshot.pending_scheduled_displays;
  return json;
}

std::string serialize_control_snapshot(const ControlSnapshot& snapshot) {
  return dump_compact(control_snapshot_json(snapshot));
}

}  // namespace sorivane
