#pragma once
// What the kernel shows in sysfs of the display hardware: the DRM connectors with their EDID and DDC adapter, and
// which I2C adapters belong to a display controller.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace sorivane {

struct DrmConnector {
  std::string name;  // as the kernel names it, "card0-DP-1"
  std::vector<std::uint8_t> edid;
  std::optional<int> bus;  // the I2C adapter of its DDC channel: the ddc link, or a DisplayPort's AUX adapter
};

inline const std::filesystem::path kDrmClassFolder = "/sys/class/drm";
inline const std::filesystem::path kI2cDevicesFolder = "/sys/bus/i2c/devices";

std::vector<DrmConnector> read_drm_connectors(const std::filesystem::path& folder = kDrmClassFolder);

// The adapters that sit under a PCI display controller (class 0x03....), in bus order. Nothing else is ever
// touched: SMBus controllers, sensors and memory SPD live on other adapters.
std::vector<int> display_adapter_buses(const std::filesystem::path& folder = kI2cDevicesFolder);

// The adapter number of a sysfs name "i2c-N".
std::optional<int> i2c_bus_number(std::string_view name);

std::string i2c_device_path(int bus);

}  // namespace sorivane
