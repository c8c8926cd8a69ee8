/*
 * Writes a monitor entry as a JSON object with its details nested inside, assigning each key even
 * when its value is absent, so entries share one set of keys.
 */
#include "monitors/monitor_entry.hpp"

namespace sorivane {

OrderedJson monitor_entry_to_json(const MonitorEntry& entry) {
  OrderedJson json = OrderedJson::object();
  json["id"] = entry.id;
  json["name"] = entry.name;
  json["brightness"] = optional_json(entry.brightness);
  json["input_source"] = optional_json(entry.input_source);
  json["error"] = optional_json(entry.error);
  json["device"] = entry.device;
  json["number"] = entry.number;
  json["primary"] = entry.primary;
  // Horizontal comes first; coordinates can be negative, as in [-1920, 0] for a monitor left of
  // the primary.
  json["position"] = OrderedJson::array({entry.position.x, entry.position.y});
  json["desktop_size"] = OrderedJson::array({entry.desktop_size.width, entry.desktop_size.height});
  json["details"] = display_details_to_json(entry.details);
  return json;
}

std::string serialize_monitor_entry(const MonitorEntry& entry) { return dump_compact(monitor_entry_to_json(entry)); }

}  // namespace sorivane
