// "color-originals.json" as warm colour mode loads it. Originals that load must also survive being
// written and loaded again unchanged.
#include <cstdio>
#include <cstdlib>

#include "controller/color_originals_file.hpp"
#include "scratch_folder.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace sorivane;
  // The settings path serves only to locate the originals file: color_originals_path derives that
  // file's path from it, and the loader and writer take the settings path itself.
  const auto read_settings = scratch_folder() / "read" / "profiles.json";
  const auto saved_settings = scratch_folder() / "saved" / "profiles.json";
  // Runs on the first input only. The second folder is reached because create_directories returns
  // true for a folder it has just made.
  static const bool made = std::filesystem::create_directories(read_settings.parent_path()) &&
                           std::filesystem::create_directories(saved_settings.parent_path());
  (void)made;
  write_scratch_file(color_originals_path(read_settings), data, size);

  const auto loaded = load_color_originals(read_settings);
  // A failed load and a load that holds no value both end here.
  if (!loaded || !*loaded) return 0;
  if (!write_color_originals(saved_settings, **loaded)) std::abort();
  const auto again = load_color_originals(saved_settings);
  if (!again || !*again || !(**again == **loaded)) {
    std::fprintf(stderr, "written originals do not load back the same\n");
    std::abort();
  }
  return 0;
}
