#include "real_monitors.hpp"

#include "base/message.hpp"
#include "bench_core.hpp"
#include "emulation_traffic.hpp"
#include "monitors/monitors.hpp"
#include "platform/monitor/linux/linux_monitor_api.hpp"

namespace sorivane::bench {
namespace {

std::vector<BenchMonitor> detect(MonitorApi& api, std::size_t count) {
  const auto entries = required(enumerate_monitors(api), "detecting the monitors");
  require(entries.size() == count,
          format_message("the step needs {} monitors; the machine shows {}", count, entries.size()));
  std::vector<BenchMonitor> found;
  for (const MonitorEntry& entry : entries) {
    require(!entry.error && entry.details.persistent_id.has_value(),
            format_message("{} does not answer as a DDC/CI monitor: {}", entry.id, entry.error.value_or("no key")));
    found.push_back({entry.id, *entry.details.persistent_id});
  }
  return found;
}

class RealMonitors final : public BenchMonitors {
 public:
  explicit RealMonitors(std::size_t count)
      : log_(required(EmulationTrafficLog::of_this_machine(), "the emulated machine's traffic log")),
        list_(detect(api_, count)) {}

  MonitorApi& api() override { return api_; }
  const std::vector<BenchMonitor>& list() const override { return list_; }
  const DdcTiming& timing() const override { return kStandardTiming; }
  void start_count() override { log_.skip_to_end(); }

  WireTraffic traffic() override { return required(log_.read_new(), "reading the traffic log"); }

 private:
  LinuxMonitorApi api_;
  EmulationTrafficLog log_;
  std::vector<BenchMonitor> list_;
};

}  // namespace

std::unique_ptr<BenchMonitors> real_monitors(std::size_t count) { return std::make_unique<RealMonitors>(count); }

}  // namespace sorivane::bench
