#pragma once
// Small rigs for the monitor tests, built in C++ so each test shows only what it changes.
#include <gtest/gtest.h>

#include <string>

#include "base/text.hpp"
#include "platform/monitor/sim/sim_monitor_api.hpp"

namespace sorivane::test {

inline const std::string kDevicePath1 =
    "\\\\?\\DISPLAY#DEL40F7#5&1a2b3c&0&UID4353#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7}";
inline const std::string kStableKey1 =
    "\\\\?\\display#del40f7#5&1a2b3c&0&uid4353#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7}";

inline std::u16string u16(std::string_view text) { return utf8_to_utf16(text); }

// One active path whose source has its own source mode, shown on one target.
inline SimDisplayPath display_path(std::string_view gdi_name, std::string_view device_path, std::uint32_t index) {
  SimDisplayPath path;
  path.path.source_adapter = {1, 0};
  path.path.source_id = index;
  path.path.source_mode_index = index;
  path.path.target_adapter = {1, 0};
  path.path.target_id = 0x1100 + index;
  path.path.output_technology = 10;
  path.path.refresh_numerator = 60000;
  path.path.refresh_denominator = 1001;
  path.gdi_name = u16(gdi_name);
  path.friendly_name = u16("U2720Q");
  path.device_path = u16(device_path);
  return path;
}

inline DisplayMode source_mode(std::uint32_t width, std::uint32_t height) {
  return {kDisplayModeInfoTypeSource, width, height};
}

// A monitor that answers DDC/CI: brightness 0-100 at 50, input 15, presets 4000/5000/6500 with 6500 active.
inline SimPhysicalMonitor ddc_monitor(std::string_view description = "Generic PnP Monitor") {
  SimPhysicalMonitor monitor;
  monitor.description = u16(description);
  monitor.brightness = BrightnessReading{0, 50, 100};
  monitor.input_source = 15;
  monitor.capabilities = MonitorCapabilities{kMonitorCapsColorTemperature, 0b111};
  monitor.color_temperature = 3;
  return monitor;
}

// A monitor that answers nothing over DDC/CI.
inline SimPhysicalMonitor silent_monitor(std::string_view description = "Generic PnP Monitor") {
  SimPhysicalMonitor monitor;
  monitor.description = u16(description);
  return monitor;
}

inline SimDesktopMonitor desktop(std::string_view gdi_name, std::int32_t left, std::int32_t top, std::int32_t right,
                                 std::int32_t bottom, std::vector<SimPhysicalMonitor> physical) {
  SimDesktopMonitor monitor;
  monitor.device = u16(gdi_name);
  monitor.left = left;
  monitor.top = top;
  monitor.right = right;
  monitor.bottom = bottom;
  monitor.physical = std::move(physical);
  return monitor;
}

// \\.\DISPLAY1, 3840x2160 at the origin, primary, one DDC/CI monitor with a stable key.
inline SimRig single_monitor_rig() {
  SimRig rig;
  rig.display_config.paths = {display_path("\\\\.\\DISPLAY1", kDevicePath1, 0)};
  rig.display_config.modes = {source_mode(3840, 2160)};
  rig.desktop_monitors = {desktop("\\\\.\\DISPLAY1", 0, 0, 3840, 2160, {ddc_monitor()})};
  rig.desktop_monitors[0].primary = true;
  return rig;
}

// Every test leaves no physical handle open and no handle misused, whatever path it took.
class SimTest : public ::testing::Test {
 protected:
  SimTest() : sim(single_monitor_rig()) {}

  void TearDown() override {
    EXPECT_EQ(sim.open_handle_count(), 0u) << "physical monitor handles left open";
    EXPECT_TRUE(sim.violations().empty()) << ::testing::PrintToString(sim.violations());
  }

  void use(SimRig rig) {
    sim.edit([&](SimRig& r) { r = std::move(rig); });
  }

  SimMonitorApi sim;
};

}  // namespace sorivane::test
