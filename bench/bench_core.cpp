#include "bench_core.hpp"

#include <cstdio>
#include <cstdlib>
#include <future>
#include <random>

#include "base/message.hpp"
#include "desktop/commands/command_router.hpp"
#include "desktop/pages/page_contract.hpp"
#include "desktop/setup.hpp"
#include "desktop/shortcuts/hotkeys.hpp"
#include "desktop/windows/window_events.hpp"
#include "platform/keys/virtual_keys.hpp"
#include "settings/settings_file.hpp"
#include "shell/fake/fake_shortcut_service.hpp"

namespace sorivane::bench {
namespace {

// A fixed local time keeps every run alike.
const WallClockTime kBenchNow{std::chrono::seconds{1'700'000'000}};

}  // namespace

// 7 at width 4 gives "0007", while 12345 stays whole; the comparison keeps the unsigned
// subtraction from wrapping round.
std::string padded(std::size_t number, std::size_t width) {
  std::string digits = std::to_string(number);
  return std::string(width > digits.size() ? width - digits.size() : 0, '0') + digits;
}

// The random number keeps runs with the same name apart, and anything already at that path is
// cleared before use.
ScratchFolder::ScratchFolder(const std::string& name)
    : path_(std::filesystem::temp_directory_path() /
            format_message("sorivane-bench-{}-{}", name, std::random_device{}())) {
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
}

ScratchFolder::~ScratchFolder() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

namespace {

WindowSpec main_window_spec() {
  WindowSpec window;
  window.label = kMainWindowLabel;
  window.page = "index.html";
  return window;
}

// No key is down; the program's own keyboard would be the X server's.
class ReleasedKeyboard final : public VirtualKeyState {
 public:
  bool is_down(KeyCode) override { return false; }
};

}  // namespace

// monitors_ is declared before access_ and so initialised first, which access_ needs because it is
// built from the monitors' api().
BenchCore::BenchCore(std::unique_ptr<BenchMonitors> monitors, const Settings& settings)
    : folder_("core"),
      monitors_(std::move(monitors)),
      access_(std::make_unique<ApiMonitorAccess>(monitors_->api())),
      local_clock_(std::chrono::minutes{60}, {}, kBenchNow) {
  const auto app_data = folder_.path() / "com.sorivane.desktop";
  std::filesystem::create_directories(app_data);
  // Written before the shell starts, into the folder it receives as app_data_folder.
  write_settings_file(app_data / kSettingsFileName, settings);

  FakeShellOptions options;
  options.configured_windows = {main_window_spec()};
  options.app_data_folder = app_data;
  ControllerServices services{*access_, osd_, local_clock_};
  const SetupStarters starters{.ticker = [](Shell&, std::shared_ptr<Controller>) {},
                               .osd = [](Shell&, std::shared_ptr<Controller>) {}};
  // The setup handler copies services and starters because it moves into the shell, which outlives
  // these locals.
  ShellHandlers handlers{
      .setup = [services, starters](Shell& shell) { return setup_app(shell, services, starters); },
      .invoke = CommandRouter(hardware_lock_),
      .window_events = {handle_window_event},
  };
  shell_ = std::make_unique<FakeShell>(options, std::move(handlers));
  // Both services are registered before start(), so they are already in the shell's state when it
  // runs.
  shell_->state().manage<ShortcutService>(std::make_shared<FakeShortcutService>());
  shell_->state().manage<KeyStateSource>(std::make_shared<ReleasedKeyboard>());
  require(shell_->start().has_value(), "starting the core");
}

BenchCore::~BenchCore() {
  // The hotkey threads reach the whole shell; they stop before any of it goes.
  if (auto hotkeys = shell_->state().get<Hotkeys>()) hotkeys->stop();
  // The shell goes while the monitors, the clock and the hardware lock given to the router still
  // exist.
  shell_.reset();
}

// An error from the command is returned for the caller to judge; only 60 seconds without an answer
// ends the run.
Result<std::string> BenchCore::call(const std::string& command, const std::string& args) {
  auto answer = shell_->call(std::string(kMainWindowLabel), command, args);
  require(answer.wait_for(std::chrono::seconds(60)) == std::future_status::ready, command + " was never answered");
  return answer.get();
}

std::shared_ptr<Controller> BenchCore::controller() { return shell_->state().get<Controller>(); }

// std::exit does not unwind the stack, so destructors of local objects do not run after a failed
// check.
void require(bool holds, const std::string& what) {
  if (holds) return;
  std::fprintf(stderr, "benchmark failed: %s\n", what.c_str());
  std::exit(1);
}

}  // namespace sorivane::bench
