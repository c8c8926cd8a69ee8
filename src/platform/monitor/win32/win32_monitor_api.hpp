/*
 * Declares a MonitorApi implementation whose calls build on one another: buffer sizes come before
 * the display config query that fills the caller's spans, and an enumerated monitor handle leads
 * to a physical monitor count, then to records, then to brightness and VCP access. The class
 * declares no data members, so handles and buffers stay with the caller between calls.
 */
#pragma once
// The real monitor layer: a thin translation of MonitorApi to user32 and dxva2.
#include "platform/monitor/monitor_api.hpp"

namespace sorivane {

class Win32MonitorApi final : public MonitorApi {
 public:
  DisplayBufferSizes get_display_config_buffer_sizes() override;
  // The display layout can change after the sizes were read, so spans allocated from them may no
  // longer fit.
  DisplayConfigQuery query_display_config(std::span<DisplayPath> paths, std::span<DisplayMode> modes) override;
  std::int32_t get_source_name(DisplayAdapterId adapter, std::uint32_t id, GdiDeviceNameUnits& name) override;
  std::int32_t get_target_name(DisplayAdapterId adapter, std::uint32_t id, TargetDeviceName& name) override;

  OsCallResult<std::vector<MonitorHandle>> enum_display_monitors() override;
  std::optional<MonitorInfo> get_monitor_info(MonitorHandle monitor) override;

  OsCallResult<std::uint32_t> get_number_of_physical_monitors(MonitorHandle monitor) override;
  OsCallResult<std::vector<PhysicalMonitorRecord>> get_physical_monitors(MonitorHandle monitor,
                                                                         std::uint32_t count) override;
  // Being noexcept, this can run from a destructor; handles in the passed records must not be used
  // afterwards.
  void destroy_physical_monitors(std::span<const PhysicalMonitorRecord> monitors) noexcept override;

  std::optional<BrightnessReading> get_monitor_brightness(PhysicalMonitorHandle monitor) override;
  OsCallResult<void> set_monitor_brightness(PhysicalMonitorHandle monitor, std::uint32_t raw) override;
  std::optional<VcpReading> get_vcp_feature(PhysicalMonitorHandle monitor, std::uint8_t code) override;
  std::optional<MonitorCapabilities> get_monitor_capabilities(PhysicalMonitorHandle monitor) override;
  std::optional<std::uint32_t> get_monitor_color_temperature(PhysicalMonitorHandle monitor) override;
  bool set_monitor_color_temperature(PhysicalMonitorHandle monitor, std::uint32_t code) override;

  std::string system_error_message(std::int32_t code) override;
  void wait_ms(std::uint32_t milliseconds) override;
};

}  // namespace sorivane
