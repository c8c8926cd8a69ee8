/*
 * Turns parsed JSON into the settings records by way of tables: each record has a list of fields,
 * and a shape that adds the expected text and the fewest values its array form may hold. The
 * read_record template walks such a shape, and each field's lambda passes a value reader's result
 * to assign, which stores it or hands back the refusal. Records nest because a lambda may call
 * another deserialize function, so one bad value deep inside refuses the whole document. Enums go
 * through name tables whose positions are the enum values. Limits such as the largest percentage
 * are left to validate_settings.
 */
#include <array>

#include "settings/bindings_json.hpp"
#include "settings/json_reader.hpp"
#include "settings/settings_json.hpp"

namespace sorivane {
namespace {

// The position of a name is the value of its enumerator, and the cast goes both ways: "absolute"
// is found at 1, which is SyncMode::absolute. Reordering either side alone would swap the modes in
// files already saved.
constexpr auto kSyncModeNames = std::to_array<std::string_view>({"relative", "absolute"});
// Kept in the order of Appearance for the same reason: "dark" stands at 2, as Appearance::dark
// does.
constexpr auto kAppearanceNames = std::to_array<std::string_view>({"system", "light", "dark"});

// The order of the entries is the order of the array form, so moving one changes which value lands
// in which field. The flag `required` counts for the object form only.
constexpr auto kProfileFields = std::to_array<RecordField<Profile>>({
    {"name", true, [](JsonRef v, Profile& r) { return assign(read_text(v), r.name); }},
    {"percent", true, [](JsonRef v, Profile& r) { return assign(read_u32(v), r.percent); }},
    {"auto_restore", true, [](JsonRef v, Profile& r) { return assign(read_bool(v), r.auto_restore); }},
    {"input_source", false, [](JsonRef v, Profile& r) { return assign(read_optional_u32(v), r.input_source); }},
});
// With a minimum of 3, the array ["Desk", 50, true] is a whole profile without an input source; a
// fourth value fills it, and a fifth is refused.
constexpr RecordShape<Profile> kProfileShape{.expected = "struct Profile", .fields = kProfileFields, .min_items = 3};

// Any u32 is accepted as kelvin here; validate_color_baselines later admits only the presets.
constexpr auto kBaselineFields = std::to_array<RecordField<Baseline>>({
    {"name", true, [](JsonRef v, Baseline& r) { return assign(read_text(v), r.name); }},
    {"kelvin", true, [](JsonRef v, Baseline& r) { return assign(read_u32(v), r.kelvin); }},
    {"input_source", false, [](JsonRef v, Baseline& r) { return assign(read_optional_u32(v), r.input_source); }},
});
// An object may leave input_source out, but the array form must give all three values, with null
// standing for no input source.
constexpr RecordShape<Baseline> kBaselineShape{
    .expected = "struct Baseline", .fields = kBaselineFields, .min_items = 3};

// A percentage of 250 still reads well here and is refused afterwards by scene_valid.
constexpr auto kSceneTargetFields = std::to_array<RecordField<SceneTarget>>({
    {"name", true, [](JsonRef v, SceneTarget& r) { return assign(read_text(v), r.name); }},
    {"percent", true, [](JsonRef v, SceneTarget& r) { return assign(read_u32(v), r.percent); }},
    {"input_source", false, [](JsonRef v, SceneTarget& r) { return assign(read_optional_u32(v), r.input_source); }},
});
// As with Baseline, the array form needs its third value even though the object form does not.
constexpr RecordShape<SceneTarget> kSceneTargetShape{
    .expected = "struct SceneTarget", .fields = kSceneTargetFields, .min_items = 3};

// The targets are read as a map from key to SceneTarget; one target that fails to read fails the
// scene.
constexpr auto kSceneFields = std::to_array<RecordField<Scene>>({
    {"id", true, [](JsonRef v, Scene& r) { return assign(read_text(v), r.id); }},
    {"name", true, [](JsonRef v, Scene& r) { return assign(read_text(v), r.name); }},
    {"targets", true,
     [](JsonRef v, Scene& r) { return assign(read_map<SceneTarget>(v, deserialize_scene_target), r.targets); }},
});
// Every field is required, so both forms must give all three.
constexpr RecordShape<Scene> kSceneShape{.expected = "struct Scene", .fields = kSceneFields, .min_items = 3};

// Time and days are checked for their JSON type alone. Day numbers keep their order and repeats,
// and a 7 passes until parse_schedule_time sees it.
constexpr auto kScheduleFields = std::to_array<RecordField<Schedule>>({
    {"id", true, [](JsonRef v, Schedule& r) { return assign(read_text(v), r.id); }},
    {"scene_id", true, [](JsonRef v, Schedule& r) { return assign(read_text(v), r.scene_id); }},
    {"time", true, [](JsonRef v, Schedule& r) { return assign(read_text(v), r.time); }},
    {"days", true, [](JsonRef v, Schedule& r) { return assign(read_list<std::uint32_t>(v, read_u32), r.days); }},
    {"enabled", true, [](JsonRef v, Schedule& r) { return assign(read_bool(v), r.enabled); }},
});
// Five is also the number of fields, so an array of any other length is refused.
constexpr RecordShape<Schedule> kScheduleShape{
    .expected = "struct Schedule", .fields = kScheduleFields, .min_items = 5};

// The mode's reader is the only difference between a settings file and a command argument.
template <UnitForm unit>
constexpr auto kSyncFields = std::to_array<RecordField<SyncSettings>>({
    {"enabled", false, [](JsonRef v, SyncSettings& r) { return assign(read_bool(v), r.enabled); }},
    {"mode", false, [](JsonRef v, SyncSettings& r) { return assign(deserialize_sync_mode(v, unit), r.mode); }},
    {"members", false,
     [](JsonRef v, SyncSettings& r) { return assign(read_list<std::string>(v, read_text), r.members); }},
});
// No minimum is set and no field is required, so {} and [] both give the default SyncSettings, and
// [true] changes `enabled` alone.
template <UnitForm unit>
constexpr RecordShape<SyncSettings> kSyncShape{.expected = "struct SyncSettings", .fields = kSyncFields<unit>};

// Null is refused for every field of Settings: each has a default, but none is optional.
constexpr auto kSettingsFields = std::to_array<RecordField<Settings>>({
    {"color_baselines", false,
     [](JsonRef v, Settings& r) { return assign(deserialize_baseline_map(v), r.color_baselines); }},
    {"appearance", false, [](JsonRef v, Settings& r) { return assign(deserialize_appearance(v), r.appearance); }},
    {"profiles", false,
     [](JsonRef v, Settings& r) { return assign(read_map<Profile>(v, deserialize_profile), r.profiles); }},
    {"shortcuts_enabled", false, [](JsonRef v, Settings& r) { return assign(read_bool(v), r.shortcuts_enabled); }},
    {"bindings", false, [](JsonRef v, Settings& r) { return assign(deserialize_bindings(v), r.bindings); }},
    {"scenes", false, [](JsonRef v, Settings& r) { return assign(read_list<Scene>(v, deserialize_scene), r.scenes); }},
    {"schedules", false,
     [](JsonRef v, Settings& r) { return assign(read_list<Schedule>(v, deserialize_schedule), r.schedules); }},
    {"sync", false,
     [](JsonRef v, Settings& r) { return assign(deserialize_sync_settings(v, UnitForm::null_only), r.sync); }},
    {"osd_enabled", false, [](JsonRef v, Settings& r) { return assign(read_bool(v), r.osd_enabled); }},
});
// An empty object gives the default Settings, so a file that lacks a newer key still loads with
// that field's default.
constexpr RecordShape<Settings> kSettingsShape{.expected = "struct Settings", .fields = kSettingsFields};

// The cast has no range check: the index must come from the name table that belongs to Enum.
template <class Enum>
Result<Enum> as_enum(Result<std::size_t> index) {
  if (!index) return fail(std::move(index.error()));
  return static_cast<Enum>(*index);
}

}  // namespace

// A refusal from the parser and one from a field come back the same way, and no partly filled
// Settings is ever returned. A caller that needs the limits kept must run validate_settings on the
// result, as read_settings_file does.
Result<Settings> deserialize_settings(std::string_view text) {
  const auto document = parse_json_document(text);
  if (!document) return fail(document.error());
  return read_record(JsonRef(*document), kSettingsShape);
}

Result<Profile> deserialize_profile(JsonRef value) { return read_record(value, kProfileShape); }
Result<Baseline> deserialize_baseline(JsonRef value) { return read_record(value, kBaselineShape); }
Result<Scene> deserialize_scene(JsonRef value) { return read_record(value, kSceneShape); }
Result<SceneTarget> deserialize_scene_target(JsonRef value) { return read_record(value, kSceneTargetShape); }
Result<Schedule> deserialize_schedule(JsonRef value) { return read_record(value, kScheduleShape); }

// The unit form is a template argument of the shape, because a lambda that captured it could not
// become the plain function pointer RecordField holds. The run-time value therefore picks between
// two ready-made shapes.
Result<SyncSettings> deserialize_sync_settings(JsonRef value, UnitForm unit) {
  return unit == UnitForm::null_only ? read_record(value, kSyncShape<UnitForm::null_only>)
                                     : read_record(value, kSyncShape<UnitForm::null_or_empty_object>);
}

// "absolute" and {"absolute": null} read alike in both forms; {"absolute": {}} is accepted only
// with null_or_empty_object.
Result<SyncMode> deserialize_sync_mode(JsonRef value, UnitForm unit) {
  return as_enum<SyncMode>(read_variant(value, kSyncModeNames, unit));
}

Result<Appearance> deserialize_appearance(JsonRef value) {
  return as_enum<Appearance>(read_variant(value, kAppearanceNames, UnitForm::null_only));
}

// Neither the number of entries nor the key length is limited here; validate_color_baselines does
// that.
Result<BaselineMap> deserialize_baseline_map(JsonRef value) { return read_map<Baseline>(value, deserialize_baseline); }

// Takes the bare name, not JSON, and compares it byte for byte, so "Relative" is refused.
Result<SyncMode> sync_mode_from_str(std::string_view name) {
  return as_enum<SyncMode>(variant_index(name, kSyncModeNames));
}

Result<Appearance> appearance_from_str(std::string_view name) {
  return as_enum<Appearance>(variant_index(name, kAppearanceNames));
}

// The index is not checked, so `mode` must be a declared enumerator. The view points at a string
// literal and stays valid for the whole run.
std::string_view sync_mode_name(SyncMode mode) { return kSyncModeNames[static_cast<std::size_t>(mode)]; }

std::string_view appearance_name(Appearance appearance) {
  return kAppearanceNames[static_cast<std::size_t>(appearance)];
}

}  // namespace sorivane
