/*
 * Declares the encoders that command bodies use to turn a successful result into the text of their
 * answer; failures do not pass through here.
 */
#pragma once
// The compact JSON texts that answer successful commands.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "controller/color_monitor_row.hpp"
#include "controller/control_snapshot.hpp"
#include "controller/notices.hpp"
#include "monitors/monitor_entry.hpp"

namespace sorivane {

// Answers commands that return no value, and the OSD state when there is no notice.
inline constexpr const char* kNullResponse = "null";

// Gives a bare number, so 40 becomes 40; the range is not checked.
std::string encode_percentage_response(std::uint32_t percent);
std::string encode_bool_response(bool value);
std::string encode_control_snapshot_response(const ControlSnapshot& snapshot);
std::string encode_osd_state_response(const std::optional<OsdNotice>& notice);
std::string encode_monitor_list_response(const std::vector<MonitorEntry>& entries);
std::string encode_restore_report_response(const RestoreReport& report);
std::string encode_color_monitors_response(const std::vector<ColorMonitorRow>& rows);

}  // namespace sorivane
