// A monitor the Linux layer lists without its physical monitor says why on its card, and every call made on it is
// refused with the same text, never as a monitor that is gone.
#include <gtest/gtest.h>

#include "../rig_fixtures.hpp"
#include "monitors/monitor_color.hpp"
#include "monitors/monitor_texts.hpp"
#include "monitors/monitors.hpp"
#include "platform/monitor/linux/linux_error_texts.hpp"

namespace sorivane {
namespace {

// The simulated rig as the Linux layer answers it: a monitor without physical monitors is kept, and each failure
// is told in the Linux layer's words, naming the device the failing call noted.
class LinuxAnswers final : public MonitorApi {
 public:
  LinuxAnswers(SimMonitorApi& sim, std::string device) : sim_(sim), device_(std::move(device)) {}

  DisplayBufferSizes get_display_config_buffer_sizes() override { return sim_.get_display_config_buffer_sizes(); }
  DisplayConfigQuery query_display_config(std::span<DisplayPath> paths, std::span<DisplayMode> modes) override {
    return sim_.query_display_config(paths, modes);
  }
  std::int32_t get_source_name(DisplayAdapterId adapter, std::uint32_t id, GdiDeviceNameUnits& name) override {
    return sim_.get_source_name(adapter, id, name);
  }
  std::int32_t get_target_name(DisplayAdapterId adapter, std::uint32_t id, TargetDeviceName& name) override {
    return sim_.get_target_name(adapter, id, name);
  }
  OsCallResult<std::vector<MonitorHandle>> enum_display_monitors() override { return sim_.enum_display_monitors(); }
  std::optional<MonitorInfo> get_monitor_info(MonitorHandle monitor) override { return sim_.get_monitor_info(monitor); }
  OsCallResult<std::uint32_t> get_number_of_physical_monitors(MonitorHandle monitor) override {
    return noted(sim_.get_number_of_physical_monitors(monitor));
  }
  OsCallResult<std::vector<PhysicalMonitorRecord>> get_physical_monitors(MonitorHandle monitor,
                                                                         std::uint32_t count) override {
    return noted(sim_.get_physical_monitors(monitor, count));
  }
  void destroy_physical_monitors(std::span<const PhysicalMonitorRecord> monitors) noexcept override {
    sim_.destroy_physical_monitors(monitors);
  }
  std::optional<BrightnessReading> get_monitor_brightness(PhysicalMonitorHandle monitor) override {
    return sim_.get_monitor_brightness(monitor);
  }
  OsCallResult<void> set_monitor_brightness(PhysicalMonitorHandle monitor, std::uint32_t raw) override {
    return sim_.set_monitor_brightness(monitor, raw);
  }
  std::optional<VcpReading> get_vcp_feature(PhysicalMonitorHandle monitor, std::uint8_t code) override {
    return sim_.get_vcp_feature(monitor, code);
  }
  std::optional<MonitorCapabilities> get_monitor_capabilities(PhysicalMonitorHandle monitor) override {
    return sim_.get_monitor_capabilities(monitor);
  }
  std::optional<std::uint32_t> get_monitor_color_temperature(PhysicalMonitorHandle monitor) override {
    return sim_.get_monitor_color_temperature(monitor);
  }
  bool set_monitor_color_temperature(PhysicalMonitorHandle monitor, std::uint32_t code) override {
    return sim_.set_monitor_color_temperature(monitor, code);
  }
  bool keeps_unopened_monitors() const override { return true; }
  std::string system_error_message(std::int32_t code) override { return device_error_message(code); }
  void wait_ms(std::uint32_t milliseconds) override { sim_.wait_ms(milliseconds); }

 private:
  template <class T>
  OsCallResult<T> noted(OsCallResult<T> result) {
    if (!result) note_device_failure(result.error().code, device_);
    return result;
  }
  SimMonitorApi& sim_;
  std::string device_;
};

class UnopenedMonitorCauses : public test::SimTest {};

TEST_F(UnopenedMonitorCauses, TheCardAndEveryRefusalSayTheCause) {
  const struct {
    bool at_count;  // the cause is found where the physical monitors are counted, else where they are opened
    int code;
    std::string device;
    std::string text;
  } cases[] = {
      {false, EWOULDBLOCK, "/dev/i2c-6", "無法開啟實體螢幕：另一個程式正在使用 /dev/i2c-6，請稍後再試 (os error 11)"},
      {false, EBUSY, "/dev/i2c-6",
       "無法開啟實體螢幕：/dev/i2c-6 的 DDC/CI 位址已由核心驅動程式（如 ddcci 模組）佔用；請卸載該驅動程式"
       "（modprobe -r ddcci_backlight ddcci）後重新偵測 (os error 16)"},
      {false, EACCES, "/dev/i2c-6",
       "無法開啟實體螢幕：沒有權限存取 /dev/i2c-6；請把使用者加入 i2c 群組，或以 udev 規則開放 /dev/i2c-* 裝置"
       " (os error 13)"},
      {false, ENOENT, "/dev/i2c-6",
       "無法開啟實體螢幕：找不到 /dev/i2c-6；請先載入 i2c-dev 核心模組（modprobe i2c-dev） (os error 2)"},
      {true, EWOULDBLOCK, "/dev/i2c-3", "無法讀取實體螢幕：另一個程式正在使用 /dev/i2c-3，請稍後再試 (os error 11)"},
      {true, kIdentityShared, "HDMI-A-1",
       "無法讀取實體螢幕：HDMI-A-1 上的螢幕與另一台螢幕回報相同的身分，程式無法分辨要調整哪一台 (os error 76)"},
  };
  const std::string id = "\\\\.\\DISPLAY1";
  for (const auto& [at_count, code, device, text] : cases) {
    SCOPED_TRACE(text);
    sim.edit([&](SimRig& rig) {
      rig = test::single_monitor_rig();
      (at_count ? rig.desktop_monitors[0].count_error : rig.desktop_monitors[0].open_error) = code;
    });
    LinuxAnswers api(sim, device);
    const auto list = enumerate_monitors(api);
    ASSERT_TRUE(list && list->size() == 1u);
    EXPECT_EQ((list->at(0).id), id);
    EXPECT_EQ(list->at(0).error, text);
    // A slider, a restore and a scene write with or without the range; the colour rows and warm mode pair first.
    EXPECT_EQ(set_ddc_brightness(api, id, 40, std::nullopt), Result<std::uint32_t>(fail(text)));
    EXPECT_EQ(set_ddc_brightness(api, id, 40, BrightnessRange{0, 100}), Result<std::uint32_t>(fail(text)));
    EXPECT_EQ(read_monitor_color(api, id).error(), text);
    EXPECT_EQ(write_monitor_color(api, id, test::kStableKey1, std::nullopt, 5000), Status(fail(text)));
  }
}

TEST_F(UnopenedMonitorCauses, OnceItsPhysicalMonitorOpensTheBareIdIsOutOfDate) {
  LinuxAnswers api(sim, "/dev/i2c-6");
  EXPECT_EQ(set_ddc_brightness(api, "\\\\.\\DISPLAY1", 40, std::nullopt),
            Result<std::uint32_t>(fail(std::string(monitor_texts::kBrightnessTargetGone))));
  EXPECT_EQ(read_monitor_color(api, "\\\\.\\DISPLAY1").error(), monitor_texts::kColorTargetGone);
  // A listed physical monitor is written as before.
  EXPECT_EQ(set_ddc_brightness(api, "\\\\.\\DISPLAY1:0", 40, std::nullopt), Result<std::uint32_t>(40u));
}

}  // namespace
}  // namespace sorivane
