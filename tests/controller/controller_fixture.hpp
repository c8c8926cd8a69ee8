#pragma once
// A controller over the simulated rig, with a fixed local clock, a counting OSD wake-up and a temporary
// settings folder. Every monitor call checks that the controller's state lock is not held.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "controller/controller.hpp"
#include "controller/state_lock.hpp"
#include "controller_state_probe.hpp"
#include "platform/fake/transition_zone.hpp"
#include "platform/monitor/sim/sim_monitor_api.hpp"

namespace sorivane::test {

namespace fs = std::filesystem;

class CountingOsdWake final : public OsdWake {
 public:
  void try_wake() override {
    ++wakes;
    if (throw_next) {
      throw_next = false;
      throw std::runtime_error("a holder of the state lock failed");
    }
  }
  int wakes = 0;
  bool throw_next = false;
};

// 2023-11-14 22:13:20 UTC, on a clock that moves only when told.
inline const WallClockTime kStartTime{std::chrono::seconds{1'700'000'000}};

inline WallClockTime utc(int y, unsigned m, unsigned d, int h, int min, int s = 0) {
  using namespace std::chrono;
  return WallClockTime{sys_days{year{y} / month{m} / day{d}}} + hours{h} + minutes{min} + seconds{s};
}

// Central European rules: UTC+1, and in 2026 UTC+2 from 29 March 01:00 UTC (02:00 local jumps to 03:00)
// to 25 October 01:00 UTC (03:00 local falls back to 02:00).
inline TransitionZone scripted_zone(WallClockTime now) {
  using std::chrono::minutes;
  return TransitionZone(minutes{60}, {{utc(2026, 3, 29, 1, 0), minutes{120}}, {utc(2026, 10, 25, 1, 0), minutes{60}}},
                        now);
}

// The production access over the rig, counting the full detections the controller asks for.
class CountingMonitorAccess final : public MonitorAccess {
 public:
  explicit CountingMonitorAccess(MonitorApi& api) : inner_(api) {}
  Result<DisplayDetailsMap> read_display_details() override { return inner_.read_display_details(); }
  Result<std::vector<MonitorEntry>> enumerate_monitors() override {
    ++detections;
    return inner_.enumerate_monitors();
  }
  Result<std::uint32_t> set_ddc_brightness(std::string_view id, std::uint32_t percent,
                                           const std::optional<BrightnessRange>& range,
                                           std::optional<BrightnessStep> step) override {
    return inner_.set_ddc_brightness(id, percent, range, step);
  }
  Result<MonitorColorState> read_monitor_color(std::string_view id) override { return inner_.read_monitor_color(id); }
  Status write_monitor_color(std::string_view id, std::string_view identity, std::optional<std::uint32_t> expected,
                             std::uint32_t kelvin) override {
    return inner_.write_monitor_color(id, identity, expected, kelvin);
  }
  Result<MonitorPlacement> locate_monitor(std::string_view id) override { return inner_.locate_monitor(id); }
  std::size_t detections = 0;

 private:
  ApiMonitorAccess inner_;
};

// One physical monitor on its own desktop monitor.
struct SimScreen {
  std::string device;                      // "\\\\.\\DISPLAY1"
  std::optional<std::string> device_path;  // the stable key before lower-casing; none: no identity
  std::string description = "Generic Monitor";
  std::optional<BrightnessReading> brightness = BrightnessReading{0, 50, 100};
  std::optional<std::uint32_t> input_source = 15;
};

std::u16string utf16(std::string_view ascii);
SimRig make_rig(const std::vector<SimScreen>& screens);
// The monitor id and stable key the rig gives a screen of make_rig.
std::string screen_id(const SimScreen& screen);
std::string screen_key(const SimScreen& screen);

fs::path fresh_folder(std::string_view name);
void write_file(const fs::path& path, std::string_view bytes);
std::optional<std::string> read_file(const fs::path& path);

class ControllerTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Replaces the rig and builds a controller with the given settings (and no storage error).
  void start(const std::vector<SimScreen>& screens, Settings settings = {},
             std::optional<std::string> storage_error = std::nullopt);
  void start_without_path(const std::vector<SimScreen>& screens);

  ControllerServices services() { return {*access_, wake_, clock_, ids_}; }
  // Poisons the state lock the way a failing holder would.
  void poison_state_lock();
  std::size_t detections() const { return access_->detections; }
  std::size_t brightness_writes() const { return api_->count(MonitorCall::set_monitor_brightness); }
  ControlSnapshot snap();

  fs::path folder_;
  fs::path settings_path_;
  std::unique_ptr<SimMonitorApi> api_;
  std::unique_ptr<CountingMonitorAccess> access_;
  CountingOsdWake wake_;
  TransitionZone clock_ = scripted_zone(kStartTime);
  IdCounter ids_;
  std::shared_ptr<Controller> controller_;
  int lock_violations_ = 0;

 private:
  void make_api(const std::vector<SimScreen>& screens);
};

}  // namespace sorivane::test
