/*
 * Generates settings of a requested size and saves them for a benchmark. One pass over the
 * monitors fills the profiles, the colour baselines and a target map under the same keys. Each
 * scene then copies that whole map, and the schedules come last because they take their ids from
 * the finished scenes.
 */
#include "base/message.hpp"
#include "bench_core.hpp"
#include "settings/settings_file.hpp"

namespace sorivane::bench {

Settings bench_settings(SettingsSize size, const KeyOf& key_of) {
  Settings settings;
  std::map<std::string, SceneTarget> targets;
  for (std::size_t i = 0; i < size.monitors; ++i) {
    const std::string name = format_message("Bench {}", i + 1);
    const std::string key = key_of(i);
    settings.profiles[key] = Profile{name, 60, false, 15};
    settings.color_baselines[key] = Baseline{name, 6500, 15};
    // The remainder keeps the value between 40 and 89: index 49 gives 89 and index 50 starts again
    // at 40.
    targets[key] = SceneTarget{name, 40 + static_cast<std::uint32_t>(i % 50), 15};
  }
  for (std::size_t s = 0; s < size.scenes; ++s) {
    // Forty characters, the longest name allowed.
    settings.scenes.push_back(Scene{format_message("1700000000000-{}", s), "情境" + padded(s, 38), targets});
  }
  // Without scenes there is nothing to name, and the remainder below would divide by zero.
  for (std::size_t s = 0; s < size.schedules && size.scenes > 0; ++s) {
    // Multiplying first spreads the rounding: of 64 schedules, number 1 falls at 00:22 and number
    // 63 at minute 1417, or 23:37.
    const auto minute = s * 1440 / size.schedules;
    settings.schedules.push_back(Schedule{format_message("1700000000001-{}", s),
                                          settings.scenes[s % size.scenes].id,
                                          padded(minute / 60, 2) + ":" + padded(minute % 60, 2),
                                          {0, 1, 2, 3, 4, 5, 6},
                                          true});
  }
  return settings;
}

void write_settings_file(const std::filesystem::path& path, const Settings& settings) {
  require(save_settings(path, settings, std::nullopt).has_value(), "saving the settings");
}

}  // namespace sorivane::bench
