/*
 * Turns each record into a JSON object and, for the serialize functions, dumps that object as
 * compact text. Both forms come from the same builder, so a field added there shows up in both. A
 * notice builds its list with the builder for a single change.
 */
#include "controller/notices.hpp"

namespace sorivane {

OrderedJson brightness_change_json(const BrightnessChange& change) {
  OrderedJson json = OrderedJson::object();
  json["name"] = change.name;
  json["percent"] = change.percent;
  return json;
}

OrderedJson osd_notice_json(const OsdNotice& notice) {
  // Made an array from the start, so a notice without changes gives [] and not null.
  OrderedJson changes = OrderedJson::array();
  for (const auto& change : notice.changes) changes.push_back(brightness_change_json(change));
  OrderedJson json = OrderedJson::object();
  json["sequence"] = notice.sequence;
  json["title"] = notice.title;
  json["changes"] = std::move(changes);
  json["message"] = optional_json(notice.message);
  return json;
}

OrderedJson restore_report_json(const RestoreReport& report) {
  OrderedJson json = OrderedJson::object();
  json["restored"] = report.restored;
  json["errors"] = report.errors;
  return json;
}

std::string serialize_brightness_change(const BrightnessChange& change) {
  return dump_compact(brightness_change_json(change));
}

std::string serialize_osd_notice(const OsdNotice& notice) { return dump_compact(osd_notice_json(notice)); }

std::string serialize_restore_report(const RestoreReport& report) { return dump_compact(restore_report_json(report)); }

}  // namespace sorivane
