#pragma once
// An in-process shell for tests: windows that log every request, configurable monitors, failures injected
// per request, recorded events, focus and close events, tray clicks and menu picks delivered by the test,
// a manual clock, and exit recorded instead of performed. The thread that calls start() is its UI thread.
#include <condition_variable>
#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/bridge.hpp"
#include "shell/shell.hpp"

namespace sorivane {

enum class FakeOp {
  build_window,
  show,
  hide,
  minimize,
  unminimize,
  set_focus,
  destroy,
  is_visible,
  set_size,
  outer_size,
  set_position,
  set_theme,
  set_ignore_cursor_events,
  native_handle,
  emit,
  monitor_at,
  primary_monitor,
  app_data_folder,
  build_tray,
  cursor_position,
  foreground_window,
};

struct FakeMonitor {
  MonitorArea area;
  bool primary = false;
};

struct FakeShellOptions {
  // Built and shown by start() before setup runs.
  std::vector<WindowSpec> configured_windows;
  std::string version = "0.1.0";
  // Null allows every shell operation to every window.
  ShellPermissionCheck allows;
  std::vector<FakeMonitor> monitors;
  Result<std::filesystem::path> app_data_folder = std::filesystem::path("/fake/app-data");
  // Physical pixels per logical pixel of every window.
  double window_scale = 1.0;
  // Added to the outer size of a decorated window.
  PhysSize decoration{0, 0};
  PhysPoint cursor{0, 0};
  std::optional<ForegroundWindow> foreground;
  // As on Windows, where the taskbar's notification area is always there.
  bool tray_hosted = true;
};

// What a window looks like now.
struct FakeWindowState {
  WindowSpec config;
  LogicalSize inner;
  bool visible = false;
  bool minimized = false;
  bool focused = false;
  bool ignores_cursor = false;
  Theme theme = Theme::none;
  std::optional<PhysPoint> position;
};

struct EmittedEvent {
  std::string event;
  std::string payload;
  bool operator==(const EmittedEvent&) const = default;
};

// An event as one page listener received it.
struct PageEvent {
  std::string window_label;
  std::string event;
  std::uint64_t listener_id = 0;
  std::uint64_t handler = 0;
  std::string payload;
};

class FakeShell final : public Shell {
 public:
  FakeShell(FakeShellOptions options, ShellHandlers handlers);
  ~FakeShell() override;

  // Builds the configured windows and runs setup; a failed setup records exit code 101.
  Status start();

  // From now on the operation fails with the text: on the window with the label, or, with no label, on
  // every window and for the shell-level operations.
  void inject_failure(FakeOp op, std::string text, std::string label = {});
  void clear_failures();
  void set_monitors(std::vector<FakeMonitor> monitors);
  void set_cursor(PhysPoint position);
  void set_foreground(std::optional<ForegroundWindow> foreground);
  void set_tray_hosted(bool hosted);
  // The native handle the window answers with.
  std::uintptr_t handle_of(std::string_view label) const;

  // A call from the page of the window; the future holds its answer once it is given.
  std::shared_future<Result<std::string>> call(std::string label, std::string command, std::string args_json = "{}",
                                               CallPayload::Kind kind = CallPayload::Kind::json);
  void deliver_focus(std::string_view label, bool gained);
  // True when a handler kept the window; otherwise it is closed.
  bool deliver_close(std::string_view label);
  void click_tray(const TrayEvent& event);
  void pick_menu(std::string_view item_id);
  // Runs what was posted to the UI thread so far.
  void run_posted();

  // Blocks until another thread has removed the window; for tests whose worker threads act on the shell.
  void wait_for_window_gone(std::string_view label) const;

  std::vector<std::string> log() const;
  // Blocks until the log holds the entry `count` times; for work that other threads finish.
  void wait_for_log(std::string_view entry, std::size_t count = 1) const;
  std::vector<EmittedEvent> emitted() const;
  std::vector<PageEvent> page_events() const;
  std::optional<FakeWindowState> window_state(std::string_view label) const;
  std::optional<TraySpec> tray() const;
  std::optional<int> exit_code() const;
  std::optional<std::string> setup_error() const;
  ManualClock& manual_clock() { return clock_; }

  // Shell
  std::shared_ptr<Window> window(std::string_view label) override;
  std::vector<std::shared_ptr<Window>> windows() override;
  Result<std::shared_ptr<Window>> build_window(const WindowSpec& config) override;
  Status emit_all(std::string_view event, std::string payload_json) override;
  Result<std::optional<MonitorArea>> monitor_at(double x, double y) override;
  Result<std::optional<MonitorArea>> primary_monitor() override;
  Result<PhysPoint> cursor_position() override;
  std::optional<ForegroundWindow> foreground_window() override;
  Result<std::filesystem::path> app_data_folder() override;
  Status build_tray(TraySpec config, TrayHandlers handlers) override;
  bool tray_hosted() override;
  void exit(int code) override;
  StateRegistry& state() override { return state_; }
  AsyncRuntime& runtime() override { return *runtime_; }
  Clock& clock() override { return clock_; }
  bool on_ui_thread() const override;
  void post_to_ui(std::move_only_function<void()> task) override;

 private:
  class FakeWindow;
  friend class FakeWindow;

  // Logs the request and gives the injected failure, if any; call with mutex_ held.
  Status request(FakeOp op, const std::string& label, std::string entry);
  void run_window_handlers(std::string_view label, WindowEvent& event);
  void remove_window(const std::string& label);
  // A copy of the tray's handlers, to run without the lock; nothing before the tray is built.
  std::optional<TrayHandlers> built_tray_handlers() const;

  FakeShellOptions options_;
  ShellHandlers handlers_;
  Bridge bridge_;
  ManualClock clock_;
  StateRegistry state_;
  std::unique_ptr<AsyncRuntime> runtime_;
  std::thread::id ui_thread_;

  mutable std::mutex mutex_;
  // Notified after each logged request and each removed window.
  mutable std::condition_variable changed_;
  std::map<std::string, FakeWindowState, std::less<>> windows_;
  std::map<std::string, std::shared_ptr<FakeWindow>, std::less<>> handles_;
  std::map<std::pair<FakeOp, std::string>, std::string> failures_;
  std::vector<std::string> log_;
  std::vector<EmittedEvent> emitted_;
  std::vector<PageEvent> page_events_;
  std::optional<TraySpec> tray_;
  TrayHandlers tray_handlers_;
  std::optional<int> exit_code_;
  std::optional<std::string> setup_error_;
  std::vector<std::move_only_function<void()>> posted_;
};

}  // namespace sorivane
