#pragma once
// What the benchmarks share: a rig of any number of DDC/CI monitors, the largest settings the limits
// allow for them, and the program's core on the fake shell (router, setup, controller) over that rig.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

#include "base/poison_mutex.hpp"
#include "controller/controller.hpp"
#include "controller/osd_signal.hpp"
#include "platform/fake/transition_zone.hpp"
#include "platform/monitor/sim/sim_monitor_api.hpp"
#include "settings/records.hpp"
#include "shell/fake/fake_shell.hpp"

namespace sorivane::bench {

// Real monitors keep a DDC/CI read waiting about 40 ms and a write about 50 ms.
inline constexpr SimLatency kRealisticLatency{std::chrono::milliseconds{40}, std::chrono::milliseconds{50}};

// `monitors` desktop monitors side by side, one DDC/CI physical monitor each, every one with its own
// stable key.
SimRig bench_rig(std::size_t monitors, SimLatency latency = {});
std::string monitor_id(std::size_t index);
std::string monitor_key(std::size_t index);

struct SettingsSize {
  std::size_t monitors = 1;   // a profile (with automatic restore off) and a colour baseline each
  std::size_t scenes = 0;     // each with a target for every monitor
  std::size_t schedules = 0;  // each on every weekday, spread over the day, naming the scenes in turn
};
Settings bench_settings(SettingsSize size);
void write_settings_file(const std::filesystem::path& path, const Settings& settings);
// The limits: 32 scenes, 64 schedules, and here 16 monitors.
inline constexpr SettingsSize kLargestSettings{16, 32, 64};

// A folder of its own under the temporary folder, removed with the object.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& name);
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The core as the program runs it, minus the web views: "profiles.json" written from `settings` first,
// then the fake shell started with the command router and setup. No ticker or OSD thread runs.
class BenchCore {
 public:
  BenchCore(SimRig rig, const Settings& settings);
  ~BenchCore();
  BenchCore(const BenchCore&) = delete;
  BenchCore& operator=(const BenchCore&) = delete;

  // A call from the settings window, waited for.
  Result<std::string> call(const std::string& command, const std::string& args = "{}");
  SimMonitorApi& monitors() { return *api_; }
  std::shared_ptr<Controller> controller();
  FakeShell& shell() { return *shell_; }
  PoisonMutex& hardware_lock() { return hardware_lock_; }
  TransitionZone& local_clock() { return local_clock_; }

 private:
  ScratchFolder folder_;
  std::unique_ptr<SimMonitorApi> api_;
  std::unique_ptr<ApiMonitorAccess> access_;
  OsdSignalSlot osd_;
  TransitionZone local_clock_;
  PoisonMutex hardware_lock_;
  std::unique_ptr<FakeShell> shell_;
};

// The number written with at least `width` digits.
std::string padded(std::size_t number, std::size_t width);

// Aborts the benchmark run with the text: a benchmark that measured a failure measured nothing.
void require(bool holds, const std::string& what);

}  // namespace sorivane::bench
