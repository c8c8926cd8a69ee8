/*
 * Turns a short list of screens into a simulated rig and runs a controller over it in a temporary
 * folder. SetUp just chooses the paths; a test then calls start or start_without_path, which build
 * the rig, the access over it and last the controller, because the services refer to that access.
 * Monitor calls pass an observer that counts those made under the state lock, and TearDown fails
 * the test if there were any.
 */
#include "controller_fixture.hpp"

#include <random>
#include <sstream>

#include "base/text.hpp"

namespace sorivane::test {

// Widens byte by byte, which is correct for ASCII alone; other UTF-8 text would come out garbled.
std::u16string utf16(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// The display path and the desktop monitor of a screen carry the same device name, which ties them
// together. Ids start at 1.
SimRig make_rig(const std::vector<SimScreen>& screens) {
  SimRig rig;
  for (std::size_t i = 0; i < screens.size(); ++i) {
    const SimScreen& screen = screens[i];
    const auto id = static_cast<std::uint32_t>(i + 1);
    SimDisplayPath path;
    path.path.source_id = id;
    path.path.target_id = id;
    path.path.output_technology = 5;
    path.path.source_mode_index = 0xFFFFFFFF;
    path.gdi_name = utf16(screen.device);
    path.friendly_name = utf16(screen.description);
    if (screen.device_path) {
      path.device_path = utf16(*screen.device_path);
    } else {
      // A failed name query stands for a screen without a stable identity.
      path.target_name_status = 31;
    }
    rig.display_config.paths.push_back(path);

    SimDesktopMonitor desktop;
    desktop.device = utf16(screen.device);
    // Screens stand side by side: the second spans 1920 to 3840, and the first, at the origin, is
    // the primary.
    desktop.left = static_cast<std::int32_t>(i) * 1920;
    desktop.right = desktop.left + 1920;
    desktop.bottom = 1080;
    desktop.primary = i == 0;
    SimPhysicalMonitor physical;
    physical.description = utf16(screen.description);
    physical.brightness = screen.brightness;
    physical.input_source = screen.input_source;
    desktop.physical.push_back(physical);
    rig.desktop_monitors.push_back(desktop);
  }
  return rig;
}

std::string screen_id(const SimScreen& screen) { return screen.device + ":0"; }

std::string screen_key(const SimScreen& screen) { return ascii_lower(screen.device_path.value_or("")); }

fs::path fresh_folder(std::string_view name) {
  // One folder per run as well, so builds testing side by side never share files.
  static const std::string run = std::to_string(std::random_device{}());
  const fs::path folder = fs::temp_directory_path() / ("sorivane-controller-" + run + "-" + std::string(name));
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

void write_file(const fs::path& path, std::string_view bytes) {
  // Binary mode keeps line breaks as given, and the temporary stream closes at the end of the
  // statement, so the file is complete on return.
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened gives nothing, while an empty one gives an empty string.
std::optional<std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void ControllerTest::SetUp() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  folder_ = fresh_folder(std::string(info->test_suite_name()) + "-" + info->name());
  // The "app" folder is named here but not created.
  settings_path_ = folder_ / "app" / "profiles.json";
}

void ControllerTest::TearDown() {
  EXPECT_EQ(lock_violations_, 0) << "a monitor call ran while the state lock was held";
  // Tests that work on files alone do not start a controller, so there may be no rig to check.
  if (api_) {
    EXPECT_EQ(api_->violations(), std::vector<std::string>{});
  }
  controller_.reset();
  fs::remove_all(folder_);
}

void ControllerTest::make_api(const std::vector<SimScreen>& screens) {
  api_ = std::make_unique<SimMonitorApi>(make_rig(screens));
  api_->set_call_observer([this](const SimMonitorApi::Call&) {
    if (state_lock_held_by_this_thread()) ++lock_violations_;
  });
  access_ = std::make_unique<CountingMonitorAccess>(*api_);
}

void ControllerTest::start(const std::vector<SimScreen>& screens, Settings settings,
                           std::optional<std::string> storage_error) {
  make_api(screens);
  controller_ = std::make_shared<Controller>(settings_path_, std::move(settings), std::move(storage_error), services());
}

void ControllerTest::start_without_path(const std::vector<SimScreen>& screens) {
  make_api(screens);
  controller_ = std::make_shared<Controller>(std::nullopt, Settings{}, std::nullopt, services());
}

void ControllerTest::poison_state_lock() {
  // The wake-up throws out of record_notice while the state lock is held. The flag resets itself,
  // so later wake-ups work normally.
  wake_.throw_next = true;
  EXPECT_THROW((void)controller_->record_notice("t", {BrightnessChange{"m", 1}}, {}), std::runtime_error);
}

ControlSnapshot ControllerTest::snap() {
  auto snapshot = controller_->snapshot();
  EXPECT_TRUE(snapshot.has_value());
  return snapshot.value_or(ControlSnapshot{});
}

}  // namespace sorivane::test
