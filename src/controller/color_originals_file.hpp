#pragma once
// "color-originals.json": the original colour temperature of every monitor warm colour mode switched,
// beside "profiles.json", and the lock file "color-originals.lock" that keeps a second running copy out of
// colour work. These functions work on the files alone; the controller puts what they read into its state.
#include <filesystem>
#include <optional>

#include "base/result.hpp"
#include "platform/files.hpp"
#include "settings/records.hpp"

namespace sorivane {

inline constexpr std::size_t kMaxColorOriginalsBytes = 1'048'576;

std::filesystem::path color_originals_path(const std::filesystem::path& settings_path);
std::filesystem::path color_originals_lock_path(const std::filesystem::path& settings_path);

// No settings path: no handle, and the operation runs unguarded. Otherwise the lock file, held without
// sharing until the handle is dropped.
Result<std::optional<LockedFile>> lock_color_originals_file(const std::optional<std::filesystem::path>& settings_path);

// Absent when the file does not exist; a text when it cannot be read, is too large, is not a JSON object of
// baselines, or breaks a limit.
Result<std::optional<BaselineMap>> load_color_originals(const std::filesystem::path& settings_path);

// Writes the map by way of the temporary file, flushed before and after the rename. The temporary file is
// left behind after a failure.
Status write_color_originals(const std::optional<std::filesystem::path>& settings_path, const BaselineMap& originals);

}  // namespace sorivane
