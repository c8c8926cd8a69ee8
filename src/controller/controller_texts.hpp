#pragma once
// The user-facing texts that more than one controller operation gives, or that the command layer gives as
// well, byte for byte.

namespace sorivane::controller_texts {

inline constexpr const char* kMonitorGone = "螢幕已移除";
inline constexpr const char* kMonitorGoneRedetect = "螢幕已移除，請重新偵測";
// A monitor's name, then why its write failed.
inline constexpr const char* kNamedFailure = "{}：{}";
inline constexpr const char* kSceneMissing = "情境不存在";
// A percent above 100, refused before any monitor is touched.
inline constexpr const char* kPercentOutOfRange = "亮度必須介於 0 到 100";

}  // namespace sorivane::controller_texts
