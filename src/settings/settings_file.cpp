#include "settings/settings_file.hpp"

#include <exception>

#include "base/message.hpp"
#include "platform/files.hpp"
#include "settings/settings_json.hpp"
#include "settings/validation.hpp"

namespace sorivane {
namespace {

std::string write_failed(const OsError& error) { return format_message(kSettingsWriteFailedTemplate, error.text()); }

SettingsFileRead settings_from_content(std::string_view content) {
  auto settings = deserialize_settings(content);
  if (!settings || !validate_settings(*settings)) return SettingsFailed{std::string(kSettingsFileInvalidText)};
  return SettingsLoaded{std::move(*settings)};
}

bool has_no_parent_folder(const std::filesystem::path& path) { return path.empty() || !path.has_relative_path(); }

// Long enough for another running copy to finish its own save of the same file.
constexpr Clock::Duration kTempFilePatience = std::chrono::milliseconds(1500);

// The temporary file stays locked until it has been moved over the settings file.
Status write_and_replace(const std::filesystem::path& settings_path, std::string_view content, Clock& clock) {
  const std::filesystem::path temp_path = settings_temp_path(settings_path);
  auto temp = open_locked_file_patiently(temp_path, LockedFileMode::rewrite, clock, kTempFilePatience);
  if (!temp) return fail(write_failed(temp.error()));
  if (auto written = temp->write_all(content); !written) return fail(write_failed(written.error()));
  if (auto flushed = temp->flush(); !flushed) return fail(write_failed(flushed.error()));
  if (auto moved = replace_file(temp_path, settings_path); !moved)
    return fail(format_settings_update_error(moved.error()));
  // Once renamed, the new settings are the file's: nothing after this may report the save as failed, or
  // memory would keep the old ones. The content is already on the device, and if the rename itself is
  // lost, the old file is still whole.
  (void)temp->close();
  (void)flush_folder(settings_path.parent_path().empty() ? std::filesystem::path(".") : settings_path.parent_path());
  return {};
}

}  // namespace

SettingsFileRead read_settings_file(const std::filesystem::path& path) {
  try {
    const auto content = read_file_if_exists(path);
    if (!content) return SettingsFailed{format_message(kSettingsReadFailedTemplate, content.error().text())};
    if (!*content) return SettingsMissing{};
    return settings_from_content(**content);
  } catch (const std::exception&) {
    // A file too large for memory cannot be the settings.
    return SettingsFailed{std::string(kSettingsFileInvalidText)};
  }
}

std::filesystem::path settings_temp_path(const std::filesystem::path& path) {
  return std::filesystem::path(path).replace_extension("json.tmp");
}

std::string format_settings_update_error(const OsError& error) {
  return format_message(kSettingsUpdateFailedTemplate, error.text());
}

Status save_settings(const std::optional<std::filesystem::path>& settings_path, const Settings& settings,
                     const std::optional<std::string>& storage_error, Clock& clock) {
  if (storage_error) return fail(*storage_error);
  if (!settings_path) return fail(std::string(kNoSettingsPathText));
  if (has_no_parent_folder(*settings_path)) return fail(std::string(kSettingsPathInvalidText));
  const std::filesystem::path folder = settings_path->parent_path();
  if (!folder.empty()) {
    if (auto created = create_folders(folder); !created) return fail(created.error().text());
  }
  return write_and_replace(*settings_path, serialize_settings_pretty(settings), clock);
}

}  // namespace sorivane
