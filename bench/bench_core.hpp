#pragma once
// What the benchmarks share: the largest settings the limits allow for any number of monitors, and the
// program's core on the fake shell (router, setup, controller) over the monitors of either layer.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "base/poison_mutex.hpp"
#include "bench_monitors.hpp"
#include "bench_rig.hpp"
#include "controller/controller.hpp"
#include "controller/osd_signal.hpp"
#include "platform/fake/transition_zone.hpp"
#include "settings/records.hpp"
#include "shell/fake/fake_shell.hpp"

namespace sorivane::bench {

struct SettingsSize {
  std::size_t monitors = 1;   // a profile (with automatic restore off) and a colour baseline each
  std::size_t scenes = 0;     // each with a target for every monitor
  std::size_t schedules = 0;  // each on every weekday, spread over the day, naming the scenes in turn
};
// The stable key of the monitor at an index.
using KeyOf = std::function<std::string(std::size_t)>;
Settings bench_settings(SettingsSize size, const KeyOf& key_of = monitor_key);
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

// The core as the program runs it over the monitors, minus the web views: "profiles.json" written from
// `settings` first, then the fake shell started with the command router and setup. No ticker or OSD thread
// runs.
class BenchCore {
 public:
  BenchCore(std::unique_ptr<BenchMonitors> monitors, const Settings& settings);
  ~BenchCore();
  BenchCore(const BenchCore&) = delete;
  BenchCore& operator=(const BenchCore&) = delete;

  // A call from the settings window, waited for.
  Result<std::string> call(const std::string& command, const std::string& args = "{}");
  BenchMonitors& monitors() { return *monitors_; }
  std::shared_ptr<Controller> controller();
  FakeShell& shell() { return *shell_; }
  PoisonMutex& hardware_lock() { return hardware_lock_; }
  TransitionZone& local_clock() { return local_clock_; }

 private:
  ScratchFolder folder_;
  std::unique_ptr<BenchMonitors> monitors_;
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

// The result's value, or the abort with what failed and why.
template <class T>
T required(Result<T> result, const std::string& what) {
  require(result.has_value(), what + ": " + (result ? std::string() : result.error()));
  return std::move(*result);
}

}  // namespace sorivane::bench
