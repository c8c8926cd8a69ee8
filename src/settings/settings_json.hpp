#pragma once
// The JSON forms of the settings records. Readers take an object (any key order, unknown keys skipped, a
// field given twice refused) or an array (fields in declaration order) and give a whole record or a
// refusal. Writers give an object with every key in declaration order, nothing left out.
#include <string>
#include <string_view>

#include "base/json_text.hpp"
#include "base/result.hpp"
#include "settings/json_value.hpp"
#include "settings/records.hpp"
#include "settings/value_readers.hpp"

namespace sorivane {

// A whole document; see parse_json_document for what may stand around it.
Result<Settings> deserialize_settings(std::string_view text);
Result<Profile> deserialize_profile(JsonRef value);
Result<Baseline> deserialize_baseline(JsonRef value);
Result<Scene> deserialize_scene(JsonRef value);
Result<SceneTarget> deserialize_scene_target(JsonRef value);
Result<Schedule> deserialize_schedule(JsonRef value);
// `unit` says what the single member of a one-key mode object may hold: a file allows only null.
Result<SyncSettings> deserialize_sync_settings(JsonRef value, UnitForm unit = UnitForm::null_only);
Result<SyncMode> deserialize_sync_mode(JsonRef value, UnitForm unit = UnitForm::null_only);
Result<Appearance> deserialize_appearance(JsonRef value);
// The map of baselines, as in color_baselines and in the colour originals file.
Result<BaselineMap> deserialize_baseline_map(JsonRef value);

Result<SyncMode> sync_mode_from_str(std::string_view name);
Result<Appearance> appearance_from_str(std::string_view name);
std::string_view sync_mode_name(SyncMode mode);
std::string_view appearance_name(Appearance appearance);

OrderedJson settings_to_json(const Settings& settings);
OrderedJson profile_to_json(const Profile& profile);
OrderedJson baseline_to_json(const Baseline& baseline);
OrderedJson baseline_map_to_json(const BaselineMap& baselines);
OrderedJson scene_to_json(const Scene& scene);
OrderedJson scene_target_to_json(const SceneTarget& target);
OrderedJson schedule_to_json(const Schedule& schedule);
OrderedJson sync_settings_to_json(const SyncSettings& sync);

std::string serialize_settings(const Settings& settings);
std::string serialize_settings_pretty(const Settings& settings);
std::string serialize_profile(const Profile& profile);
std::string serialize_profile_pretty(const Profile& profile);
std::string serialize_baseline(const Baseline& baseline);
std::string serialize_baseline_pretty(const Baseline& baseline);
std::string serialize_scene(const Scene& scene);
std::string serialize_scene_pretty(const Scene& scene);
std::string serialize_scene_target(const SceneTarget& target);
std::string serialize_scene_target_pretty(const SceneTarget& target);
std::string serialize_schedule(const Schedule& schedule);
std::string serialize_schedule_pretty(const Schedule& schedule);
std::string serialize_sync_settings(const SyncSettings& sync);
std::string serialize_sync_settings_pretty(const SyncSettings& sync);
// An enum is a JSON string in both styles.
std::string write_sync_mode(SyncMode mode);
std::string write_sync_mode_pretty(SyncMode mode);
std::string write_appearance(Appearance appearance);
std::string write_appearance_pretty(Appearance appearance);

}  // namespace sorivane
