#pragma once
// What the kernel shows in sysfs of the display hardware: the DRM connectors with their EDID, their state and
// their I2C adapters, and the I2C adapters that belong to a display controller.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorivane {

struct DrmConnector {
  std::string name;  // as the kernel names it, "card0-DP-1"
  std::vector<std::uint8_t> edid;
  std::string status;                         // "connected", "disconnected" or "unknown"
  std::optional<std::uint32_t> connector_id;  // the kernel's object id, where sysfs shows it (kernels since 2023)
  // Every adapter that is its own, each once: the ddc link's first, then each AUX adapter in it.
  std::vector<int> adapters;
  std::filesystem::path card_device;        // the device its card sits on, resolved; empty when sysfs does not say
  bool card_is_display_controller = false;  // a PCI display controller; a virtual card (evdi's) has no I2C
};

// An I2C adapter under a PCI display controller.
struct DisplayAdapter {
  int bus = 0;
  std::string name;
  std::filesystem::path controller;  // the display controller it sits under, resolved
};

inline const std::filesystem::path kDrmClassFolder = "/sys/class/drm";
inline const std::filesystem::path kI2cDevicesFolder = "/sys/bus/i2c/devices";

std::vector<DrmConnector> read_drm_connectors(const std::filesystem::path& folder = kDrmClassFolder);

// The adapters that sit under a PCI display controller (class 0x03....), in bus order, but for those that serve
// the card's own chips. Nothing else is ever touched: SMBus controllers, sensors and memory SPD live on other
// adapters.
std::vector<DisplayAdapter> read_display_adapters(const std::filesystem::path& folder = kI2cDevicesFolder);

// Whether an adapter's name shows that its card registered it for the card's own chips, or for a laptop's panel:
// such an adapter is never opened.
bool is_never_opened(std::string_view adapter_name);

// The adapter number of a sysfs name "i2c-N".
std::optional<int> i2c_bus_number(std::string_view name);

std::string i2c_device_path(int bus);

}  // namespace sorivane
