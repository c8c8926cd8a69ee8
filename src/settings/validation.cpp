/*
 * Checks the rules that a well-formed settings document can still break: ranges, counts, lengths
 * and the link from a schedule to its scene. The main entry, validate_settings, runs the smaller
 * checks and gives a single yes or no, whereas the scene name and schedule checks also return a
 * text saying what is wrong. Nothing here alters the records it is given.
 */
#include "settings/validation.hpp"

#include <algorithm>
#include <optional>

#include "base/text.hpp"
#include "settings/kelvin_presets.hpp"

namespace sorivane {
namespace {

// The trimmed view starts inside `text`, so the distance between the two data pointers is the
// count of leading white space; the tail is kept. Text of white space alone gives an empty view.
std::string_view skip_leading_white_space(std::string_view text) {
  const std::string_view trimmed = trim_white_space(text);
  return trimmed.empty() ? trimmed : text.substr(static_cast<std::size_t>(trimmed.data() - text.data()));
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// White space, then one or two digits, no larger than `largest`; advances `text` past them.
std::optional<unsigned> take_number(std::string_view& text, unsigned largest) {
  // This moves the caller's view even when the number is then refused, so a failed call must end
  // the parse.
  text = skip_leading_white_space(text);
  unsigned value = 0;
  // Stopping at two digits keeps the value at 99 or less, so it cannot overflow.
  std::size_t digits = 0;
  while (digits < 2 && digits < text.size() && is_digit(text[digits])) value = value * 10 + (text[digits++] - '0');
  if (digits == 0 || value > largest) return std::nullopt;
  text.remove_prefix(digits);
  return value;
}

bool percent_valid(std::uint32_t percent) { return percent <= kMaxPercent; }

// Only exact presets count; a value between two of them is refused.
bool is_kelvin_preset(std::uint32_t kelvin) {
  return std::find(KELVIN_PRESETS.begin(), KELVIN_PRESETS.end(), kelvin) != KELVIN_PRESETS.end();
}

// Both lengths are in bytes, not characters. An empty name is allowed, an empty key is not.
bool baseline_entry_valid(const std::string& key, const Baseline& baseline) {
  return !key.empty() && key.size() <= kMaxBaselineKeyBytes && is_kelvin_preset(baseline.kelvin) &&
         baseline.name.size() <= kMaxBaselineNameBytes;
}

// Only the verdict on the name is used, and the trimmed copy is dropped. A scene without targets
// is valid.
bool scene_valid(const Scene& scene) {
  if (!validate_scene_name(scene.name)) return false;
  return std::all_of(scene.targets.begin(), scene.targets.end(),
                     [](const auto& entry) { return percent_valid(entry.second.percent); });
}

bool names_a_scene(const Schedule& schedule, std::span<const Scene> scenes) {
  return std::any_of(scenes.begin(), scenes.end(), [&](const Scene& scene) { return scene.id == schedule.scene_id; });
}

}  // namespace

// The "%H:%M" pattern of a date facility: white space may stand before either number, and a number may
// have one digit. Together with the five-byte rule this is "HH:MM" or a padded one-digit field.
std::optional<std::chrono::minutes> parse_time_of_day(std::string_view text) {
  // "07:30" gives 450 minutes and " 7:05" gives 425, while "7:05" has four bytes and is refused.
  if (text.size() != 5) return std::nullopt;
  const auto hour = take_number(text, 23);
  // The colon must follow the hour directly, so "7 :05" is refused.
  if (!hour || !text.starts_with(':')) return std::nullopt;
  text.remove_prefix(1);
  const auto minute = take_number(text, 59);
  // Leftover text is refused: "1:234" reads as 1 and 23 with a 4 remaining.
  if (!minute || !text.empty()) return std::nullopt;
  return std::chrono::hours{*hour} + std::chrono::minutes{*minute};
}

bool validate_color_baselines(const BaselineMap& baselines) {
  if (baselines.size() > kMaxColorBaselines) return false;
  return std::all_of(baselines.begin(), baselines.end(),
                     [](const auto& entry) { return baseline_entry_valid(entry.first, entry.second); });
}

Result<std::string> validate_scene_name(std::string_view name) {
  const std::string_view trimmed = trim_white_space(name);
  // Characters are counted as Unicode scalar values, so 40 characters of three bytes each still
  // fit. A name of white space alone counts 0.
  const std::size_t characters = count_scalar_values(trimmed);
  if (characters == 0 || characters > kMaxSceneNameCharacters) return fail(std::string(kSceneNameLengthText));
  return std::string(trimmed);
}

// The time is judged first, so when both parts are wrong the text returned is about the time.
Status parse_schedule_time(const Schedule& schedule) {
  if (!parse_time_of_day(schedule.time)) return fail(std::string(kScheduleTimeText));
  // The test for an empty list is needed because all_of is true when there are no days.
  const bool days_valid = !schedule.days.empty() && std::all_of(schedule.days.begin(), schedule.days.end(),
                                                                [](std::uint32_t d) { return d < 7; });
  if (!days_valid) return fail(std::string(kScheduleDaysText));
  return {};
}

// Disabled schedules are checked too. No schedules at all is valid, but a schedule without any
// scenes is not.
bool schedules_valid(std::span<const Schedule> schedules, std::span<const Scene> scenes) {
  return std::all_of(schedules.begin(), schedules.end(), [&](const Schedule& schedule) {
    return parse_schedule_time(schedule) && names_a_scene(schedule, scenes);
  });
}

// One failing entry rejects the settings as a whole, and read_settings_file then reports the file
// as invalid.
bool validate_settings(const Settings& s) {
  return validate_color_baselines(s.color_baselines) &&
         std::all_of(s.profiles.begin(), s.profiles.end(),
                     [](const auto& entry) { return percent_valid(entry.second.percent); }) &&
         validate_bindings(s.bindings).has_value() && s.scenes.size() <= kMaxScenes &&
         s.schedules.size() <= kMaxSchedules && std::all_of(s.scenes.begin(), s.scenes.end(), scene_valid) &&
         schedules_valid(s.schedules, s.scenes);
}

}  // namespace sorivane
