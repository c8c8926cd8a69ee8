#pragma once
// Monitor enumeration, DDC/CI brightness and locating a monitor. Nothing is kept between calls: each one
// enumerates again and releases every physical-monitor handle it opened before it returns.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "monitors/brightness_scale.hpp"
#include "monitors/desktop_monitors.hpp"
#include "monitors/display_details.hpp"
#include "monitors/display_number.hpp"
#include "monitors/monitor_entry.hpp"
#include "platform/monitor/monitor_api.hpp"

namespace sorivane {

// Desktop monitors in enumeration order, then physical monitors in handle order.
Result<std::vector<MonitorEntry>> enumerate_monitors(MonitorApi& api);

// Writes the percent (0-100) to the monitor with that id and gives the percent now set. With a range no
// DDC/CI read is made; an invalid range or percent is refused before any monitor is touched. A `step` of an
// increase or decrease moves the monitor at least as many raw steps as it has steps (`raw_for_step`).
Result<std::uint32_t> set_ddc_brightness(MonitorApi& api, std::string_view id, std::uint32_t percent,
                                         std::optional<BrightnessRange> range,
                                         std::optional<BrightnessStep> step = std::nullopt);

// The desktop monitor an id names (the physical index is not checked); no DDC/CI, no handle opened.
Result<MonitorPlacement> locate_monitor(MonitorApi& api, std::string_view id);

}  // namespace sorivane
