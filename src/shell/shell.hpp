#pragma once
// The web-view application shell as the program sees it. One shell lives for the whole process and is the
// application handle: any thread may keep a reference and call it. Window requests and queries made off
// the UI thread are carried out there, in order, and waited for; made on the UI thread they run at once.
// Emits never wait.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.hpp"
#include "base/result.hpp"
#include "shell/async_runtime.hpp"
#include "shell/command_call.hpp"
#include "shell/geometry.hpp"
#include "shell/state_registry.hpp"
#include "shell/tray.hpp"
#include "shell/window.hpp"

namespace sorivane {

// The window that holds the keyboard focus, and the top-level window it belongs to, by native handle.
struct ForegroundWindow {
  std::uintptr_t window = 0;
  std::uintptr_t root_ancestor = 0;
  bool operator==(const ForegroundWindow&) const = default;
};

class Shell {
 public:
  virtual ~Shell() = default;

  // Null when no window has the label.
  virtual std::shared_ptr<Window> window(std::string_view label) = 0;
  virtual std::vector<std::shared_ptr<Window>> windows() = 0;
  // Fails when the label is taken.
  virtual Result<std::shared_ptr<Window>> build_window(const WindowSpec& config) = 0;

  // Sends the event to every page; the payload is JSON text and reaches the listeners parsed.
  virtual Status emit_all(std::string_view event, std::string payload_json) = 0;

  // Nothing when no monitor contains the point (physical screen pixels).
  virtual Result<std::optional<MonitorArea>> monitor_at(double x, double y) = 0;
  virtual Result<std::optional<MonitorArea>> primary_monitor() = 0;

  // The pointer position in physical screen pixels.
  virtual Result<PhysPoint> cursor_position() = 0;
  // Nothing when no window has the focus.
  virtual std::optional<ForegroundWindow> foreground_window() = 0;

  // The per-user application-data folder of the application.
  virtual Result<std::filesystem::path> app_data_folder() = 0;

  // The shell keeps the icon for the rest of the process.
  virtual Status build_tray(TraySpec config, TrayHandlers handlers) = 0;
  // Whether a tray host shows the icon now; one may come and go while the program runs.
  virtual bool tray_hosted() = 0;

  // Ends the event loop and the process with the code.
  virtual void exit(int code) = 0;

  virtual StateRegistry& state() = 0;
  virtual AsyncRuntime& runtime() = 0;
  virtual Clock& clock() = 0;

  virtual bool on_ui_thread() const = 0;
  // Runs the task on the UI thread later; never waits.
  virtual void post_to_ui(std::move_only_function<void()> task) = 0;
};

using WindowEventHandler = std::function<void(Shell&, Window&, WindowEvent&)>;

// What the program installs before the shell starts. The shell creates and shows the configured windows,
// calls `setup` on the UI thread, and delivers no call or event to the handlers before it has returned. A
// failed setup ends the process with code 101.
struct ShellHandlers {
  std::function<Status(Shell&)> setup;
  // Takes the call and answers it (now or later), or returns false, leaving it unanswered, when no
  // command has the name.
  std::function<bool(Shell&, CommandCall&)> invoke;
  std::vector<WindowEventHandler> window_events;
};

// The exit code of a start that cannot go on: a failed setup here, and the program's own fatal stops.
inline constexpr int kFatalExitCode = 101;

// What the shell writes to the standard error stream before it ends the process after a failed setup.
inline std::string setup_failed_message(std::string_view error) { return "setup failed: " + std::string(error); }

}  // namespace sorivane
