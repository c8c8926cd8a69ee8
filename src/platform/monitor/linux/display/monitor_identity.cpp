#include "platform/monitor/linux/display/monitor_identity.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace sorivane {
namespace {

std::string upper_hex(std::uint32_t value, int digits) {
  char text[9];
  std::snprintf(text, sizeof text, "%0*X", digits, static_cast<unsigned>(value));
  return text;
}

// The interface class of monitors, as the display configuration ends every monitor's path with it.
constexpr std::string_view kMonitorInterface = "{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7}";
constexpr std::size_t kPathCapacity = 127;  // the path array holds 128 units with its NUL

bool same_model(const EdidIdentity& a, const EdidIdentity& b) { return a.maker == b.maker && a.product == b.product; }

// How many connected monitors of the same model give this field the same value.
template <class Field>
std::size_t sharing(std::span<const OutputIdentity> outputs, const EdidIdentity& edid, Field field) {
  return std::ranges::count_if(outputs, [&](const OutputIdentity& other) {
    return other.edid && same_model(*other.edid, edid) && field(*other.edid) == field(edid);
  });
}

// Letters, digits and a few marks stand as they are; anything else, "#" and "\" among them, as "_".
std::string path_safe(std::string_view text) {
  std::string safe(text);
  for (char& c : safe) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.') c = '_';
  }
  return safe;
}

std::string unit_of(std::span<const OutputIdentity> outputs, const OutputIdentity& output) {
  const EdidIdentity& edid = *output.edid;
  if (!is_placeholder_serial(edid.serial) && sharing(outputs, edid, [](auto& e) { return e.serial; }) == 1) {
    return "SN" + upper_hex(edid.serial, 8);
  }
  if (!edid.serial_text.empty() && sharing(outputs, edid, [](auto& e) { return e.serial_text; }) == 1) {
    return "SN-" + path_safe(edid.serial_text);
  }
  return "PORT-" + path_safe(output.connector);
}

}  // namespace

std::vector<std::string> monitor_device_paths(std::span<const OutputIdentity> outputs) {
  std::vector<std::string> paths;
  for (const OutputIdentity& output : outputs) {
    if (!output.edid) {
      paths.emplace_back();
      continue;
    }
    std::string path = "\\\\?\\DISPLAY#" + path_safe(output.edid->maker) + upper_hex(output.edid->product, 4) + "#" +
                       unit_of(outputs, output) + "#" + std::string(kMonitorInterface);
    if (path.size() > kPathCapacity) path.resize(kPathCapacity);
    paths.push_back(std::move(path));
  }
  return paths;
}

}  // namespace sorivane
