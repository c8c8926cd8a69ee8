#include "platform/monitor/linux/display/drm_sysfs.hpp"

#include <algorithm>
#include <charconv>
#include <climits>
#include <fstream>
#include <iterator>
#include <system_error>

namespace sorivane {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kDisplayControllerClass = "0x03";

std::string read_text(const fs::path& file) {
  std::ifstream in(file);
  std::string text;
  std::getline(in, text);
  return text;
}

std::vector<std::uint8_t> read_bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// "card<N>-<connector>"; the card itself and its render node are no connectors.
bool is_connector_name(std::string_view name) {
  constexpr std::string_view kCard = "card";
  if (!name.starts_with(kCard)) return false;
  const std::size_t dash = name.find('-');
  const std::string_view number = name.substr(kCard.size(), dash - kCard.size());
  return dash != std::string_view::npos && dash + 1 < name.size() && !number.empty() &&
         std::ranges::all_of(number, [](char c) { return c >= '0' && c <= '9'; });
}

// The DisplayPort AUX channel's adapter is a folder "i2c-N" inside the connector's own.
std::optional<int> aux_bus(const fs::path& connector) {
  std::error_code error;
  for (const auto& child : fs::directory_iterator(connector, error)) {
    if (const auto bus = i2c_bus_number(child.path().filename().string()); bus && child.is_directory(error)) {
      return bus;
    }
  }
  return std::nullopt;
}

std::optional<int> ddc_bus(const fs::path& connector) {
  std::error_code error;
  const fs::path link = fs::read_symlink(connector / "ddc", error);
  if (!error) return i2c_bus_number(link.filename().string());
  return aux_bus(connector);
}

bool is_display_controller(const fs::path& device) {
  std::error_code error;
  const fs::path subsystem = fs::canonical(device / "subsystem", error);
  return !error && subsystem.filename() == "pci" && read_text(device / "class").starts_with(kDisplayControllerClass);
}

bool under_display_controller(const fs::path& adapter) {
  std::error_code error;
  fs::path device = fs::canonical(adapter, error);
  if (error) return false;
  for (; device.has_relative_path(); device = device.parent_path()) {
    if (is_display_controller(device)) return true;
  }
  return false;
}

}  // namespace

std::optional<int> i2c_bus_number(std::string_view name) {
  constexpr std::string_view kPrefix = "i2c-";
  if (!name.starts_with(kPrefix)) return std::nullopt;
  const std::string_view digits = name.substr(kPrefix.size());
  unsigned number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (error != std::errc() || end != digits.data() + digits.size() || number > INT_MAX) return std::nullopt;
  return static_cast<int>(number);
}

std::string i2c_device_path(int bus) { return "/dev/i2c-" + std::to_string(bus); }

std::vector<DrmConnector> read_drm_connectors(const fs::path& folder) {
  std::vector<DrmConnector> connectors;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (!is_connector_name(name)) continue;
    connectors.push_back({.name = name, .edid = read_bytes(entry.path() / "edid"), .bus = ddc_bus(entry.path())});
  }
  std::ranges::sort(connectors, {}, &DrmConnector::name);
  return connectors;
}

std::vector<int> display_adapter_buses(const fs::path& folder) {
  std::vector<int> buses;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    const auto bus = i2c_bus_number(entry.path().filename().string());
    if (bus && under_display_controller(entry.path())) buses.push_back(*bus);
  }
  std::ranges::sort(buses);
  return buses;
}

}  // namespace sorivane
