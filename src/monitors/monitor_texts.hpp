/*
 * Holds the messages and notes that monitor code puts into failures and details. A text with {}
 * has one place for a value, as kBrightnessWriteFailed does, which write_brightness fills through
 * format_message; changing the number of places means changing the call too.
 */
#pragma once
// The user-facing texts of monitor access, byte for byte.
#include <string_view>

namespace sorivane::monitor_texts {

// Display details.
inline constexpr std::string_view kDisplayConfigFailed = "進階資訊暫時無法讀取（Windows {}）";
// Given once each of the query attempts found the configuration changed.
inline constexpr std::string_view kDisplayConfigChanging = "顯示器連接正在變更，請重新偵測";
inline constexpr std::string_view kMirrorNote = "鏡像顯示：無法唯一對應各實體螢幕的進階資訊";

// Enumeration and brightness.
inline constexpr std::string_view kEnumFailed = "螢幕偵測失敗：{}";
inline constexpr std::string_view kMonitorInfoFailed = "無法讀取螢幕識別資訊，請重新偵測";
inline constexpr std::string_view kPhysicalCountFailed = "無法讀取實體螢幕：{}";
inline constexpr std::string_view kNoPhysicalMonitor = "此顯示器未提供實體螢幕控制介面";
inline constexpr std::string_view kPhysicalOpenFailed = "無法開啟實體螢幕：{}";
inline constexpr std::string_view kBrightnessReadFailed =
    "無法讀取亮度。請在螢幕選單開啟 DDC/CI；筆電內建螢幕與部分轉接器不支援此控制方式。";
inline constexpr std::string_view kInvalidBrightnessRange = "螢幕回報無效的亮度範圍";
inline constexpr std::string_view kBrightnessWriteFailed = "調整亮度失敗：{}";
// Serves both an id that matches nothing and a bare id whose physical monitors can be opened by
// now.
inline constexpr std::string_view kBrightnessTargetGone = "螢幕已移除或連接已變更，請重新偵測";
inline constexpr std::string_view kLocateTargetGone = "螢幕已移除，請重新偵測";
// Covers a percent above 100 and a given range whose maximum is not above its minimum.
inline constexpr std::string_view kBadBrightnessRequest = "亮度或硬體範圍無效";
inline constexpr std::string_view kNoDetailsNote = "系統未提供此顯示器的進階資訊";
inline constexpr std::string_view kSeveralPhysicalNote = "此桌面對應多個實體螢幕，進階資訊無法唯一配對";

// Colour temperature.
inline constexpr std::string_view kInvalidKelvin = "無效色溫";
inline constexpr std::string_view kColorTargetGone = "螢幕已移除或無法配對，未變更色溫";
inline constexpr std::string_view kNoIdentity = "沒有可唯一識別的螢幕身分，未開放色溫控制";
inline constexpr std::string_view kSeveralPhysicalColor = "同一桌面對應多個實體螢幕，無法安全配對色溫";
inline constexpr std::string_view kNoColorCapability = "螢幕未回報硬體色溫控制能力，可改用 Windows 夜間光線";
inline constexpr std::string_view kColorReadFailed = "無法讀取原始色溫，未開放暖色控制";
inline constexpr std::string_view kIdentityChanged = "螢幕身分已改變，未變更色溫";
// Also returned when a source is expected but cannot be read.
inline constexpr std::string_view kInputSourceMismatch = "輸入來源不同或無法驗證，未變更色溫；請先切回原本輸入來源";
inline constexpr std::string_view kPresetNotOffered = "螢幕未回報支援此色溫，未寫入";
inline constexpr std::string_view kColorWriteFailed = "色溫設定失敗；原始設定仍保留，請在切換電腦前重試還原";
inline constexpr std::string_view kColorNotConfirmed = "螢幕未確認色溫寫入；原始設定仍保留，請先還原再切換電腦";
// Comes after the write, so unlike the texts of the earlier checks it does not say the colour is
// unchanged.
inline constexpr std::string_view kInputChangedAfterWrite =
    "輸入來源在操作期間改變或無法驗證，未確認色溫結果；原始設定仍保留，請切回原輸入後重試";

}  // namespace sorivane::monitor_texts
