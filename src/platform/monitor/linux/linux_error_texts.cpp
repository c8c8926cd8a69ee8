#include "platform/monitor/linux/linux_error_texts.hpp"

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

struct DeviceFailure {
  int code = 0;
  std::string device;
};

thread_local std::optional<DeviceFailure> last_failure;

}  // namespace

void note_device_failure(int code, std::string device) { last_failure = DeviceFailure{code, std::move(device)}; }

std::string device_error_message(int code) {
  const std::string device =
      (last_failure && last_failure->code == code) ? last_failure->device : std::string(kAnyDevice);
  for (const auto& [known, text] : kTexts) {
    if (known == code) return format_message(text, device);
  }
  return format_message(kOtherError, device, os_error_message(code));
}

std::string x_server_name() {
  const char* display = std::getenv("DISPLAY");
  return format_message("X 伺服器（DISPLAY={}）", display ? display : "");
}

}  // namespace sorivane
