#pragma once
// "profiles.json": read once at start, rewritten whole after every settings change by way of
// "profiles.json.tmp" and a rename, so the file is never seen half written.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/clock.hpp"
#include "base/result.hpp"
#include "platform/os_error.hpp"
#include "settings/records.hpp"

namespace sorivane {

inline constexpr std::string_view kSettingsFileName = "profiles.json";
inline constexpr std::string_view kSettingsReadFailedTemplate = "無法讀取預設值：{}";
inline constexpr std::string_view kSettingsFileInvalidText = "預設值設定檔格式無效，請先備份並修復 profiles.json";
inline constexpr std::string_view kNoSettingsPathText = "無法取得設定儲存位置";
inline constexpr std::string_view kSettingsPathInvalidText = "設定路徑無效";
inline constexpr std::string_view kSettingsWriteFailedTemplate = "無法儲存預設值：{}";
inline constexpr std::string_view kSettingsUpdateFailedTemplate = "無法更新預設值：{}";

struct SettingsLoaded {
  Settings settings;
};
struct SettingsMissing {};
struct SettingsFailed {
  std::string text;
};
using SettingsFileRead = std::variant<SettingsLoaded, SettingsMissing, SettingsFailed>;

// Missing when the file or a folder on its path does not exist; failed when it cannot be read, is not one
// JSON document of Settings, or does not validate.
SettingsFileRead read_settings_file(const std::filesystem::path& path);

// The sibling the new content is written to before it replaces the file.
std::filesystem::path settings_temp_path(const std::filesystem::path& path);

std::string format_settings_update_error(const OsError& error);

// Refused with a copy of the storage error while one is set, so a file that failed to load is never
// overwritten. The temporary file is held exclusively from its creation to the rename, so a second running
// copy waits a little for it and then fails instead of mixing its bytes in; it is flushed before the rename.
// The save has succeeded once the rename has.
Status save_settings(const std::optional<std::filesystem::path>& settings_path, const Settings& settings,
                     const std::optional<std::string>& storage_error, Clock& clock = steady_clock_instance());

}  // namespace sorivane
