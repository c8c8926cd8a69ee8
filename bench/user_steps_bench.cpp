// What a user waits for, on monitors that answer DDC/CI as slowly as real ones: each step's reads, writes
// and wall time, beside its floor (the transactions the step cannot avoid, times their latency).
#include <benchmark/benchmark.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <thread>

#include "bench_core.hpp"
#include "controller/background_ticker.hpp"
#include "desktop/shortcuts/hotkeys.hpp"
#include "platform/keys/virtual_keys.hpp"
#include "settings/accelerator.hpp"

namespace sorivane::bench {
namespace {

using Json = nlohmann::json;

// DDC/CI reads and writes: those a step made, or its floor.
struct Traffic {
  double reads = 0;
  double writes = 0;
};
using Floor = Traffic;

Traffic traffic_of(const SimMonitorApi& monitors) {
  Traffic traffic;
  for (const auto& call : monitors.calls()) {
    if (!is_ddc_call(call.op)) continue;
    (is_ddc_write(call.op) ? traffic.writes : traffic.reads) += 1;
  }
  return traffic;
}

// The step's counters, averaged over its iterations; `measured` holds the totals.
void report(benchmark::State& state, Traffic measured, Floor floor) {
  const auto per_run = [&](double total) { return benchmark::Counter(total, benchmark::Counter::kAvgIterations); };
  state.counters["reads"] = per_run(measured.reads);
  state.counters["writes"] = per_run(measured.writes);
  state.counters["floor_reads"] = floor.reads;
  state.counters["floor_writes"] = floor.writes;
  state.counters["floor_ms"] = floor.reads * static_cast<double>(kRealisticLatency.read.count()) +
                               floor.writes * static_cast<double>(kRealisticLatency.write.count());
}

// Runs `step` once per iteration, counting only its own transactions; `between` (untimed) sets up the next.
template <class Step, class Between>
void measure(benchmark::State& state, BenchCore& core, Floor floor, Step step, Between between) {
  Traffic total;
  for (auto _ : state) {
    state.PauseTiming();
    between();
    core.monitors().clear_calls();
    state.ResumeTiming();
    step();
    state.PauseTiming();
    const Traffic traffic = traffic_of(core.monitors());
    total.reads += traffic.reads;
    total.writes += traffic.writes;
    state.ResumeTiming();
  }
  report(state, total, floor);
}

void fill_cache(BenchCore& core) { require(core.call("list_monitors").has_value(), "list_monitors"); }

std::string brightness_args(std::size_t monitor, std::uint32_t percent) {
  return Json{{"id", monitor_id(monitor)}, {"percent", percent}}.dump();
}

// Alternates between two levels so that every write changes something.
std::uint32_t next_level(std::uint32_t& flip) { return (flip++ % 2 == 0) ? 30 : 70; }

// The slider of the first monitor released: that monitor is written, or every member of its sync group.
void release_slider(benchmark::State& state, const Settings& settings, double writes) {
  BenchCore core(bench_rig(3, kRealisticLatency), settings);
  fill_cache(core);
  std::uint32_t flip = 0;
  measure(
      state, core, {0, writes},
      [&] { require(core.call("set_brightness", brightness_args(0, next_level(flip))).has_value(), "set_brightness"); },
      [] {});
}

void SliderReleaseOneMonitor(benchmark::State& state) { release_slider(state, bench_settings({3, 0, 0}), 1); }

void SyncGroupMoveThreeMonitors(benchmark::State& state) {
  Settings settings = bench_settings({3, 0, 0});
  settings.sync = SyncSettings{true, SyncMode::absolute, {monitor_key(0), monitor_key(1), monitor_key(2)}};
  release_slider(state, settings, 3);
}

// A scene starts from a fresh detection (two reads a monitor), then writes every target without the range
// it just read, so each write reads the range first and the level after it: four reads and a write a
// monitor in all.
void SceneOnFourMonitors(benchmark::State& state) {
  Settings settings = bench_settings({4, 2, 0});
  for (std::size_t s = 0; s < 2; ++s)
    for (auto& [key, target] : settings.scenes[s].targets) target.percent = s == 0 ? 30 : 70;
  BenchCore core(bench_rig(4, kRealisticLatency), settings);
  fill_cache(core);
  std::uint32_t flip = 0;
  measure(
      state, core, {16, 4},
      [&] {
        const Json command{{"kind", "apply_scene"}, {"id", settings.scenes[flip++ % 2].id}};
        require(core.call("automation_command", Json{{"command", command}}.dump()).has_value(), "apply_scene");
      },
      [] {});
}

void RestoreAllDefaults(benchmark::State& state) {
  BenchCore core(bench_rig(3, kRealisticLatency), bench_settings({3, 0, 0}));
  fill_cache(core);
  const Json ids{{"ids", {monitor_id(0), monitor_id(1), monitor_id(2)}}};
  measure(
      state, core, {0, 3}, [&] { require(core.call("restore_defaults", ids.dump()).has_value(), "restore_defaults"); },
      [&] {
        for (std::size_t i = 0; i < 3; ++i) (void)core.call("set_brightness_single", brightness_args(i, 20));
      });
}

// A keyboard on which Ctrl, Alt and the Up arrow (virtual keys 0x11, 0x12, 0x26) are down while the
// benchmark holds them.
class Keyboard final : public VirtualKeyState {
 public:
  bool is_down(KeyCode code) override { return held.load() && (code == 0x11 || code == 0x12 || code == 0x26); }
  std::atomic<bool> held{false};
};

// Pressed at 0 ms, repeated at 350 ms and then 120 ms after each batch has written all three monitors: four
// batches fit in the second, each writing every monitor once.
void HeldIncreaseOneSecond(benchmark::State& state) {
  BenchCore core(bench_rig(3, kRealisticLatency), bench_settings({3, 0, 0}));
  fill_cache(core);
  Keyboard keys;
  Hotkeys hotkeys(HotkeyDevices{steady_clock_instance(), keys});
  hotkeys.start_threads(core.shell(), core.controller(), core.hardware_lock());
  const Shortcut increase = parse_accelerator("Ctrl+Alt+ArrowUp").value();
  measure(
      state, core, {0, 12},
      [&] {
        keys.held = true;
        hotkeys.on_hotkey_pressed(increase, true);
        std::this_thread::sleep_for(std::chrono::seconds(1));
        keys.held = false;
        hotkeys.on_hotkey_released(increase);
        // The batch under way ends before the hardware-control lock is free again.
        while (hotkeys.pending() > 0) std::this_thread::yield();
        (void)core.hardware_lock().lock();
      },
      [&] {
        for (std::size_t i = 0; i < 3; ++i) (void)core.call("set_brightness_single", brightness_args(i, 10));
      });
  hotkeys.stop();
}

class IdleShortcuts final : public ShortcutMachinery {
 public:
  bool is_busy() override { return false; }
  std::optional<CaptureNumber> end_expired_capture() override { return std::nullopt; }
  Reregistration register_after_capture(CaptureNumber, bool, const Bindings&) override { return {}; }
};

// With a cached list the cycle detects again (two reads a monitor) to find levels changed by hand; without
// one, and without automatic restore, it touches no monitor.
void IdleTickerCycle(benchmark::State& state) {
  const bool cached = state.range(0) != 0;
  BenchCore core(bench_rig(3, kRealisticLatency), bench_settings({3, 0, 0}));
  if (cached) fill_cache(core);
  IdleShortcuts shortcuts;
  measure(
      state, core, {cached ? 6.0 : 0.0, 0}, [&] { ticker_cycle(*core.controller(), shortcuts, core.hardware_lock()); },
      [] {});
}

constexpr auto kUnit = benchmark::kMillisecond;
BENCHMARK(SliderReleaseOneMonitor)->Unit(kUnit)->UseRealTime()->Iterations(10);
BENCHMARK(SyncGroupMoveThreeMonitors)->Unit(kUnit)->UseRealTime()->Iterations(10);
BENCHMARK(SceneOnFourMonitors)->Unit(kUnit)->UseRealTime()->Iterations(6);
BENCHMARK(HeldIncreaseOneSecond)->Unit(kUnit)->UseRealTime()->Iterations(3);
BENCHMARK(RestoreAllDefaults)->Unit(kUnit)->UseRealTime()->Iterations(6);
BENCHMARK(IdleTickerCycle)->ArgName("cache_filled")->Arg(1)->Arg(0)->Unit(kUnit)->UseRealTime()->Iterations(6);

}  // namespace
}  // namespace sorivane::bench

BENCHMARK_MAIN();
