// "profiles.json" as the program reads it at start. A file that loads must also survive being saved and
// read again unchanged, so the writer never produces a file its own reader refuses.
#include <cstdio>
#include <cstdlib>
#include <variant>

#include "scratch_folder.hpp"
#include "settings/settings_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace sorivane;
  const auto read_path = scratch_folder() / "read" / "profiles.json";
  const auto saved_path = scratch_folder() / "saved" / "profiles.json";
  static const bool made = std::filesystem::create_directories(read_path.parent_path());
  (void)made;
  write_scratch_file(read_path, data, size);

  const auto read = read_settings_file(read_path);
  const auto* loaded = std::get_if<SettingsLoaded>(&read);
  if (loaded == nullptr) return 0;
  if (!save_settings(saved_path, loaded->settings, std::nullopt)) std::abort();
  const auto again = read_settings_file(saved_path);
  const auto* reloaded = std::get_if<SettingsLoaded>(&again);
  if (reloaded == nullptr || !(reloaded->settings == loaded->settings)) {
    std::fprintf(stderr, "saved settings do not read back the same\n");
    std::abort();
  }
  return 0;
}
