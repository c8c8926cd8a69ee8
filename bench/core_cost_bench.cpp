// The core's own work, with monitors that answer at once: what each command costs beside the 40-50 ms a
// DDC/CI transaction takes, and how it grows from the smallest settings to the largest the limits allow.
// The argument of each benchmark is the number of monitors; scenes and schedules grow with it (2 and 4 a
// monitor), so 16 is the largest case: 32 scenes, 64 schedules, 16 profiles.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include "bench_core.hpp"
#include "desktop/commands/command_results.hpp"
#include "platform/monitor/sim/sim_monitor_api.hpp"
#include "settings/settings_file.hpp"

namespace sorivane::bench {
namespace {

SettingsSize size_for(const benchmark::State& state) {
  const auto monitors = static_cast<std::size_t>(state.range(0));
  return {monitors, 2 * monitors, 4 * monitors};
}

void set_bytes(benchmark::State& state, std::size_t bytes) {
  state.counters["bytes"] = static_cast<double>(bytes);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// A controller over its own rig and settings folder, with the monitor cache filled.
class DirectCore {
 public:
  explicit DirectCore(SettingsSize size)
      : folder_("direct"),
        api_(bench_rig(size.monitors)),
        access_(api_),
        local_clock_(std::chrono::minutes{60}, {}, WallClockTime{std::chrono::seconds{1'700'000'000}}),
        controller_(folder_.path() / "profiles.json", bench_settings(size), std::nullopt,
                    ControllerServices{access_, osd_, local_clock_}) {
    api_.keep_call_log(false);
    require(controller_.refresh_monitors().has_value(), "detecting the monitors");
  }
  Controller& controller() { return controller_; }
  TransitionZone& local_clock() { return local_clock_; }

 private:
  ScratchFolder folder_;
  SimMonitorApi api_;
  ApiMonitorAccess access_;
  OsdSignalSlot osd_;
  TransitionZone local_clock_;
  Controller controller_;
};

// What get_control_state does on the pool: the snapshot under the state lock, then its JSON.
void ControlStateEncoding(benchmark::State& state) {
  DirectCore core(size_for(state));
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = encode_control_snapshot_response(core.controller().snapshot().value());
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  set_bytes(state, bytes);
}

// Page to core and back on the fake shell: the bridge's call record, the router, the async runtime and
// the answer, for a command that reads (get_control_state) and one that writes a monitor.
void RouterGetControlState(benchmark::State& state) {
  const SettingsSize size = size_for(state);
  BenchCore core(rig_monitors(size.monitors), bench_settings(size));
  require(core.call("list_monitors").has_value(), "list_monitors");
  for (auto _ : state) benchmark::DoNotOptimize(core.call("get_control_state"));
}

void RouterSetBrightness(benchmark::State& state) {
  const SettingsSize size = size_for(state);
  BenchCore core(rig_monitors(size.monitors), bench_settings(size));
  require(core.call("list_monitors").has_value(), "list_monitors");
  std::uint32_t flip = 0;
  for (auto _ : state) {
    const auto args = nlohmann::json{{"id", monitor_id(0)}, {"percent", flip++ % 2 == 0 ? 30 : 70}}.dump();
    benchmark::DoNotOptimize(core.call("set_brightness", args));
  }
}

// The ticker's cycle with every schedule enabled on every weekday: each one's search spans eight days of
// candidates. The local clock moves 5 s a cycle, as the ticker's does.
void AutomationTick(benchmark::State& state) {
  SettingsSize size = size_for(state);
  DirectCore core(size);
  for (auto _ : state) {
    core.local_clock().advance(std::chrono::seconds(5));
    benchmark::DoNotOptimize(core.controller().automation_tick());
  }
}

void SettingsFileWrite(benchmark::State& state) {
  ScratchFolder folder("settings-write");
  const auto path = folder.path() / "profiles.json";
  const Settings settings = bench_settings(size_for(state));
  for (auto _ : state) require(save_settings(path, settings, std::nullopt).has_value(), "saving the settings");
  set_bytes(state, std::filesystem::file_size(path));
}

void SettingsFileRead(benchmark::State& state) {
  ScratchFolder folder("settings-read");
  const auto path = folder.path() / "profiles.json";
  require(save_settings(path, bench_settings(size_for(state)), std::nullopt).has_value(), "saving the settings");
  for (auto _ : state) {
    const auto read = read_settings_file(path);
    require(std::holds_alternative<SettingsLoaded>(read), "reading the settings");
    benchmark::DoNotOptimize(read);
  }
  set_bytes(state, std::filesystem::file_size(path));
}

void sizes(benchmark::internal::Benchmark* b) {
  b->ArgName("monitors")->RangeMultiplier(2)->Range(1, 16)->Unit(benchmark::kMicrosecond);
}

BENCHMARK(ControlStateEncoding)->Apply(sizes);
BENCHMARK(RouterGetControlState)->Apply(sizes)->UseRealTime();
BENCHMARK(RouterSetBrightness)->Apply(sizes)->UseRealTime();
BENCHMARK(AutomationTick)->Apply(sizes);
BENCHMARK(SettingsFileWrite)->Apply(sizes)->UseRealTime();
BENCHMARK(SettingsFileRead)->Apply(sizes);

}  // namespace
}  // namespace sorivane::bench

BENCHMARK_MAIN();
