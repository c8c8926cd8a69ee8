/*
 * Runs the program's own setup, command and window handlers on a fake shell, so desktop tests
 * drive the real controller against simulated monitors and keys. SetUp prepares a private folder,
 * the shell options and the rig; start() then builds the shell and runs setup, so a test changes
 * those before calling it. Commands come back as futures that are waited for with a time limit.
 * Teardown goes from the hotkey threads to the shell and then the folder. Latch parks a thread
 * until the test lets it go.
 */
#include "desktop_fixture.hpp"

#include <chrono>
#include <random>

#include "app/window_config.hpp"
#include "desktop/commands/command_router.hpp"
#include "desktop/setup.hpp"
#include "desktop/shortcuts/hotkeys.hpp"
#include "desktop/shortcuts/shortcut_registration.hpp"
#include "desktop/windows/window_events.hpp"
#include "platform/monitor/sim/default_sim_rig.hpp"

namespace sorivane::test {

void Latch::arrive_and_wait() {
  std::unique_lock lock(mutex_);
  arrived_ = true;
  changed_.notify_all();
  // Waiting gives up the mutex, so open() can get in. The flag is never cleared, so once opened
  // the latch lets later arrivals straight through.
  changed_.wait(lock, [&] { return open_; });
}

void Latch::wait_for_arrival() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return arrived_; });
}

void Latch::open() {
  std::lock_guard lock(mutex_);
  open_ = true;
  changed_.notify_all();
}

void DesktopTest::SetUp() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // One folder per run as well, so builds testing side by side never share files.
  static const std::string run = std::to_string(std::random_device{}());
  folder_ = fs::temp_directory_path() /
            ("sorivane-desktop-" + run + "-" + std::string(info->test_suite_name()) + "-" + std::string(info->name()));
  // The run number is fixed for the process, so a test repeated in one run gets the same folder
  // name and must clear it first.
  fs::remove_all(folder_);
  fs::create_directories(folder_);
  // The window the application context declares, as the program's shell builds it before setup.
  options_.configured_windows = {window_spec(std::string(kMainWindow.label), std::string(kMainWindow.page))};
  options_.app_data_folder = folder_ / "com.sorivane.desktop";
  rig_ = default_sim_rig();
}

void DesktopTest::stop_shell() {
  if (!shell_) return;
  // The hotkey threads reach the whole shell; they stop before any of it goes.
  if (auto hotkeys = shell_->state().get<Hotkeys>()) hotkeys->stop();
  shell_.reset();
}

void DesktopTest::TearDown() {
  stop_shell();  // its runtime finishes its work while the rig still exists
  fs::remove_all(folder_);
}

Status DesktopTest::start() {
  build_shell();
  return shell_->start();
}

void DesktopTest::build_shell() {
  // The old shell's setup handler carries services that refer to *access_, so that shell goes
  // before access_ and api_ are replaced.
  stop_shell();
  ticker_starts_.clear();
  api_ = std::make_unique<SimMonitorApi>(rig_);
  access_ = std::make_unique<ApiMonitorAccess>(*api_);
  ControllerServices services{*access_, osd_, clock_};
  ShellHandlers handlers{
      .setup =
          [this, services](Shell& shell) {
            const SetupStarters starters{
                .ticker =
                    [this](Shell&, std::shared_ptr<Controller> controller) {
                      ticker_starts_.push_back(std::move(controller));
                    },
                .osd = osd_starter_,
            };
            return setup_app(shell, services, starters);
          },
      .invoke = CommandRouter(hardware_lock_),
      .window_events = {handle_window_event},
  };
  shell_ = std::make_unique<FakeShell>(options_, std::move(handlers));
  // The shortcut service and the keyboard, as the program installs them before setup.
  shortcuts_ = std::make_shared<FakeShortcutService>();
  keys_ = std::make_shared<FakeKeyState>();
  if (shortcut_service_opens_) shell_->state().manage<ShortcutService>(shortcuts_);
  shell_->state().manage<KeyStateSource>(keys_);
  // The handler keeps a plain pointer, so a press may come only while this shell exists.
  shortcuts_->set_handler([shell = shell_.get()](const Shortcut& shortcut, ShortcutState state) {
    shortcut_event_handler(*shell, shortcut, state);
  });
}

std::shared_future<Result<std::string>> DesktopTest::call_later(const std::string& command, const std::string& args) {
  return shell_->call("main", command, args);
}

Result<std::string> DesktopTest::answer_of(const std::shared_future<Result<std::string>>& future) {
  if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    ADD_FAILURE() << "the call was never answered";
    return fail("no answer");
  }
  return future.get();
}

Result<std::string> DesktopTest::call(const std::string& command, const std::string& args) {
  return answer_of(call_later(command, args));
}

}  // namespace sorivane::test
