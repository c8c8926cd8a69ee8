#include "real_monitors.hpp"

#include <chrono>

#include "base/message.hpp"
#include "bench_core.hpp"
#include "emulation_traffic.hpp"
#include "monitors/monitor_texts.hpp"
#include "monitors/monitors.hpp"
#include "platform/monitor/linux/linux_monitor_api.hpp"

namespace sorivane::bench {
namespace {

// DISPLAYCONFIG_OUTPUT_TECHNOLOGY_INTERNAL; every internal panel (eDP, LVDS, DSI) shows its connection text.
constexpr std::uint32_t kInternalPanel = 0x80000000;

bool is_laptop_panel(const MonitorEntry& entry) { return entry.details.connection == connection_text(kInternalPanel); }

bool does_not_answer(const MonitorEntry& entry) {
  return entry.error == monitor_texts::kBrightnessReadFailed && entry.details.persistent_id.has_value();
}

// Listed with why its adapters could not be read (another program holding one's lock, say).
bool unreached(const MonitorEntry& entry) {
  const auto prefix = monitor_texts::kPhysicalCountFailed.substr(0, monitor_texts::kPhysicalCountFailed.find("{}"));
  return entry.error.has_value() && entry.error->starts_with(prefix);
}

// The monitors the steps drive, in desktop order; a laptop's panel is left out, and must be listed with the error
// that it cannot be controlled, and so are a monitor that does not answer and one whose adapters could not be
// read, kept aside for the steps that need them.
std::vector<BenchMonitor> controllable(const std::vector<MonitorEntry>& entries, FirstDetection& first) {
  std::vector<BenchMonitor> found;
  for (const MonitorEntry& entry : entries) {
    if (is_laptop_panel(entry)) {
      require(entry.error.has_value(), format_message("{} is a laptop's panel, listed as controllable", entry.id));
      ++first.panels;
      continue;
    }
    if (does_not_answer(entry)) {
      first.unanswering.push_back({entry.id, *entry.details.persistent_id});
      continue;
    }
    if (unreached(entry)) {
      first.unreached.push_back({entry.id, entry.details.persistent_id.value_or("")});
      continue;
    }
    require(!entry.error && entry.details.persistent_id.has_value(),
            format_message("{} does not answer as a DDC/CI monitor: {}", entry.id, entry.error.value_or("no key")));
    found.push_back({entry.id, *entry.details.persistent_id});
  }
  return found;
}

class RealMonitors final : public BenchMonitors {
 public:
  explicit RealMonitors(std::size_t count)
      : log_(required(EmulationTrafficLog::of_this_machine(), "the emulated machine's traffic log")) {
    const auto start = std::chrono::steady_clock::now();
    const auto entries = required(enumerate_monitors(api_), "detecting the monitors");
    first_.wall_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    first_.traffic = traffic();
    list_ = controllable(entries, first_);
    require(list_.size() == count,
            format_message("the step needs {} monitors; the machine shows {}", count, list_.size()));
  }

  MonitorApi& api() override { return api_; }
  const std::vector<BenchMonitor>& list() const override { return list_; }
  const DdcTiming& timing() const override { return kStandardTiming; }
  void start_count() override { log_.skip_to_end(); }

  WireTraffic traffic() override { return required(log_.read_new(), "reading the traffic log"); }

  const FirstDetection& first_detection() const override { return first_; }

 private:
  LinuxMonitorApi api_;
  EmulationTrafficLog log_;
  std::vector<BenchMonitor> list_;
  FirstDetection first_;
};

}  // namespace

std::unique_ptr<BenchMonitors> real_monitors(std::size_t count) { return std::make_unique<RealMonitors>(count); }

}  // namespace sorivane::bench
