#pragma once
// What the display configuration tells about each desktop display: the stable key and the advanced
// information shown on a monitor's card.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_text.hpp"
#include "base/result.hpp"
#include "platform/monitor/monitor_api.hpp"

namespace sorivane {

struct Resolution {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const Resolution&) const = default;
};

struct DisplayDetails {
  std::optional<std::string> persistent_id;  // the stable key
  std::optional<std::string> model;
  std::optional<std::string> manufacturer_code;
  std::optional<std::string> connection;
  std::optional<double> refresh_hz;
  std::optional<Resolution> resolution;
  std::optional<std::string> note;

  DisplayDetails clone() const { return *this; }
  bool operator==(const DisplayDetails&) const = default;
};

// GDI device name of the source to its details.
using DisplayDetailsMap = std::map<std::string, DisplayDetails>;

// Every field none but the note.
DisplayDetails details_with_note(std::string_view note);

// The connector text of a path target's output technology (taken as unsigned), or none.
std::optional<std::string> connection_text(std::uint32_t output_technology);

// Three letters A-Z starting the field after the first "#" of a device path, or none.
std::optional<std::string> manufacturer_code(std::string_view device_path);

// One record from the records of the paths that show one source, in path order (at least one).
DisplayDetails merge_display_details(std::vector<DisplayDetails> records);

OrderedJson display_details_to_json(const DisplayDetails& details);
std::string serialize_display_details(const DisplayDetails& details);

Result<DisplayDetailsMap> read_display_details(MonitorApi& api);

}  // namespace sorivane
