/*
 * Passes each operation of the interface on to the free function of the same name, adding the
 * MonitorApi it holds by reference. Nothing is cached or altered on the way, so values and errors
 * reach the caller just as the function gave them. The MonitorApi must outlive this object.
 */
#include "controller/monitor_access.hpp"

namespace sorivane {

// The qualifier is needed: the bare name would find this member, which takes no argument.
Result<DisplayDetailsMap> ApiMonitorAccess::read_display_details() { return sorivane::read_display_details(api_); }

Result<std::vector<MonitorEntry>> ApiMonitorAccess::enumerate_monitors() { return sorivane::enumerate_monitors(api_); }

Result<std::uint32_t> ApiMonitorAccess::set_ddc_brightness(std::string_view id, std::uint32_t percent,
                                                           const std::optional<BrightnessRange>& range,
                                                           std::optional<BrightnessStep> step) {
  return sorivane::set_ddc_brightness(api_, id, percent, range, step);
}

Result<MonitorColorState> ApiMonitorAccess::read_monitor_color(std::string_view id) {
  return sorivane::read_monitor_color(api_, id);
}

Status ApiMonitorAccess::write_monitor_color(std::string_view id, std::string_view identity,
                                             std::optional<std::uint32_t> expected_input_source, std::uint32_t kelvin) {
  return sorivane::write_monitor_color(api_, id, identity, expected_input_source, kelvin);
}

Result<MonitorPlacement> ApiMonitorAccess::locate_monitor(std::string_view id) {
  return sorivane::locate_monitor(api_, id);
}

}  // namespace sorivane
