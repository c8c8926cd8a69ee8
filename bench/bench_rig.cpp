/*
 * Builds a simulated row of monitors and presents it through the benchmarks' monitor interface.
 * bench_rig creates a display path and a desktop monitor for each index, while monitor_id and
 * monitor_key reuse the same name helpers, so the listed monitors match the simulated ones.
 * Traffic is counted on request: start_count() switches on an empty call log, and traffic()
 * translates its DDC calls into commands.
 */
#include "bench_rig.hpp"

#include "base/message.hpp"
#include "base/text.hpp"
#include "bench_core.hpp"
#include "platform/monitor/sim/sim_monitor_api.hpp"

namespace sorivane::bench {
namespace {

// Indexes start at 0 and display numbers at 1, so index 0 gives DISPLAY1.
std::string device_name(std::size_t index) { return format_message(R"(\\.\DISPLAY{})", index + 1); }

// Index 3 gives BEN0003 and UID4355; the UID equals the target_id that bench_rig sets for the same
// index.
std::string device_path(std::size_t index) {
  return format_message(R"(\\?\DISPLAY#BEN{}#5&1a2b3c&0&UID{}#)", padded(index, 4), 4352 + index) +
         "{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7}";
}

// All monitors start with these same readings, so only their names, paths and positions tell them
// apart.
SimPhysicalMonitor ddc_monitor() {
  SimPhysicalMonitor monitor;
  monitor.description = u"Generic PnP Monitor";
  monitor.brightness = BrightnessReading{0, 50, 100};
  monitor.input_source = 15;
  monitor.capabilities = MonitorCapabilities{8, 7};
  monitor.color_temperature = 3;
  return monitor;
}

constexpr std::int32_t kWidth = 1920;
constexpr std::int32_t kHeight = 1080;

double milliseconds(std::chrono::milliseconds duration) { return static_cast<double>(duration.count()); }

// Whatever is neither a write nor a capabilities request counts as a read, so callers must filter
// out calls that are not DDC first, as traffic() does.
DdcKind kind_of(MonitorCall call) {
  if (is_ddc_write(call)) return DdcKind::set_vcp;
  return call == MonitorCall::get_monitor_capabilities ? DdcKind::capabilities : DdcKind::get_vcp;
}

class RigMonitors final : public BenchMonitors {
 public:
  // The timing comes from the same latency the rig runs with, so the floor counts the waits that
  // the simulated monitors really take.
  RigMonitors(std::size_t count, SimLatency latency)
      : api_(bench_rig(count, latency)),
        timing_{milliseconds(latency.read), milliseconds(latency.write), milliseconds(latency.read), 0} {
    // Only a count keeps the log, so that a long run does not grow it.
    api_.keep_call_log(false);
    for (std::size_t i = 0; i < count; ++i) list_.push_back({monitor_id(i), monitor_key(i)});
  }

  MonitorApi& api() override { return api_; }
  const std::vector<BenchMonitor>& list() const override { return list_; }
  const DdcTiming& timing() const override { return timing_; }

  void start_count() override {
    // Clearing drops the calls of an earlier count. The log stays on afterwards and keeps growing
    // until the next start_count().
    api_.keep_call_log(true);
    api_.clear_calls();
  }

  // The rig's monitors need no rest, so whose bus a command went over does not matter to the floor.
  WireTraffic traffic() override {
    // edid_transfers keeps its 0, since only DDC calls are counted here.
    WireTraffic traffic;
    for (const auto& call : api_.calls()) {
      if (is_ddc_call(call.op)) traffic.commands.push_back({0, kind_of(call.op)});
    }
    return traffic;
  }

  const FirstDetection& first_detection() const override { return first_detection_; }

 private:
  SimMonitorApi api_;
  DdcTiming timing_;
  std::vector<BenchMonitor> list_;
  // The rig's monitors are known without a detection.
  FirstDetection first_detection_;
};

}  // namespace

SimRig bench_rig(std::size_t monitors, SimLatency latency) {
  SimRig rig;
  rig.latency = latency;
  for (std::size_t i = 0; i < monitors; ++i) {
    SimDisplayPath path;
    path.path.source_id = static_cast<std::uint32_t>(i);
    // Every path points at mode 0, the single mode added after the loop, so that mode must stay
    // first in the list.
    path.path.source_mode_index = 0;
    path.path.target_id = static_cast<std::uint32_t>(4352 + i);
    path.path.output_technology = 10;
    path.path.refresh_numerator = 60;
    path.path.refresh_denominator = 1;
    // The same device name goes into desktop.device below, which ties this path to its desktop
    // monitor.
    path.gdi_name = utf8_to_utf16(device_name(i));
    path.friendly_name = utf8_to_utf16(format_message("Bench {}", i + 1));
    path.device_path = utf8_to_utf16(device_path(i));
    rig.display_config.paths.push_back(path);

    SimDesktopMonitor desktop;
    desktop.device = utf8_to_utf16(device_name(i));
    // Monitors touch without overlapping: index 2 spans 3840 to 5760.
    desktop.left = static_cast<std::int32_t>(i) * kWidth;
    desktop.right = desktop.left + kWidth;
    desktop.bottom = kHeight;
    // Only the first monitor, whose left edge is at 0, is primary.
    desktop.primary = i == 0;
    desktop.physical.push_back(ddc_monitor());
    rig.desktop_monitors.push_back(desktop);
  }
  rig.display_config.modes.push_back({kDisplayModeInfoTypeSource, kWidth, kHeight});
  return rig;
}

std::string monitor_id(std::size_t index) { return device_name(index) + ":0"; }

// Lower-cased, so index 3 has "ben0003" and "uid4355" in its key; settings built with another
// casing would have different keys.
std::string monitor_key(std::size_t index) { return ascii_lower(device_path(index)); }

std::unique_ptr<BenchMonitors> rig_monitors(std::size_t count, SimLatency latency) {
  return std::make_unique<RigMonitors>(count, latency);
}

}  // namespace sorivane::bench
