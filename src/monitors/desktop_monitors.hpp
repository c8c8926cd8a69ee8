#pragma once
// The building blocks shared by enumeration, brightness and colour: desktop monitors, their physical
// monitors (released on every path) and one brightness reading.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "platform/monitor/monitor_api.hpp"

namespace sorivane {

// "{system message} (os error {code})", the message coming from the monitor layer.
std::string system_error_text(MonitorApi& api, const OsError& error);

Result<std::vector<MonitorHandle>> list_monitor_handles(MonitorApi& api);
Result<MonitorInfo> monitor_info(MonitorApi& api, MonitorHandle monitor);
Result<std::string> monitor_device_name(MonitorApi& api, MonitorHandle monitor);
std::string device_name_of(const MonitorInfo& info);

// The open physical monitors of one desktop monitor (at least one); destroyed when dropped.
class PhysicalMonitors {
 public:
  PhysicalMonitors(MonitorApi& api, std::vector<PhysicalMonitorRecord> records);
  PhysicalMonitors(PhysicalMonitors&& other) noexcept;
  PhysicalMonitors& operator=(PhysicalMonitors&& other) noexcept;
  PhysicalMonitors(const PhysicalMonitors&) = delete;
  PhysicalMonitors& operator=(const PhysicalMonitors&) = delete;
  ~PhysicalMonitors();

  std::size_t size() const { return records_.size(); }
  PhysicalMonitorHandle handle(std::size_t index) const { return records_.at(index).handle; }
  std::string description(std::size_t index) const;

  // Releases the handles now; later calls do nothing.
  void drop() noexcept;

 private:
  MonitorApi* api_;
  std::vector<PhysicalMonitorRecord> records_;
};

Result<PhysicalMonitors> open_physical_monitors(MonitorApi& api, MonitorHandle monitor);

// A call made with `id` on the desktop monitor `monitor` named `device`, where `id` is that bare name (the monitor
// was listed without physical monitors) and the layer keeps such monitors: the call's refusal, why they still
// cannot be opened, or `gone` once they can, since the listing is out of date. Nothing for any other call.
std::optional<std::string> unopened_monitor_refusal(MonitorApi& api, MonitorHandle monitor, std::string_view device,
                                                    std::string_view id, std::string_view gone);

// A valid (minimum, current, maximum) reading, or the text why there is none.
Result<BrightnessReading> read_ddc_brightness(MonitorApi& api, PhysicalMonitorHandle monitor);

// The VCP 0x60 value when the read succeeded.
using InputSourceReading = std::optional<std::uint32_t>;
InputSourceReading read_input_source(MonitorApi& api, PhysicalMonitorHandle monitor);

}  // namespace sorivane
