#pragma once
// One row of the warm-colour panel, and the checks that decide whether a warm preset may be switched on
// without losing the way back to the monitor's original colour temperature.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json_text.hpp"
#include "base/result.hpp"
#include "monitors/monitor_color.hpp"
#include "monitors/monitor_entry.hpp"
#include "settings/records.hpp"

namespace sorivane {

struct ColorMonitorRow {
  std::string id;
  std::string name;
  std::optional<std::uint32_t> current;  // kelvin
  std::vector<std::uint32_t> options;    // the warm presets that can be switched on now
  std::optional<std::uint32_t> original;
  std::optional<std::uint32_t> input_source;
  std::optional<std::string> error;  // why nothing can be switched on
  bool operator==(const ColorMonitorRow&) const = default;
};

OrderedJson color_monitor_row_json(const ColorMonitorRow& row);
std::string serialize_color_monitor_row(const ColorMonitorRow& row);

// The kelvin of the original to keep for the monitor, or why the warm preset is refused. `original` is
// the monitor's saved original, if any.
Result<std::uint32_t> check_warm_preset(const MonitorColorState& state, const Baseline* original, std::uint32_t kelvin);

// The row of one listed monitor, from its colour read and the saved originals.
ColorMonitorRow color_monitor_row(const MonitorEntry& entry, const Result<MonitorColorState>& color,
                                  const BaselineMap& originals);

}  // namespace sorivane
