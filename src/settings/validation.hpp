#pragma once
// The limits of the settings that the JSON readers do not check.
#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "settings/records.hpp"

namespace sorivane {

inline constexpr std::size_t kMaxColorBaselines = 64;
inline constexpr std::size_t kMaxBaselineKeyBytes = 4096;
inline constexpr std::size_t kMaxBaselineNameBytes = 1024;
inline constexpr std::uint32_t kMaxPercent = 100;
inline constexpr std::size_t kMaxScenes = 32;
inline constexpr std::size_t kMaxSchedules = 64;
inline constexpr std::size_t kMaxSceneNameCharacters = 40;

inline constexpr std::string_view kSceneNameLengthText = "情境名稱須為 1–40 個字元";
inline constexpr std::string_view kScheduleTimeText = "排程時間必須為 HH:MM";
inline constexpr std::string_view kScheduleDaysText = "請至少選擇一個有效的星期";

// Valid or not; the callers word the refusal.
bool validate_settings(const Settings& settings);
bool validate_color_baselines(const BaselineMap& baselines);
// The name without surrounding white space, when 1 to 40 characters remain.
Result<std::string> validate_scene_name(std::string_view name);
// The time of day of a schedule's "HH:MM".
std::optional<std::chrono::minutes> parse_time_of_day(std::string_view text);
// The time as "HH:MM" and at least one weekday, every one below 7.
Status parse_schedule_time(const Schedule& schedule);
// Every schedule passes parse_schedule_time and names an existing scene.
bool schedules_valid(std::span<const Schedule> schedules, std::span<const Scene> scenes);

}  // namespace sorivane
