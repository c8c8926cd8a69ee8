#pragma once
// One physical monitor (or a desktop monitor whose physical monitors cannot be opened) as detection sees it.
#include <cstdint>
#include <optional>
#include <string>

#include "base/json_text.hpp"
#include "monitors/brightness_scale.hpp"
#include "monitors/display_details.hpp"

namespace sorivane {

struct MonitorPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const MonitorPosition&) const = default;
};

struct MonitorSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const MonitorSize&) const = default;
};

struct MonitorEntry {
  std::string id;  // GDI device name ":" physical index, or the bare GDI device name
  std::string name;
  std::optional<std::uint32_t> brightness;  // percent
  std::optional<std::uint32_t> input_source;
  std::optional<std::string> error;  // set exactly when brightness is not
  std::string device;
  std::uint32_t number = 1;
  bool primary = false;
  MonitorPosition position;
  MonitorSize desktop_size;
  DisplayDetails details;
  std::optional<BrightnessRange> ddc_range;  // set exactly when brightness is; not part of the JSON form

  bool operator==(const MonitorEntry&) const = default;
};

// Where a desktop monitor lies (its full rectangle) and the number shown for it.
struct MonitorPlacement {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint32_t number = 1;
  bool operator==(const MonitorPlacement&) const = default;
};

OrderedJson monitor_entry_to_json(const MonitorEntry& entry);
std::string serialize_monitor_entry(const MonitorEntry& entry);

}  // namespace sorivane
