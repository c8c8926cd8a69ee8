/*
 * Checks the text device_error_message gives for an error code once a failing call has noted its
 * device, so every case notes first and asks second. The note outlives the call that left it and a
 * later note replaces it, which lets one test step through its cases without a reset.
 */
#include "platform/monitor/linux/linux_error_texts.hpp"

#include <gtest/gtest.h>

#include "platform/monitor/linux/display/randr_reader.hpp"

namespace sorivane {
namespace {

TEST(LinuxErrorTexts, SayTheCauseAndNameTheDeviceTheFailingCallNoted) {
  const struct {
    int code;
    std::string_view device;
    std::string_view text;
  } cases[] = {
      {EWOULDBLOCK, "/dev/i2c-6", "另一個程式正在使用 /dev/i2c-6，請稍後再試"},
      {kIdentityShared, "HDMI-A-0", "HDMI-A-0 上的螢幕與另一台螢幕回報相同的身分，程式無法分辨要調整哪一台"},
      {kLayoutChanging, "X 伺服器（DISPLAY=:1）", "X 伺服器（DISPLAY=:1） 的顯示器連接正在變更，請重新偵測"},
      {kNoRandr13, "X 伺服器（DISPLAY=:1）", "X 伺服器（DISPLAY=:1） 不支援 RandR 1.3，無法讀取顯示器配置"},
      {EOPNOTSUPP, "eDP-1", "eDP-1 上的螢幕不支援這項控制"},
  };
  for (const auto& [code, device, text] : cases) {
    note_device_failure(code, std::string(device));
    EXPECT_EQ(device_error_message(code), text);
  }
  // A code the failing call did not note names no device of its own.
  note_device_failure(EACCES, "/dev/i2c-3");
  EXPECT_EQ(device_error_message(ENXIO), "I2C 裝置 上的螢幕沒有回應；請在螢幕選單開啟 DDC/CI");
}

TEST(LinuxErrorTexts, AnEdidThatDidNotComeBackIsToldAsThatAndNeverAsDdcCiSwitchedOff) {
  // EPIPE has no wording of its own here, so the system's text for the code stands in the
  // brackets.
  const struct {
    int code;
    std::string_view text;
  } cases[] = {
      {ETIMEDOUT, "/dev/i2c-9 讀不到螢幕的 EDID（傳輸逾時）；螢幕可能正在喚醒，下次偵測時會再讀取"},
      {EREMOTEIO, "/dev/i2c-9 讀不到螢幕的 EDID（沒有回應）；螢幕可能正在喚醒，下次偵測時會再讀取"},
      {kBrokenEdid, "/dev/i2c-9 讀不到螢幕的 EDID（資料不完整或有誤）；螢幕可能正在喚醒，下次偵測時會再讀取"},
      {EPIPE, "/dev/i2c-9 讀不到螢幕的 EDID（Broken pipe）；螢幕可能正在喚醒，下次偵測時會再讀取"},
  };
  for (const auto& [code, text] : cases) {
    note_edid_read_failure(code, "/dev/i2c-9");
    EXPECT_EQ(device_error_message(code), text);
  }
  // A failure noted after it is told in its own words.
  note_device_failure(ETIMEDOUT, "/dev/i2c-9");
  // The loop above got the EDID text for this same code; the plain note brings back the DDC/CI
  // wording.
  EXPECT_EQ(device_error_message(ETIMEDOUT), "/dev/i2c-9 的傳輸逾時；螢幕沒有回應 DDC/CI");
}

}  // namespace
}  // namespace sorivane
