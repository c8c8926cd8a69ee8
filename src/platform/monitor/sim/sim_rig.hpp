#pragma once
// The description of a simulated set of monitors: what each OS call of MonitorApi answers. Texts are UTF-16
// so that unpaired surrogates and full-capacity names without NUL can be described.
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/monitor/monitor_api.hpp"

namespace sorivane {

// A per-call script is answered front first, one entry per call, before the steady state; none = the call fails.
template <class T>
using SimScript = std::deque<std::optional<T>>;

struct SimDisplayPath {
  DisplayPath path;
  std::int32_t source_name_status = 0;
  std::u16string gdi_name;
  std::int32_t target_name_status = 0;
  std::u16string friendly_name;
  std::u16string device_path;
};

struct SimDisplayConfig {
  std::int32_t buffer_sizes_status = 0;
  // Status codes of successive QueryDisplayConfig calls; once used up, the calls succeed.
  std::deque<std::int32_t> query_statuses;
  // Counts QueryDisplayConfig writes back instead of the real ones.
  std::optional<std::uint32_t> reported_path_count;
  std::optional<std::uint32_t> reported_mode_count;
  std::vector<SimDisplayPath> paths;
  std::vector<DisplayMode> modes;
};

// A level set on the monitor itself (its own buttons), some time after the simulation started.
struct SimHandChange {
  std::chrono::milliseconds after{0};
  std::uint32_t current = 0;  // the raw level it is set to
  bool operator==(const SimHandChange&) const = default;
};

struct SimPhysicalMonitor {
  std::u16string description;
  std::optional<BrightnessReading> brightness;  // none: the monitor does not answer
  SimScript<BrightnessReading> brightness_reads;
  std::optional<std::int32_t> set_brightness_error;
  bool apply_brightness_writes = true;       // false: acknowledged but ignored
  std::optional<SimHandChange> hand_change;  // applied once, before the first call at or after its time
  std::optional<std::uint32_t> input_source;
  SimScript<std::uint32_t> input_source_reads;
  std::optional<MonitorCapabilities> capabilities;
  SimScript<MonitorCapabilities> capabilities_reads;
  std::optional<std::uint32_t> color_temperature;  // the MC code
  SimScript<std::uint32_t> color_temperature_reads;
  bool set_color_fails = false;
  bool apply_color_writes = true;
};

struct SimDesktopMonitor {
  std::u16string device;
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
  bool primary = false;
  bool info_fails = false;
  std::optional<std::int32_t> count_error;
  std::optional<std::uint32_t> reported_count;  // instead of the number of physical monitors
  std::optional<std::int32_t> open_error;
  std::vector<SimPhysicalMonitor> physical;
};

// How long a DDC/CI transaction keeps the caller waiting; zero (the default) answers at once.
struct SimLatency {
  std::chrono::milliseconds read{0};   // brightness, VCP, capabilities and colour reads
  std::chrono::milliseconds write{0};  // brightness and colour writes
  bool operator==(const SimLatency&) const = default;
};

struct SimRig {
  SimDisplayConfig display_config;
  SimLatency latency;
  std::optional<std::int32_t> enum_error;
  std::vector<SimDesktopMonitor> desktop_monitors;
  std::map<std::int32_t, std::string> system_messages;  // else "simulated error {code}"
};

}  // namespace sorivane
