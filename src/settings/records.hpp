#pragma once
// The persisted settings, the content of "profiles.json". Every record is a plain value with its defaults;
// maps are keyed by a monitor's stable key and ordered by the bytes of the key.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "settings/bindings.hpp"

namespace sorivane {

// A monitor's saved default brightness.
struct Profile {
  std::string name;
  std::uint32_t percent = 0;
  bool auto_restore = false;
  std::optional<std::uint32_t> input_source;

  bool operator==(const Profile&) const = default;
};

// A monitor's original colour temperature.
struct Baseline {
  std::string name;
  std::uint32_t kelvin = 0;
  std::optional<std::uint32_t> input_source;

  bool operator==(const Baseline&) const = default;
};

struct SceneTarget {
  std::string name;
  std::uint32_t percent = 0;
  std::optional<std::uint32_t> input_source;

  bool operator==(const SceneTarget&) const = default;
};

struct Scene {
  std::string id;
  std::string name;
  std::map<std::string, SceneTarget> targets;

  bool operator==(const Scene&) const = default;
};

struct Schedule {
  std::string id;
  std::string scene_id;
  std::string time;                 // "HH:MM", local time
  std::vector<std::uint32_t> days;  // 0 = Monday ... 6 = Sunday
  bool enabled = false;

  bool operator==(const Schedule&) const = default;
};

enum class SyncMode {
  relative,  // members keep their differences
  absolute,  // members take the percentage set
};

struct SyncSettings {
  bool enabled = false;
  SyncMode mode = SyncMode::relative;
  // Empty means every monitor with a brightness reading.
  std::vector<std::string> members;

  bool operator==(const SyncSettings&) const = default;
};

enum class Appearance { system, light, dark };

using BaselineMap = std::map<std::string, Baseline>;
using ProfileMap = std::map<std::string, Profile>;

struct Settings {
  BaselineMap color_baselines;
  Appearance appearance = Appearance::dark;
  ProfileMap profiles;
  bool shortcuts_enabled = true;
  Bindings bindings;
  std::vector<Scene> scenes;
  std::vector<Schedule> schedules;
  SyncSettings sync;
  bool osd_enabled = true;

  bool operator==(const Settings&) const = default;
};

}  // namespace sorivane
