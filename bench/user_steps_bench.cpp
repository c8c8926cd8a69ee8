// What a user waits for, on monitors that answer DDC/CI as slowly as real ones: each step's reads, writes
// and wall time, beside its floor (the transactions the step cannot avoid, and the time they take with the
// waits the monitors' timing asks for). `--monitors=rig` (the default) runs the steps on the simulated rig;
// `--monitors=real` on the real Linux layer in the emulated machine that bench/real_layer_bench.py sets up.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <string_view>
#include <thread>
#include <tuple>

#include "bench_core.hpp"
#include "controller/background_ticker.hpp"
#include "desktop/shortcuts/hotkeys.hpp"
#include "platform/keys/virtual_keys.hpp"
#include "real_monitors.hpp"
#include "settings/accelerator.hpp"

namespace sorivane::bench {
namespace {

using Json = nlohmann::json;
using MonitorsOpener = std::unique_ptr<BenchMonitors> (*)(std::size_t count);

std::unique_ptr<BenchMonitors> slow_rig(std::size_t count) { return rig_monitors(count, kRealisticLatency); }

const std::map<std::string, MonitorsOpener, std::less<>> kLayers{{"rig", slow_rig}, {"real", real_monitors}};
std::string chosen_layer = "rig";
MonitorsOpener open_monitors = slow_rig;

// The DDC/CI reads and writes a step cannot avoid, and the pauses the design itself puts between them.
struct Floor {
  double reads = 0;
  double writes = 0;
  double pause_ms = 0;
};

// What the iterations of a step sent, added up.
struct Measured {
  double reads = 0;
  double writes = 0;
  double edid_transfers = 0;
  double floor_ms = 0;

