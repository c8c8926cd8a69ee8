#pragma once
// The road to the monitors: the monitor-access operations the controller needs, and the identify lookup. The production
// version runs them over a MonitorApi; tests run the same over the simulated rig.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "monitors/monitor_color.hpp"
#include "monitors/monitors.hpp"

namespace sorivane {

class MonitorAccess {
 public:
  virtual ~MonitorAccess() = default;
  virtual Result<DisplayDetailsMap> read_display_details() = 0;
  virtual Result<std::vector<MonitorEntry>> enumerate_monitors() = 0;
  // Without a range the monitor's scale is read first; gives the percent actually set. `step`: where an
  // increase or decrease starts and how many steps it is, none for a plain set.
  virtual Result<std::uint32_t> set_ddc_brightness(std::string_view id, std::uint32_t percent,
                                                   const std::optional<BrightnessRange>& range,
                                                   std::optional<BrightnessStep> step) = 0;
  virtual Result<MonitorColorState> read_monitor_color(std::string_view id) = 0;
  virtual Status write_monitor_color(std::string_view id, std::string_view identity,
                                     std::optional<std::uint32_t> expected_input_source, std::uint32_t kelvin) = 0;
  virtual Result<MonitorPlacement> locate_monitor(std::string_view id) = 0;
};

class ApiMonitorAccess final : public MonitorAccess {
 public:
  explicit ApiMonitorAccess(MonitorApi& api) : api_(api) {}
  Result<DisplayDetailsMap> read_display_details() override;
  Result<std::vector<MonitorEntry>> enumerate_monitors() override;
  Result<std::uint32_t> set_ddc_brightness(std::string_view id, std::uint32_t percent,
                                           const std::optional<BrightnessRange>& range,
                                           std::optional<BrightnessStep> step) override;
  Result<MonitorColorState> read_monitor_color(std::string_view id) override;
  Status write_monitor_color(std::string_view id, std::string_view identity,
                             std::optional<std::uint32_t> expected_input_source, std::uint32_t kelvin) override;
  Result<MonitorPlacement> locate_monitor(std::string_view id) override;

 private:
  MonitorApi& api_;
};

}  // namespace sorivane
