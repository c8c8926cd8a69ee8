#pragma once
// The operating-system calls of monitor access, one virtual call each, so the logic above them is portable
// and runs against the simulated rig in tests and on Linux. Records carry only the fields the logic reads.
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/os_error.hpp"

namespace sorivane {

// Fixed-capacity UTF-16 texts as Windows hands them over (not necessarily NUL-terminated).
using GdiDeviceNameUnits = std::array<char16_t, 32>;
using FriendlyNameUnits = std::array<char16_t, 64>;
using DevicePathUnits = std::array<char16_t, 128>;
using MonitorDescriptionUnits = std::array<char16_t, 128>;

// Opaque per-call handles; never kept beyond the call that obtained them.
enum class MonitorHandle : std::uintptr_t {};
enum class PhysicalMonitorHandle : std::uintptr_t {};

struct DisplayAdapterId {
  std::uint32_t low = 0;
  std::int32_t high = 0;
};

// The used fields of one active display path.
struct DisplayPath {
  DisplayAdapterId source_adapter;
  std::uint32_t source_id = 0;
  std::uint32_t source_mode_index = 0;  // the full 32-bit modeInfoIdx
  DisplayAdapterId target_adapter;
  std::uint32_t target_id = 0;
  std::uint32_t output_technology = 0;  // as unsigned, so INTERNAL is 0x80000000 and OTHER 0xFFFFFFFF
  std::uint32_t refresh_numerator = 0;
  std::uint32_t refresh_denominator = 0;
};

inline constexpr std::uint32_t kDisplayModeInfoTypeSource = 1;

struct DisplayMode {
  std::uint32_t info_type = 0;
  std::uint32_t source_width = 0;  // meaningful for a source mode only
  std::uint32_t source_height = 0;
};

// Counts as QueryDisplayConfig wrote them back; they may exceed what was passed in.
struct DisplayConfigQuery {
  std::int32_t status = 0;
  std::uint32_t path_count = 0;
  std::uint32_t mode_count = 0;
};

struct DisplayBufferSizes {
  std::int32_t status = 0;
  std::uint32_t path_count = 0;
  std::uint32_t mode_count = 0;
};

struct TargetDeviceName {
  FriendlyNameUnits friendly_name{};
  DevicePathUnits device_path{};
};

struct MonitorInfo {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
  bool primary = false;
  GdiDeviceNameUnits device{};
};

struct PhysicalMonitorRecord {
  PhysicalMonitorHandle handle{};
  MonitorDescriptionUnits description{};
};

struct BrightnessReading {
  std::uint32_t minimum = 0;
  std::uint32_t current = 0;
  std::uint32_t maximum = 0;
};

struct VcpReading {
  std::uint32_t current = 0;
  std::uint32_t maximum = 0;
};

struct MonitorCapabilities {
  std::uint32_t flags = 0;
  std::uint32_t supported_color_temperatures = 0;
};

inline constexpr std::uint32_t kMonitorCapsColorTemperature = 8;
inline constexpr std::uint8_t kVcpInputSource = 0x60;

// A failed call that reports its error through GetLastError carries that code, read right after the call.
template <class T>
using OsCallResult = std::expected<T, OsError>;

class MonitorApi {
 public:
  virtual ~MonitorApi() = default;

  // Display configuration (user32); each returns the Win32 status code, 0 on success.
  virtual DisplayBufferSizes get_display_config_buffer_sizes() = 0;
  // Fills at most paths.size() and modes.size() records.
  virtual DisplayConfigQuery query_display_config(std::span<DisplayPath> paths, std::span<DisplayMode> modes) = 0;
  virtual std::int32_t get_source_name(DisplayAdapterId adapter, std::uint32_t id, GdiDeviceNameUnits& name) = 0;
  virtual std::int32_t get_target_name(DisplayAdapterId adapter, std::uint32_t id, TargetDeviceName& name) = 0;

  // Desktop monitors (user32).
  virtual OsCallResult<std::vector<MonitorHandle>> enum_display_monitors() = 0;
  virtual std::optional<MonitorInfo> get_monitor_info(MonitorHandle monitor) = 0;

  // Physical monitors (dxva2).
  virtual OsCallResult<std::uint32_t> get_number_of_physical_monitors(MonitorHandle monitor) = 0;
  virtual OsCallResult<std::vector<PhysicalMonitorRecord>> get_physical_monitors(MonitorHandle monitor,
                                                                                 std::uint32_t count) = 0;
  virtual void destroy_physical_monitors(std::span<const PhysicalMonitorRecord> monitors) noexcept = 0;

  // DDC/CI (dxva2).
  virtual std::optional<BrightnessReading> get_monitor_brightness(PhysicalMonitorHandle monitor) = 0;
  virtual OsCallResult<void> set_monitor_brightness(PhysicalMonitorHandle monitor, std::uint32_t raw) = 0;
  virtual std::optional<VcpReading> get_vcp_feature(PhysicalMonitorHandle monitor, std::uint8_t code) = 0;
  virtual std::optional<MonitorCapabilities> get_monitor_capabilities(PhysicalMonitorHandle monitor) = 0;
  virtual std::optional<std::uint32_t> get_monitor_color_temperature(PhysicalMonitorHandle monitor) = 0;
  virtual bool set_monitor_color_temperature(PhysicalMonitorHandle monitor, std::uint32_t code) = 0;

  // Whether a desktop monitor whose physical monitors cannot be opened is still the one a call made with its
  // bare device name (its id when listed) means, so that the call is refused with why they cannot be opened, as
  // its listing said. Windows does not tell: such a call takes the monitor for gone.
  virtual bool keeps_unopened_monitors() const { return false; }

  // The system's message text for an error code, without the " (os error N)" suffix.
  virtual std::string system_error_message(std::int32_t code) = 0;
  // Blocks the calling thread; the colour confirmation waits between its reads.
  virtual void wait_ms(std::uint32_t milliseconds) = 0;
};

}  // namespace sorivane
