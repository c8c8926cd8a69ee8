/*
 * Turns an error code into a Chinese sentence that names the device it happened on. A failing call
 * first notes its code and device in a variable of its own thread; device_error_message, called on
 * that same thread, uses the noted device only if the codes match. EDID reads have their own
 * sentence and their own table of reasons, and a code that no table holds falls back to
 * os_error_message.
 */
#include "platform/monitor/linux/linux_error_texts.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <utility>

#include "base/message.hpp"
#include "platform/monitor/linux/display/randr_reader.hpp"
#include "platform/os_error.hpp"

namespace sorivane {
namespace {

constexpr std::string_view kAnyDevice = "I2C 裝置";
constexpr std::string_view kOtherError = "存取 {} 時發生系統錯誤：{}";

// The size must equal the number of entries: a larger one would pad the table with code 0 and an
// empty text, which a lookup of 0 would then find. Each text has one {} for the device.
constexpr std::array<std::pair<int, std::string_view>, 20> kTexts{{
    {EACCES, "沒有權限存取 {}；請把使用者加入 i2c 群組，或以 udev 規則開放 /dev/i2c-* 裝置"},
    {EPERM, "沒有權限存取 {}；請把使用者加入 i2c 群組，或以 udev 規則開放 /dev/i2c-* 裝置"},
    {ENOENT, "找不到 {}；請先載入 i2c-dev 核心模組（modprobe i2c-dev）"},
    {ENODEV, "{} 已不存在；螢幕或顯示卡可能已移除"},
    {ENXIO, "{} 上的螢幕沒有回應；請在螢幕選單開啟 DDC/CI"},
    {EREMOTEIO, "{} 上的螢幕沒有回應；請在螢幕選單開啟 DDC/CI"},
    {ETIMEDOUT, "{} 的傳輸逾時；螢幕沒有回應 DDC/CI"},
    {EIO, "{} 的傳輸失敗（輸入輸出錯誤）"},
    {EPROTO, "{} 上的螢幕回覆無法辨識；請稍後再試"},
    {EOPNOTSUPP, "{} 上的螢幕不支援這項控制"},
    {EBUSY,
     "{} 的 DDC/CI 位址已由核心驅動程式（如 ddcci 模組）佔用；請卸載該驅動程式（modprobe -r ddcci_backlight ddcci）"
     "後重新偵測"},
    {EWOULDBLOCK, "另一個程式正在使用 {}，請稍後再試"},
    {EMFILE, "開啟的檔案過多，無法開啟 {}"},
    {ENFILE, "開啟的檔案過多，無法開啟 {}"},
    {EINVAL, "{} 不接受這個值"},
    {ECONNREFUSED, "無法連線到 {}"},
    {ECONNRESET, "與 {} 的連線中斷"},
    {kLayoutChanging, "{} 的顯示器連接正在變更，請重新偵測"},
    {kNoRandr13, "{} 不支援 RandR 1.3，無法讀取顯示器配置"},
    {kIdentityShared, "{} 上的螢幕與另一台螢幕回報相同的身分，程式無法分辨要調整哪一台"},
}};

// The EDID of a monitor on a connector's own adapter that did not come back; the read is made again at the next
// detection.
constexpr std::string_view kEdidUnread = "{} 讀不到螢幕的 EDID（{}）；螢幕可能正在喚醒，下次偵測時會再讀取";

constexpr std::array<std::pair<int, std::string_view>, 6> kEdidReadFaults{{
    {EIO, "輸入輸出錯誤"},
    {ETIMEDOUT, "傳輸逾時"},
    {ENXIO, "沒有回應"},
    {EREMOTEIO, "沒有回應"},
    {EINTR, "讀取被中斷"},
    {kBrokenEdid, "資料不完整或有誤"},
}};

struct DeviceFailure {
  int code = 0;
  std::string device;
  bool edid_read = false;
};

thread_local std::optional<DeviceFailure> last_failure;

template <std::size_t N>
std::optional<std::string_view> text_of(const std::array<std::pair<int, std::string_view>, N>& table, int code) {
  const auto found = std::ranges::find(table, code, &std::pair<int, std::string_view>::first);
  if (found == table.end()) return std::nullopt;
  return found->second;
}

std::string edid_read_message(int code, const std::string& device) {
  const auto fault = text_of(kEdidReadFaults, code);
  return format_message(kEdidUnread, device, fault ? std::string(*fault) : os_error_message(code));
}

}  // namespace

void note_device_failure(int code, std::string device) { last_failure = DeviceFailure{code, std::move(device), false}; }

void note_edid_read_failure(int code, std::string device) {
  last_failure = DeviceFailure{code, std::move(device), true};
}

std::string device_error_message(int code) {
  const bool noted = last_failure && last_failure->code == code;
  // With ENXIO noted for DP-1, asking for ENXIO names DP-1, while asking for EIO names kAnyDevice,
  // since the noted device belongs to another failure.
  const std::string device = noted ? last_failure->device : std::string(kAnyDevice);
  // Tested before kTexts because a code such as EIO stands in both tables, and kTexts would tell
  // it as a failed transfer.
  if (noted && last_failure->edid_read) return edid_read_message(code, device);
  if (const auto text = text_of(kTexts, code)) return format_message(*text, device);
  return format_message(kOtherError, device, os_error_message(code));
}

std::string x_server_name() {
  // getenv gives null when DISPLAY is unset; the name then shows an empty value.
  const char* display = std::getenv("DISPLAY");
  return format_message("X 伺服器（DISPLAY={}）", display ? display : "");
}

}  // namespace sorivane
