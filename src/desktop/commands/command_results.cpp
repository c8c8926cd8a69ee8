/*
 * Turns command results into JSON text: structured values go to their own serializers, while
 * arrays and plain scalars are built here. An absent notice becomes null and an empty list becomes
 * [].
 */
#include "desktop/commands/command_results.hpp"

namespace sorivane {
namespace {

// Only a starting reservation in bytes; longer arrays still grow.
constexpr std::size_t kInitialResultCapacity = 128;

// Items are appended unchanged, so `serialize` must return complete JSON for each one.
template <class T>
std::string encode_array(const std::vector<T>& items, std::string (*serialize)(const T&)) {
  std::string out;
  out.reserve(kInitialResultCapacity);
  out += '[';
  for (std::size_t i = 0; i < items.size(); ++i) {
    // The comma precedes every item but the first, so texts 1 and 2 give [1,2] with none trailing.
    if (i > 0) out += ',';
    out += serialize(items[i]);
  }
  out += ']';
  return out;
}

}  // namespace

std::string encode_percentage_response(std::uint32_t percent) { return std::to_string(percent); }

std::string encode_bool_response(bool value) { return value ? "true" : "false"; }

std::string encode_control_snapshot_response(const ControlSnapshot& snapshot) {
  return serialize_control_snapshot(snapshot);
}

std::string encode_osd_state_response(const std::optional<OsdNotice>& notice) {
  return notice ? serialize_osd_notice(*notice) : kNullResponse;
}

std::string encode_monitor_list_response(const std::vector<MonitorEntry>& entries) {
  return encode_array(entries, serialize_monitor_entry);
}

std::string encode_restore_report_response(const RestoreReport& report) { return serialize_restore_report(report); }

std::string encode_color_monitors_response(const std::vector<ColorMonitorRow>& rows) {
  return encode_array(rows, serialize_color_monitor_row);
}

}  // namespace sorivane
