#pragma once
// The real monitor layer on Linux: the display configuration and the desktop monitors from the X server and the
// kernel's DRM connectors, DDC/CI over the kernel's I2C devices. Handles are tokens of this layer's own tables.
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "base/clock.hpp"
#include "platform/monitor/linux/adapter_search.hpp"
#include "platform/monitor/linux/ddc/answer_memory.hpp"
#include "platform/monitor/linux/ddc/capabilities.hpp"
#include "platform/monitor/linux/ddc/ddc_channel.hpp"
#include "platform/monitor/linux/display/desktop_layout.hpp"
#include "platform/monitor/linux/display/randr_reader.hpp"
#include "platform/monitor/monitor_api.hpp"

namespace sorivane {

class LinuxMonitorApi final : public MonitorApi {
 public:
  explicit LinuxMonitorApi(Clock& clock = steady_clock_instance());
  ~LinuxMonitorApi() override;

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

  // A monitor listed without its physical monitor is one whose adapter cannot be reached or told, and it is there.
  bool keeps_unopened_monitors() const override { return true; }
  std::string system_error_message(std::int32_t code) override;
  void wait_ms(std::uint32_t milliseconds) override;

 private:
  struct Snapshot;
  struct Physical;
  using CapabilitiesKey = std::pair<std::string, std::vector<std::uint8_t>>;

  std::shared_ptr<Snapshot> take_snapshot();
  std::shared_ptr<Snapshot> snapshot_of(MonitorHandle monitor);
  std::shared_ptr<Snapshot> display_config_snapshot();
  // Gives the monitor's targets their buses, once a snapshot; the first call of a snapshot starts a detection or
  // a command.
  void find_buses(Snapshot& snapshot, const LayoutMonitor& monitor);
  // The adapter's device for a physical monitor, when DDC/CI can reach the monitor over it.
  ErrnoResult<std::shared_ptr<I2cDevice>> open_reachable(int bus, const std::string& path);
  std::shared_ptr<Physical> physical(PhysicalMonitorHandle monitor);
  // The physical monitor a handle names, where DDC/CI can reach it: a laptop's panel is none.
  std::shared_ptr<Physical> reachable(PhysicalMonitorHandle monitor);
  // What the run has learnt of a monitor, by its connector and EDID.
  struct Remembered {
    explicit Remembered(Clock& clock) : answers(clock) {}
    DdcPace pace;
    AnswerMemory answers;
    // A monitor's capabilities take about a second to read and do not change while it stays connected: the
    // string once read whole, or kCapabilitiesTooLong for one that does not end.
    std::optional<ErrnoResult<std::string>> capabilities;
  };
  Remembered& remembered(const Physical& physical);
  DdcChannel channel_of(Physical& physical);
  // A VCP code's value as the monitor's answers so far allow it to be asked.
  ErrnoResult<ddc::VcpValue> read_vcp(Physical& physical, std::uint8_t code);
  // Fails as the capabilities read failed; a string without a readable vcp() list lists no codes.
  ErrnoResult<VcpCodes> vcp_codes(Physical& physical);

  Clock& clock_;
  RandrReader randr_;
  BusLocks buses_{clock_};
  AdapterSearch search_{[] { return read_display_adapters(); }, edid_reader(buses_, clock_)};
  std::mutex mutex_;
  std::uint64_t next_generation_ = 1;
  std::uintptr_t next_physical_ = 1;
  // Desktop monitor handles stay good for a few newer readings, so a caller on another thread does not spoil
  // the handles of one in the middle of its call.
  std::deque<std::shared_ptr<Snapshot>> recent_;
  // The display configuration the thread read last, for the queries that follow its size request.
  static thread_local std::pair<const LinuxMonitorApi*, std::shared_ptr<Snapshot>> display_config_;
  std::map<std::uintptr_t, std::shared_ptr<Physical>> physical_;
  // Entries stay for the run, so a channel may hold on to a monitor's pace.
  std::map<CapabilitiesKey, Remembered> remembered_;
  // Last, so that it stops before the locks it lets go are gone.
  BusLockKeeper keeper_{buses_};
};

}  // namespace sorivane
