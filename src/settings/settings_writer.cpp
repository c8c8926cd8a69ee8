/*
 * Builds an ordered JSON tree from the settings records and dumps it as compact or pretty text.
 * Each record has one function that makes its tree, and larger records call those of the smaller
 * ones, so both text styles share the same content. The keys and their order mirror the field
 * tables of the reader, which is what lets a saved file load again. Nothing is checked or
 * corrected on the way out.
 */
#include "settings/bindings_json.hpp"
#include "settings/settings_json.hpp"

namespace sorivane {
namespace {

// std::map iterates in ascending byte order of the keys, which is the order the file is written in.
template <class T>
OrderedJson map_to_json(const std::map<std::string, T>& map, OrderedJson (*write)(const T&)) {
  // Starting from an explicit object makes an empty map come out as {}, the kind read_map insists
  // on.
  OrderedJson out = OrderedJson::object();
  for (const auto& [key, value] : map) out[key] = write(value);
  return out;
}

// Elements keep the order of the vector.
template <class T>
OrderedJson list_to_json(const std::vector<T>& list, OrderedJson (*write)(const T&)) {
  // An explicit array for the same reason: read_list refuses any other kind, even for an empty
  // list.
  OrderedJson out = OrderedJson::array();
  for (const T& value : list) out.push_back(write(value));
  return out;
}

}  // namespace

// The key input_source is written whether or not it holds a value, so the object always has four
// members.
OrderedJson profile_to_json(const Profile& p) {
  return OrderedJson{
      {"name", p.name},
      {"percent", p.percent},
      {"auto_restore", p.auto_restore},
      {"input_source", optional_json(p.input_source)},
  };
}

OrderedJson baseline_to_json(const Baseline& b) {
  return OrderedJson{{"name", b.name}, {"kelvin", b.kelvin}, {"input_source", optional_json(b.input_source)}};
}

// Keys are the monitors' stable keys; the name inside each entry is separate from them.
OrderedJson baseline_map_to_json(const BaselineMap& baselines) { return map_to_json(baselines, baseline_to_json); }

OrderedJson scene_target_to_json(const SceneTarget& t) {
  return OrderedJson{{"name", t.name}, {"percent", t.percent}, {"input_source", optional_json(t.input_source)}};
}

// Targets become a nested object keyed like the map, not a list.
OrderedJson scene_to_json(const Scene& s) {
  return OrderedJson{{"id", s.id}, {"name", s.name}, {"targets", map_to_json(s.targets, scene_target_to_json)}};
}

// Days are written as stored, without sorting or dropping repeats.
OrderedJson schedule_to_json(const Schedule& s) {
  return OrderedJson{
      {"id", s.id}, {"scene_id", s.scene_id}, {"time", s.time}, {"days", s.days}, {"enabled", s.enabled},
  };
}

// The mode is written as its bare name, a form the reader accepts with either UnitForm. An empty
// member list is still written, since it has a meaning of its own.
OrderedJson sync_settings_to_json(const SyncSettings& s) {
  return OrderedJson{{"enabled", s.enabled}, {"mode", sync_mode_name(s.mode)}, {"members", s.members}};
}

// A key spelled differently from its entry in kSettingsFields would be skipped as unknown on
// loading, and the field would silently fall back to its default. A new setting therefore needs
// the same key in both places.
OrderedJson settings_to_json(const Settings& s) {
  return OrderedJson{
      {"color_baselines", baseline_map_to_json(s.color_baselines)},
      {"appearance", appearance_name(s.appearance)},
      {"profiles", map_to_json(s.profiles, profile_to_json)},
      {"shortcuts_enabled", s.shortcuts_enabled},
      {"bindings", bindings_to_json(s.bindings)},
      {"scenes", list_to_json(s.scenes, scene_to_json)},
      {"schedules", list_to_json(s.schedules, schedule_to_json)},
      {"sync", sync_settings_to_json(s.sync)},
      {"osd_enabled", s.osd_enabled},
  };
}

// The compact and pretty variants differ only in the dump call; save_settings uses the pretty one
// for the file.
std::string serialize_settings(const Settings& s) { return dump_compact(settings_to_json(s)); }
std::string serialize_settings_pretty(const Settings& s) { return dump_pretty(settings_to_json(s)); }
std::string serialize_profile(const Profile& p) { return dump_compact(profile_to_json(p)); }
std::string serialize_profile_pretty(const Profile& p) { return dump_pretty(profile_to_json(p)); }
std::string serialize_baseline(const Baseline& b) { return dump_compact(baseline_to_json(b)); }
std::string serialize_baseline_pretty(const Baseline& b) { return dump_pretty(baseline_to_json(b)); }
std::string serialize_scene(const Scene& s) { return dump_compact(scene_to_json(s)); }
std::string serialize_scene_pretty(const Scene& s) { return dump_pretty(scene_to_json(s)); }
std::string serialize_scene_target(const SceneTarget& t) { return dump_compact(scene_target_to_json(t)); }
std::string serialize_scene_target_pretty(const SceneTarget& t) { return dump_pretty(scene_target_to_json(t)); }
std::string serialize_schedule(const Schedule& s) { return dump_compact(schedule_to_json(s)); }
std::string serialize_schedule_pretty(const Schedule& s) { return dump_pretty(schedule_to_json(s)); }
std::string serialize_sync_settings(const SyncSettings& s) { return dump_compact(sync_settings_to_json(s)); }
std::string serialize_sync_settings_pretty(const SyncSettings& s) { return dump_pretty(sync_settings_to_json(s)); }
// Wrapping the name in a JSON value gives it quotes, so relative mode yields "relative" with them,
// while sync_mode_name returns the bare word.
std::string write_sync_mode(SyncMode mode) { return dump_compact(OrderedJson(sync_mode_name(mode))); }
std::string write_sync_mode_pretty(SyncMode mode) { return dump_pretty(OrderedJson(sync_mode_name(mode))); }
std::string write_appearance(Appearance a) { return dump_compact(OrderedJson(appearance_name(a))); }
std::string write_appearance_pretty(Appearance a) { return dump_pretty(OrderedJson(appearance_name(a))); }

}  // namespace sorivane
