#pragma once
// Hardware colour-temperature presets over DDC/CI. A write goes only to the monitor that was meant (same
// stable key), while it shows the expected input source, with a preset it offers, and counts only once the
// monitor reports the preset back.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "monitors/desktop_monitors.hpp"
#include "platform/monitor/monitor_api.hpp"

namespace sorivane {

struct MonitorColorState {
  std::string id;
  std::string identity;                // the stable key
  std::vector<std::uint32_t> options;  // kelvin, in preset order
  std::optional<std::uint32_t> current;
  std::optional<std::uint32_t> input_source;
  bool operator==(const MonitorColorState&) const = default;
};

// What the caller wants written, and what it expects of the monitor.
struct ColorWriteRequest {
  std::string_view identity;
  std::optional<std::uint32_t> expected_input_source;  // none: not checked
  std::uint32_t kelvin = 0;
  std::uint32_t code = 0;  // the preset's MC code, 1-8
};

Result<MonitorColorState> read_monitor_color(MonitorApi& api, std::string_view id);

Status write_monitor_color(MonitorApi& api, std::string_view id, std::string_view identity,
                           std::optional<std::uint32_t> expected_input_source, std::uint32_t kelvin);

// The steps of the two operations above.
Result<std::vector<std::uint32_t>> read_color_presets(MonitorApi& api, PhysicalMonitorHandle monitor);
Result<MonitorColorState> read_color_temperature(MonitorApi& api, std::string_view id, PhysicalMonitorHandle monitor,
                                                 std::string_view identity, InputSourceReading input);
Status write_color_temperature(MonitorApi& api, const ColorWriteRequest& request, PhysicalMonitorHandle monitor,
                               std::string_view actual_identity, InputSourceReading input);
Status check_input_source_unchanged(std::optional<std::uint32_t> expected, InputSourceReading input);

}  // namespace sorivane