  void add(const WireTraffic& traffic, const DdcTiming& timing) {
    for (const DdcCommand& command : traffic.commands) (is_read(command.kind) ? reads : writes) += 1;
    edid_transfers += static_cast<double>(traffic.edid_transfers);
    floor_ms += bench::floor_ms(traffic.commands, timing);
  }
};

// The step's counters, averaged over its iterations.
void report(benchmark::State& state, const Measured& measured, Floor floor) {
  const auto per_run = [&](double total) { return benchmark::Counter(total, benchmark::Counter::kAvgIterations); };
  state.counters["reads"] = per_run(measured.reads);
  state.counters["writes"] = per_run(measured.writes);
  state.counters["edid_transfers"] = per_run(measured.edid_transfers);
  state.counters["floor_reads"] = floor.reads;
  state.counters["floor_writes"] = floor.writes;
  state.counters["floor_ms"] = per_run(measured.floor_ms + floor.pause_ms * static_cast<double>(state.iterations()));
}

// What the detection before the step's first run took: the wire summary shows that every EDID read came there.
void report_first_detection(benchmark::State& state, const FirstDetection& first) {
  state.counters["first_detection_ms"] = first.wall_ms;
  state.counters["first_detection_edid_transfers"] = static_cast<double>(first.traffic.edid_transfers);
  state.counters["panels"] = static_cast<double>(first.panels);
  state.counters["unanswering"] = static_cast<double>(first.unanswering.size());
  state.counters["unreached"] = static_cast<double>(first.unreached.size());
}

// Runs `step` once per iteration, counting only its own transactions; `between` (untimed) sets up the next,
// after which the buses have their rest, as after a user's pause.
template <class Step, class Between>
void measure(benchmark::State& state, BenchCore& core, Floor floor, Step step, Between between) {
  BenchMonitors& monitors = core.monitors();
  const auto rest = std::chrono::duration<double, std::milli>(monitors.timing().rest_after_reply_ms);
  Measured total;
  for (auto _ : state) {
    state.PauseTiming();
    between();
    std::this_thread::sleep_for(rest);
    monitors.start_count();
    state.ResumeTiming();
    step();
    state.PauseTiming();
    total.add(monitors.traffic(), monitors.timing());
    state.ResumeTiming();
  }
  report(state, total, floor);
  report_first_detection(state, monitors.first_detection());
}

// The core over `count` monitors of the chosen layer, with the settings `settings_for` makes for them.
template <class SettingsFor>
std::unique_ptr<BenchCore> open_core(std::size_t count, SettingsFor settings_for) {
  auto monitors = open_monitors(count);
  const auto& list = monitors->list();
  const Settings settings = settings_for([&](std::size_t i) { return list.at(i).key; });
  return std::make_unique<BenchCore>(std::move(monitors), settings);
}

std::unique_ptr<BenchCore> open_core(std::size_t count) {
  return open_core(count, [count](const KeyOf& key_of) { return bench_settings({count, 0, 0}, key_of); });
}

const std::string& id_of(BenchCore& core, std::size_t monitor) { return core.monitors().list().at(monitor).id; }

void fill_cache(BenchCore& core) { require(core.call("list_monitors").has_value(), "list_monitors"); }

std::string brightness_args(BenchCore& core, std::size_t monitor, std::uint32_t percent) {
  return Json{{"id", id_of(core, monitor)}, {"percent", percent}}.dump();
}

// Alternates between two levels so that every write changes something.
std::uint32_t next_level(std::uint32_t& flip) { return (flip++ % 2 == 0) ? 30 : 70; }

// The slider of `monitor` released: that monitor is written, or every member of its sync group.
void release_slider(benchmark::State& state, BenchCore& core, double writes, std::size_t monitor = 0) {
  fill_cache(core);
  std::uint32_t flip = 0;
  measure(
      state, core, {0, writes},
      [&] {
        require(core.call("set_brightness", brightness_args(core, monitor, next_level(flip))).has_value(),
                "set_brightness");
      },
      [] {});
}

void SliderReleaseOneMonitor(benchmark::State& state) { release_slider(state, *open_core(3), 1); }

void SyncGroupMoveThreeMonitors(benchmark::State& state) {
  const auto core = open_core(3, [](const KeyOf& key_of) {
    Settings settings = bench_settings({3, 0, 0}, key_of);
    settings.sync = SyncSettings{true, SyncMode::absolute, {key_of(0), key_of(1), key_of(2)}};
    return settings;
  });
  release_slider(state, *core, 3);
}

// A scene starts from a fresh detection (two reads a monitor), then writes every target without the range
// it just read, so each write reads the range first and the level after it: four reads and a write a
// monitor in all.
void SceneOnFourMonitors(benchmark::State& state) {
  Settings settings;
  const auto core = open_core(4, [&](const KeyOf& key_of) {
    settings = bench_settings({4, 2, 0}, key_of);
    for (std::size_t s = 0; s < 2; ++s)
      for (auto& [key, target] : settings.scenes[s].targets) target.percent = s == 0 ? 30 : 70;
    return settings;
  });
  fill_cache(*core);
  std::uint32_t flip = 0;
  measure(
      state, *core, {16, 4},
      [&] {
        const Json command{{"kind", "apply_scene"}, {"id", settings.scenes[flip++ % 2].id}};
        require(core->call("automation_command", Json{{"command", command}}.dump()).has_value(), "apply_scene");
      },
      [] {});
}

void RestoreAllDefaults(benchmark::State& state) {
  const auto core = open_core(3);
  fill_cache(*core);
  const Json ids{{"ids", {id_of(*core, 0), id_of(*core, 1), id_of(*core, 2)}}};
  measure(
      state, *core, {0, 3},
      [&] { require(core->call("restore_defaults", ids.dump()).has_value(), "restore_defaults"); },
      [&] {
        for (std::size_t i = 0; i < 3; ++i) (void)core->call("set_brightness_single", brightness_args(*core, i, 20));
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
// batches fit in the second, each writing every monitor once. The design's pauses are the wait for the first
// repeat after the first batch and the two waits before the later ones.
void HeldIncreaseOneSecond(benchmark::State& state) {
  const auto core = open_core(3);
  fill_cache(*core);
  Keyboard keys;
  Hotkeys hotkeys(HotkeyDevices{steady_clock_instance(), keys});
  hotkeys.start_threads(core->shell(), core->controller(), core->hardware_lock());
  const Shortcut increase = parse_accelerator("Ctrl+Alt+ArrowUp").value();
  const auto milliseconds = [](Clock::Duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
  };
  const double batch_ms = 3 * core->monitors().timing().set_vcp_ms;
  const double pause_ms = (milliseconds(kFirstRepeatDelay) - batch_ms) + 2 * milliseconds(kRepeatRearmDelay);
  measure(
      state, *core, {0, 12, pause_ms},
      [&] {
        keys.held = true;
        hotkeys.on_hotkey_pressed(increase, true);
        std::this_thread::sleep_for(std::chrono::seconds(1));
        keys.held = false;
        hotkeys.on_hotkey_released(increase);
        // The batch under way ends before the hardware-control lock is free again.
        while (hotkeys.pending() > 0) std::this_thread::yield();
        (void)core->hardware_lock().lock();
      },
      [&] {
        for (std::size_t i = 0; i < 3; ++i) (void)core->call("set_brightness_single", brightness_args(*core, i, 10));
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
  const auto core = open_core(3);
  if (cached) fill_cache(*core);
  IdleShortcuts shortcuts;
  measure(
      state, *core, {cached ? 6.0 : 0.0, 0},
      [&] { ticker_cycle(*core->controller(), shortcuts, core->hardware_lock()); }, [] {});
}

// The settings window's detection: a brightness and an input-source read a monitor.
void fresh_detection(benchmark::State& state, std::size_t monitors) {
  const auto core = open_core(monitors);
  measure(
      state, *core, {2.0 * static_cast<double>(monitors), 0}, [&] { fill_cache(*core); }, [] {});
}

void FreshDetectionThreeMonitors(benchmark::State& state) { fresh_detection(state, 3); }

// The steps beside monitors that do not answer, which run only in the machines that have them. A monitor that
// answered nothing at its last detection is asked once at each detection, for its brightness alone, at the
// longest wait of the pace: 160 ms where the floor counts a read's 40.
constexpr double kUnansweredAskExtraMs = 160 - 40;

// The slider on the first of two monitors right after a set refused on a third one that does not answer: the
// refusal empties the cached list, so the step detects again first (two reads a monitor that answers, one for the
// one that does not) and then writes.
void SliderAfterRefusedSetOnDeadMonitor(benchmark::State& state) {
  const auto core = open_core(2);
  const auto& unanswering = core->monitors().first_detection().unanswering;
  require(unanswering.size() == 1, "the step needs one monitor that does not answer");
  fill_cache(*core);
  const std::string refused = Json{{"id", unanswering.front().id}, {"percent", 40}}.dump();
  std::uint32_t flip = 0;
  measure(
      state, *core, {5, 1, kUnansweredAskExtraMs},
      [&] {
        require(core->call("set_brightness", brightness_args(*core, 0, next_level(flip))).has_value(),
                "set_brightness");
      },
      [&] { require(!core->call("set_brightness", refused).has_value(), "a set on a monitor that does not answer"); });
}

// A detection after the first, of monitors that never answer their input source: each is asked its brightness
// alone.
void DetectionWithoutInputThreeMonitors(benchmark::State& state) {
  const auto core = open_core(3);
  measure(
      state, *core, {3, 0}, [&] { fill_cache(*core); }, [] {});
}

// The slider on the last of the monitors that can be controlled, of two in all: beside the other, whose adapter
// another program may be holding before the layer has chosen it (the machine sets that up), so that monitor is
// listed with why its adapters could not be read. The set touches no adapter but its own monitor's.
void SliderBesideHeldAdapter(benchmark::State& state) {
  const auto controllable = static_cast<std::size_t>(state.range(0));
  const auto core = open_core(controllable);
  require(controllable + core->monitors().first_detection().unreached.size() == 2,
          "the step needs two monitors, any that cannot be controlled listed with why their adapters went unread");
  release_slider(state, *core, 1, controllable - 1);
}

// A laptop's two monitors beside its panel, which is listed and never read.
void FreshDetectionTwoMonitors(benchmark::State& state) { fresh_detection(state, 2); }

constexpr auto kUnit = benchmark::kMillisecond;
BENCHMARK(SliderReleaseOneMonitor)->Unit(kUnit)->UseRealTime()->Iterations(10);
BENCHMARK(SyncGroupMoveThreeMonitors)->Unit(kUnit)->UseRealTime()->Iterations(10);
BENCHMARK(SceneOnFourMonitors)->Unit(kUnit)->UseRealTime()->Iterations(6);
BENCHMARK(HeldIncreaseOneSecond)->Unit(kUnit)->UseRealTime()->Iterations(3);
BENCHMARK(RestoreAllDefaults)->Unit(kUnit)->UseRealTime()->Iterations(6);
BENCHMARK(IdleTickerCycle)->ArgName("cache_filled")->Arg(1)->Arg(0)->Unit(kUnit)->UseRealTime()->Iterations(6);
BENCHMARK(FreshDetectionThreeMonitors)->Unit(kUnit)->UseRealTime()->Iterations(6);
BENCHMARK(FreshDetectionTwoMonitors)->Unit(kUnit)->UseRealTime()->Iterations(6);
BENCHMARK(SliderAfterRefusedSetOnDeadMonitor)->Unit(kUnit)->UseRealTime()->Iterations(10);
BENCHMARK(DetectionWithoutInputThreeMonitors)->Unit(kUnit)->UseRealTime()->Iterations(6);
BENCHMARK(SliderBesideHeldAdapter)->ArgName("controllable")->Arg(1)->Arg(2)->Unit(kUnit)->UseRealTime()->Iterations(10);

constexpr std::string_view kLayerFlag = "--monitors=";

// Takes `--monitors=rig|real` out of the arguments; false for a layer of another name.
bool choose_layer(int& argc, char** argv) {
  int kept = 1;
  bool known = true;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (!argument.starts_with(kLayerFlag)) {
      argv[kept++] = argv[i];
      continue;
    }
    const auto layer = kLayers.find(argument.substr(kLayerFlag.size()));
    known = known && layer != kLayers.end();
    if (layer != kLayers.end()) std::tie(chosen_layer, open_monitors) = *layer;
  }
  argc = kept;
  benchmark::AddCustomContext("monitors", chosen_layer);
  return known;
}

}  // namespace
}  // namespace sorivane::bench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!sorivane::bench::choose_layer(argc, argv)) {
    std::fprintf(stderr, "user_steps_bench: --monitors= takes rig or real\n");
    return 2;
  }
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
