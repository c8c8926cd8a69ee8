#pragma once
// An in-memory MonitorApi over a SimRig: the fixture of every monitor test and the monitor layer of the Linux
// program. It logs every call, hands out fresh physical handles on each open and records misuse of them.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/clock.hpp"
#include "platform/monitor/monitor_api.hpp"
#include "platform/monitor/sim/sim_rig.hpp"

namespace sorivane {

enum class MonitorCall {
  get_display_config_buffer_sizes,
  query_display_config,
  get_source_name,
  get_target_name,
  enum_display_monitors,
  get_monitor_info,
  get_number_of_physical_monitors,
  get_physical_monitors,
  destroy_physical_monitors,
  get_monitor_brightness,
  set_monitor_brightness,
  get_vcp_feature,
  get_monitor_capabilities,
  get_monitor_color_temperature,
  set_monitor_color_temperature,
  system_error_message,
  wait_ms,
};

// The calls that talk to a monitor over DDC/CI.
bool is_ddc_call(MonitorCall call);
// The DDC/CI calls that change the monitor.
bool is_ddc_write(MonitorCall call);

class SimMonitorApi final : public MonitorApi {
 public:
  struct Call {
    MonitorCall op;
    std::uint64_t target = 0;  // the monitor or physical handle, when the call has one
    std::int64_t value = 0;    // the raw brightness, colour code, VCP code, count or milliseconds
  };

  // The clock times the rig's hand changes, from this construction on, and sleeps the rig's latencies.
  explicit SimMonitorApi(SimRig rig, Clock& clock = steady_clock_instance());

  // Changes the rig between or during calls (from a call observer).
  void edit(const std::function<void(SimRig&)>& change);
  SimRig rig() const;

  // Called at the start of every call, before it acts, outside the simulator's own lock.
  void set_call_observer(std::function<void(const Call&)> observer);
  // The Linux program turns the log off so that a long run does not grow it.
  void keep_call_log(bool keep);

  std::vector<Call> calls() const;
  void clear_calls();
  std::size_t count(MonitorCall op) const;
  std::size_t ddc_call_count() const;
  std::vector<std::uint32_t> waits() const;

  std::size_t open_handle_count() const;
  std::vector<std::string> violations() const;

  DisplayBufferSizes get_display_config_buffer_sizes() override;
  DisplayConfigQuery query_display_config(std::span<DisplayPath> paths, std::span<DisplayMode> modes) override;
  std::int32_t get_source_name(DisplayAdapterId adapter, std::uint32_t id, GdiDeviceNameUnits& name) override;
  std::int32_t get_target_name(DisplayAdapterId adapter, std::uint32_t id, TargetDeviceName& name) override;

  OsCallResult<std::vector<MonitorHandle>> enum_display_monitors() override;
  std::optional<MonitorInfo> get_monitor_info(MonitorHandle monitor) override;

  OsCallResult<std::uint32_t> get_number_of_physical_monitors(MonitorHandle monitor) override;
  OsCallResult<std::vector<PhysicalMonitorRecord>> get_physical_monitors(MonitorHandle monitor,
                                                                         std::uint32_t count) override;
  void destroy_physical_monitors(std::span<const PhysicalMonitorRecord> monitors) noexcept override;

  std::optional<BrightnessReading> get_monitor_brightness(PhysicalMonitorHandle monitor) override;
  OsCallResult<void> set_monitor_brightness(PhysicalMonitorHandle monitor, std::uint32_t raw) override;
  std::optional<VcpReading> get_vcp_feature(PhysicalMonitorHandle monitor, std::uint8_t code) override;
  std::optional<MonitorCapabilities> get_monitor_capabilities(PhysicalMonitorHandle monitor) override;
  std::optional<std::uint32_t> get_monitor_color_temperature(PhysicalMonitorHandle monitor) override;
  bool set_monitor_color_temperature(PhysicalMonitorHandle monitor, std::uint32_t code) override;

  std::string system_error_message(std::int32_t code) override;
  void wait_ms(std::uint32_t milliseconds) override;

 private:
  struct OpenHandle {
    std::size_t desktop = 0;
    std::size_t physical = 0;
  };

  // Logs the call, runs the observer and waits out the call's latency; returns with the lock held.
  std::unique_lock<std::mutex> begin(Call call);
  SimDesktopMonitor* desktop_monitor(MonitorHandle monitor);
  // The physical monitor behind an open handle; a closed or unknown handle is recorded as a violation.
  SimPhysicalMonitor* physical_monitor(PhysicalMonitorHandle monitor);
  void apply_due_hand_changes();

  mutable std::mutex mutex_;
  SimRig rig_;
  Clock& clock_;
  Clock::TimePoint started_;
  std::function<void(const Call&)> observer_;
  bool keep_log_ = true;
  std::vector<Call> calls_;
  std::uint64_t next_handle_ = 0x5000;
  std::unordered_map<std::uint64_t, OpenHandle> open_handles_;
  std::vector<std::string> violations_;
};

}  // namespace sorivane
