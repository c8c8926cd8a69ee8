#pragma once
// The program's handlers on the fake shell, with the real Controller over the simulated rig, a private
// settings folder and a hardware-control lock of the test's own (so poisoning it stays inside one test).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/poison_mutex.hpp"
#include "controller/controller.hpp"
#include "controller/osd_signal.hpp"
#include "desktop/setup.hpp"
#include "fake_key_state.hpp"
#include "platform/fake/transition_zone.hpp"
#include "platform/monitor/sim/sim_monitor_api.hpp"
#include "shell/fake/fake_shell.hpp"
#include "shell/fake/fake_shortcut_service.hpp"

namespace sorivane::test {

namespace fs = std::filesystem;

// Polls until the predicate holds (a bounded real wait for another thread's work, never for a timer).
template <class Predicate>
bool eventually(Predicate predicate) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!predicate()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::yield();
  }
  return true;
}

// A stop for a monitor call: the first thread that reaches it waits there until the test opens it.
class Latch {
 public:
  void arrive_and_wait();
  void wait_for_arrival();
  void open();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool arrived_ = false;
  bool open_ = false;
};

inline WindowSpec window_spec(std::string label, std::string page) {
  WindowSpec config;
  config.label = std::move(label);
  config.page = std::move(page);
  return config;
}

// The monitor ids of the built-in rig.
inline constexpr const char* kFirstMonitor = R"(\\.\DISPLAY1:0)";
inline constexpr const char* kSecondMonitor = R"(\\.\DISPLAY2:0)";

class DesktopTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Stops the hotkey threads, then drops the shell.
  void stop_shell();
  // Builds the shell with the program's handlers (a fresh rig and controller each time).
  void build_shell();
  // build_shell, then the shell's start with setup; the outcome of setup.
  Status start();
  // A call from the settings window, waited for (bounded, so a lost answer fails instead of hanging).
  Result<std::string> call(const std::string& command, const std::string& args = "{}");
  std::shared_future<Result<std::string>> call_later(const std::string& command, const std::string& args = "{}");
  static Result<std::string> answer_of(const std::shared_future<Result<std::string>>& future);
  std::shared_ptr<Controller> controller() { return shell_->state().get<Controller>(); }
  ControlSnapshot snapshot() { return controller()->snapshot().value(); }

  // Before start().
  FakeShellOptions options_;
  SimRig rig_;
  // What setup starts as the OSD worker: nothing, so tests drive the worker themselves.
  WorkerStart osd_starter_ = [](Shell&, std::shared_ptr<Controller>) {};
  // False: the service did not start, so the program never installs it.
  bool shortcut_service_opens_ = true;

  fs::path folder_;
  std::unique_ptr<SimMonitorApi> api_;
  std::unique_ptr<ApiMonitorAccess> access_;
  OsdSignalSlot osd_;
  TransitionZone clock_{std::chrono::minutes{0}, {}, WallClockTime{std::chrono::seconds{1'700'000'000}}};
  // The controllers setup handed to the background ticker; no ticker thread runs in these tests.
  std::vector<std::shared_ptr<Controller>> ticker_starts_;
  PoisonMutex hardware_lock_;
  std::shared_ptr<FakeShortcutService> shortcuts_;
  std::shared_ptr<FakeKeyState> keys_;
  std::unique_ptr<FakeShell> shell_;
};

}  // namespace sorivane::test
