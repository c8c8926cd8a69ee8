/*
 * An in-memory shell that shows no real windows: it records requests in a log, keeps window state
 * in maps and lets its driver inject failures and events. A typical request takes the mutex, goes
 * through request(), which logs it and looks for an injected failure, and only then changes or
 * reads state. Page calls and listeners run through the same Bridge class as described for every
 * backend. Window, tray and posted callbacks run with the mutex released, because they may call
 * back into the shell and the mutex is not recursive.
 */
#include "shell/fake/fake_shell.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/message.hpp"

namespace sorivane {
namespace {

// %g keeps six significant digits and drops trailing zeros, so 800.0 is logged as "800" and 0.5 as
// "0.5".
std::string number_text(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g", value);
  return buffer;
}

std::string_view theme_name(Theme theme) {
  switch (theme) {
    case Theme::light:
      return "light";
    case Theme::dark:
      return "dark";
    case Theme::none:
      break;
  }
  return "none";
}

// Rounds to the nearest pixel, halves away from zero: 101 at scale 1.5 is 151.5 and gives 152.
std::int32_t scaled(double logical, double scale) { return static_cast<std::int32_t>(std::lround(logical * scale)); }

}  // namespace

// A handle with no window state of its own: each operation looks the state up in the shell by
// label. It keeps a plain reference, so the shell must outlive every use of the handle.
class FakeShell::FakeWindow final : public Window {
 public:
  FakeWindow(FakeShell& shell, std::string label) : shell_(shell), label_(std::move(label)) {}

  const std::string& label() const override { return label_; }

  Status show() override {
    return change(FakeOp::show, "show", [](FakeWindowState& w) {
      w.visible = true;
      // Showing takes the focus only if the spec asks for it and the window can hold it; otherwise
      // the focus flag stays as it was.
      if (w.config.focused && w.config.focusable) w.focused = true;
    });
  }
  Status hide() override {
    return change(FakeOp::hide, "hide", [](FakeWindowState& w) {
      w.visible = false;
      w.focused = false;
    });
  }
  Status minimize() override {
    return change(FakeOp::minimize, "minimize", [](FakeWindowState& w) {
      w.minimized = true;
      w.focused = false;
    });
  }
  Status unminimize() override {
    return change(FakeOp::unminimize, "unminimize", [](FakeWindowState& w) { w.minimized = false; });
  }
  Status set_focus() override {
    // On a window that cannot be focused this succeeds but leaves the flag false. Other windows
    // keep their flags.
    return change(FakeOp::set_focus, "set_focus", [](FakeWindowState& w) { w.focused = w.config.focusable; });
  }
  Status destroy() override {
    std::unique_lock lock(shell_.mutex_);
    if (auto status = live("destroy"); !status) return status;
    if (auto status = shell_.request(FakeOp::destroy, label_, label_ + ".destroy"); !status) return status;
    // remove_window locks the same mutex, so holding it here would deadlock. Unlike deliver_close,
    // this path runs no window event handlers.
    lock.unlock();
    shell_.remove_window(label_);
    return {};
  }
  Result<bool> is_visible() override {
    return query<bool>(FakeOp::is_visible, "is_visible", [](const FakeWindowState& w) { return w.visible; });
  }
  Status set_size(LogicalSize inner) override {
    // The arguments become part of the log entry, as in "main.set_size 800x600", so a wait on the
    // log has to match them exactly.
    return change(FakeOp::set_size, "set_size " + number_text(inner.width) + "x" + number_text(inner.height),
                  [inner](FakeWindowState& w) { w.inner = inner; });
  }
  Result<PhysSize> outer_size() override {
    const double scale = shell_.options_.window_scale;
    const PhysSize decoration = shell_.options_.decoration;
    return query<PhysSize>(FakeOp::outer_size, "outer_size", [scale, decoration](const FakeWindowState& w) {
      // The inner size is scaled first and the decoration, already in physical pixels, is added
      // after. For 800x600 at scale 1.5 with a decoration of 16x39 this gives 1216x939.
      PhysSize size{scaled(w.inner.width, scale), scaled(w.inner.height, scale)};
      if (w.config.decorations) {
        size.width += decoration.width;
        size.height += decoration.height;
      }
      return size;
    });
  }
  Status set_position(PhysPoint position) override {
    return change(FakeOp::set_position, format_message("set_position {},{}", position.x, position.y),
                  [position](FakeWindowState& w) { w.position = position; });
  }
  Status set_theme(Theme theme) override {
    return change(FakeOp::set_theme, "set_theme " + std::string(theme_name(theme)),
                  [theme](FakeWindowState& w) { w.theme = theme; });
  }
  Status set_ignore_cursor_events(bool ignore) override {
    return change(FakeOp::set_ignore_cursor_events,
                  std::string("set_ignore_cursor_events ") + (ignore ? "true" : "false"),
                  [ignore](FakeWindowState& w) { w.ignores_cursor = ignore; });
  }
  Result<std::uintptr_t> native_handle() override {
    // The object's own address serves as the native handle, the same value handle_of returns while
    // the window exists.
    const auto self = reinterpret_cast<std::uintptr_t>(this);
    return query<std::uintptr_t>(FakeOp::native_handle, "native_handle",
                                 [self](const FakeWindowState&) { return self; });
  }

 private:
  // Call with the shell's mutex held. A request on a window that is gone is logged as "{label}.{what} (gone)".
  Status live(std::string_view what) const {
    const auto found = shell_.handles_.find(label_);
    // Compares the object and not just the label: after a window is removed and rebuilt under the
    // same label, an old handle still counts as gone.
    if (found != shell_.handles_.end() && found->second.get() == this) return {};
    shell_.log_.push_back(label_ + "." + std::string(what) + " (gone)");
    shell_.changed_.notify_all();
    return fail(format_message("window {} is gone", label_));
  }

  // The shared path of the state-changing operations. A gone window or an injected failure returns
  // before apply, so the state stays untouched though the attempt is in the log. apply runs under
  // the mutex and must not call the shell.
  Status change(FakeOp op, std::string_view what, const std::function<void(FakeWindowState&)>& apply) {
    std::lock_guard lock(shell_.mutex_);
    if (auto status = live(what); !status) return status;
    if (auto status = shell_.request(op, label_, label_ + "." + std::string(what)); !status) return status;
    // The lookup needs no check: live() found the handle, and both maps gain and lose a label
    // together under this mutex.
    apply(shell_.windows_.find(label_)->second);
    return {};
  }

  // The reading twin of change(): an injected failure replaces the value, and read runs under the
  // mutex.
  template <class T>
  Result<T> query(FakeOp op, std::string_view what, const std::function<T(const FakeWindowState&)>& read) {
    std::lock_guard lock(shell_.mutex_);
    if (auto status = live(what); !status) return fail(status.error());
    if (auto status = shell_.request(op, label_, label_ + "." + std::string(what)); !status)
      return fail(status.error());
    return read(shell_.windows_.find(label_)->second);
  }

  FakeShell& shell_;
  std::string label_;
};

// The bridge is built from the members, as the arguments have been moved away by then, so options_
// and handlers_ must be initialised before it. Without a permission check in the options, every
// shell operation is allowed.
FakeShell::FakeShell(FakeShellOptions options, ShellHandlers handlers)
    : options_(std::move(options)),
      handlers_(std::move(handlers)),
      bridge_(BridgeConfig{options_.version,
                           options_.allows ? options_.allows : [](ShellOperation, std::string_view) { return true; }},
              handlers_.invoke),
      runtime_(std::make_unique<AsyncRuntime>(2)),
      ui_thread_(std::this_thread::get_id()) {}

// The runtime goes first, while the windows its tasks may still touch exist.
FakeShell::~FakeShell() { runtime_.reset(); }

// The calling thread becomes the UI thread. Configured windows are built before setup runs, so
// setup can find them; a window that fails to build ends the start at once, with neither setup run
// nor an exit code recorded.
Status FakeShell::start() {
  ui_thread_ = std::this_thread::get_id();
  for (const auto& config : options_.configured_windows) {
    auto built = build_window(config);
    if (!built) return fail(built.error());
  }
  Status outcome = handlers_.setup ? handlers_.setup(*this) : Status{};
  if (!outcome) {
    std::lock_guard lock(mutex_);
    setup_error_ = setup_failed_message(outcome.error());
    exit_code_ = kFatalExitCode;
  }
  return outcome;
}

void FakeShell::inject_failure(FakeOp op, std::string text, std::string label) {
  std::lock_guard lock(mutex_);
  // Stays in force until clear_failures, and a second injection for the same pair replaces the
  // text. An empty label makes it apply to the operation on any window.
  failures_[{op, std::move(label)}] = std::move(text);
}

void FakeShell::clear_failures() {
  std::lock_guard lock(mutex_);
  failures_.clear();
}

void FakeShell::set_monitors(std::vector<FakeMonitor> monitors) {
  std::lock_guard lock(mutex_);
  options_.monitors = std::move(monitors);
}

// Call with the mutex held. The entry is logged before failures are looked up, so a failed request
// shows up in the log as well.
Status FakeShell::request(FakeOp op, const std::string& label, std::string entry) {
  log_.push_back(std::move(entry));
  changed_.notify_all();
  // The failure for this label is tried before the general one, so a specific text wins when both
  // are set.
  for (const auto& key : {std::pair{op, label}, std::pair{op, std::string()}}) {
    const auto found = failures_.find(key);
    if (found != failures_.end()) return fail(found->second);
  }
  return {};
}

void FakeShell::set_cursor(PhysPoint position) {
  std::lock_guard lock(mutex_);
  options_.cursor = position;
}

void FakeShell::set_foreground(std::optional<ForegroundWindow> foreground) {
  std::lock_guard lock(mutex_);
  options_.foreground = foreground;
}

void FakeShell::set_tray_hosted(bool hosted) {
  std::lock_guard lock(mutex_);
  options_.tray_hosted = hosted;
}

std::uintptr_t FakeShell::handle_of(std::string_view label) const {
  std::lock_guard lock(mutex_);
  const auto found = handles_.find(label);
  return found == handles_.end() ? 0 : reinterpret_cast<std::uintptr_t>(found->second.get());
}

void FakeShell::wait_for_log(std::string_view entry, std::size_t count) const {
  std::unique_lock lock(mutex_);
  // Counts the whole log, including entries from before the call, and is met by count or more.
  // There is no timeout: an entry that never comes blocks the caller forever.
  changed_.wait(lock, [&] { return static_cast<std::size_t>(std::ranges::count(log_, entry)) >= count; });
}

std::shared_future<Result<std::string>> FakeShell::call(std::string label, std::string command, std::string args_json,
                                                        CallPayload::Kind kind) {
  // Shared because the sink is a std::function, which must be copyable, while a promise can only
  // be moved. The reply answers once, so set_value cannot run twice.
  auto answer = std::make_shared<std::promise<Result<std::string>>>();
  std::shared_future<Result<std::string>> future = answer->get_future().share();
  CommandCall call{
      std::move(label), std::move(command), CallPayload{kind, std::move(args_json)},
      std::make_shared<CommandReply>([answer](Result<std::string> outcome) { answer->set_value(std::move(outcome)); })};
  // Runs on the caller's thread with the mutex free. The future may be ready on return, or later
  // if the router keeps the reply.
  bridge_.handle(*this, std::move(call));
  return future;
}

void FakeShell::run_window_handlers(std::string_view label, WindowEvent& event) {
  // The shared pointer keeps the window object alive even if a handler destroys the window; later
  // handlers still run and then see a gone window.
  auto target = window(label);
  if (!target) return;
  for (const auto& handler : handlers_.window_events) handler(*this, *target, event);
}

void FakeShell::deliver_focus(std::string_view label, bool gained) {
  {
    std::lock_guard lock(mutex_);
    const auto found = windows_.find(label);
    if (found == windows_.end()) return;
    // Set before the handlers run, so they see the new state. Only this window changes: moving
    // focus between two windows takes two deliveries.
    found->second.focused = gained;
  }
  auto event = WindowEvent::focus(gained);
  run_window_handlers(label, event);
}

// True only if a handler prevented the close. False means the window was removed or did not exist.
bool FakeShell::deliver_close(std::string_view label) {
  if (!window(label)) return false;
  auto event = WindowEvent::close_request();
  run_window_handlers(label, event);
  if (event.close_prevented()) return true;
  {
    std::lock_guard lock(mutex_);
    // No notification here: remove_window sends it right after, which also wakes those waiting for
    // this entry.
    log_.push_back(std::string(label) + ".closed");
  }
  remove_window(std::string(label));
  return false;
}

void FakeShell::remove_window(const std::string& label) {
  // The page goes first, so that once the window is gone nothing of the removal is left running.
  bridge_.forget_page(label);
  std::lock_guard lock(mutex_);
  windows_.erase(label);
  handles_.erase(label);
  changed_.notify_all();
}

// Returns at once for a label that was never built.
void FakeShell::wait_for_window_gone(std::string_view label) const {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return !windows_.contains(label); });
}

// Nothing until a tray has been built. The copy lets the callbacks run without the mutex.
std::optional<TrayHandlers> FakeShell::built_tray_handlers() const {
  std::lock_guard lock(mutex_);
  if (!tray_) return std::nullopt;
  return tray_handlers_;
}

void FakeShell::click_tray(const TrayEvent& event) {
  const auto handlers = built_tray_handlers();
  if (handlers && handlers->icon_event) handlers->icon_event(*this, event);
}

void FakeShell::pick_menu(std::string_view item_id) {
  const auto handlers = built_tray_handlers();
  if (handlers && handlers->menu_event) handlers->menu_event(*this, item_id);
}

void FakeShell::run_posted() {
  std::vector<std::move_only_function<void()>> tasks;
  {
    std::lock_guard lock(mutex_);
    // Takes the whole batch in one step, so a task posted by a running task waits for the next
    // run_posted instead of extending this one.
    tasks.swap(posted_);
  }
  for (auto& task : tasks) task();
}

std::vector<std::string> FakeShell::log() const {
  std::lock_guard lock(mutex_);
  return log_;
}

std::vector<EmittedEvent> FakeShell::emitted() const {
  std::lock_guard lock(mutex_);
  return emitted_;
}

std::vector<PageEvent> FakeShell::page_events() const {
  std::lock_guard lock(mutex_);
  return page_events_;
}

std::optional<FakeWindowState> FakeShell::window_state(std::string_view label) const {
  std::lock_guard lock(mutex_);
  const auto found = windows_.find(label);
  if (found == windows_.end()) return std::nullopt;
  return found->second;
}

std::optional<TraySpec> FakeShell::tray() const {
  std::lock_guard lock(mutex_);
  return tray_;
}

std::optional<int> FakeShell::exit_code() const {
  std::lock_guard lock(mutex_);
  return exit_code_;
}

std::optional<std::string> FakeShell::setup_error() const {
  std::lock_guard lock(mutex_);
  return setup_error_;
}

std::shared_ptr<Window> FakeShell::window(std::string_view label) {
  std::lock_guard lock(mutex_);
  const auto found = handles_.find(label);
  return found == handles_.end() ? nullptr : found->second;
}

std::vector<std::shared_ptr<Window>> FakeShell::windows() {
  std::lock_guard lock(mutex_);
  std::vector<std::shared_ptr<Window>> result;
  for (const auto& [label, handle] : handles_) result.push_back(handle);
  return result;
}

Result<std::shared_ptr<Window>> FakeShell::build_window(const WindowSpec& config) {
  std::shared_ptr<FakeWindow> handle;
  {
    std::lock_guard lock(mutex_);
    // Logged ahead of the duplicate check, so a refused duplicate also leaves a "build" entry.
    if (auto status = request(FakeOp::build_window, config.label, "build " + config.label); !status)
      return fail(status.error());
    if (handles_.contains(config.label))
      return fail(format_message("a window with the label {} already exists", config.label));
    FakeWindowState state;
    state.config = config;
    state.inner = config.inner_size;
    windows_.emplace(config.label, state);
    handle = std::make_shared<FakeWindow>(*this, config.label);
    handles_.emplace(config.label, handle);
  }
  // Done outside the block because show() locks the mutex itself. It adds a "show" entry after the
  // "build" one; if it fails, the error is returned but the window stays registered.
  if (config.visible) {
    if (auto shown = handle->show(); !shown) return fail(shown.error());
  }
  return std::shared_ptr<Window>(handle);
}

Status FakeShell::emit_all(std::string_view event, std::string payload_json) {
  {
    std::lock_guard lock(mutex_);
    if (auto status = request(FakeOp::emit, {}, "emit " + std::string(event)); !status) return status;
    // Recorded even when no page listens; an injected failure returns earlier, leaving no record
    // and reaching no page.
    emitted_.push_back({std::string(event), payload_json});
  }
  // The bridge is asked with the shell's mutex free, so the two locks are never nested here.
  for (const auto& delivery : bridge_.deliveries(event)) {
    std::lock_guard lock(mutex_);
    // A window may have been removed since the listeners were copied.
    if (!windows_.contains(delivery.window_label)) continue;
    page_events_.push_back(
        {delivery.window_label, std::string(event), delivery.listener_id, delivery.handler, payload_json});
  }
  return {};
}

Result<std::optional<MonitorArea>> FakeShell::monitor_at(double x, double y) {
  std::lock_guard lock(mutex_);
  if (auto status = request(FakeOp::monitor_at, {}, "monitor_at " + number_text(x) + "," + number_text(y)); !status)
    return fail(status.error());
  // The first monitor in list order wins. A point off every monitor is a success with an empty
  // value, distinct from an injected failure.
  for (const auto& monitor : options_.monitors)
    if (monitor.area.full.contains(x, y)) return std::optional<MonitorArea>(monitor.area);
  return std::optional<MonitorArea>();
}

Result<std::optional<MonitorArea>> FakeShell::primary_monitor() {
  std::lock_guard lock(mutex_);
  if (auto status = request(FakeOp::primary_monitor, {}, "primary_monitor"); !status) return fail(status.error());
  for (const auto& monitor : options_.monitors)
    if (monitor.primary) return std::optional<MonitorArea>(monitor.area);
  return std::optional<MonitorArea>();
}

Result<PhysPoint> FakeShell::cursor_position() {
  std::lock_guard lock(mutex_);
  if (auto status = request(FakeOp::cursor_position, {}, "cursor_position"); !status) return fail(status.error());
  return options_.cursor;
}

std::optional<ForegroundWindow> FakeShell::foreground_window() {
  // The return type has no room for an error, so an injected failure has no effect here; the
  // request is only logged.
  std::lock_guard lock(mutex_);
  (void)request(FakeOp::foreground_window, {}, "foreground_window");
  return options_.foreground;
}

Result<std::filesystem::path> FakeShell::app_data_folder() {
  std::lock_guard lock(mutex_);
  if (auto status = request(FakeOp::app_data_folder, {}, "app_data_folder"); !status) return fail(status.error());
  return options_.app_data_folder;
}

Status FakeShell::build_tray(TraySpec config, TrayHandlers handlers) {
  std::lock_guard lock(mutex_);
  if (auto status = request(FakeOp::build_tray, {}, "build_tray"); !status) return status;
  // A later build replaces the spec and handlers together, while a failed one leaves the earlier
  // tray in place.
  tray_ = std::move(config);
  tray_handlers_ = std::move(handlers);
  return {};
}

bool FakeShell::tray_hosted() {
  std::lock_guard lock(mutex_);
  return options_.tray_hosted;
}

void FakeShell::exit(int code) {
  std::lock_guard lock(mutex_);
  log_.push_back(format_message("exit {}", code));
  // The first code stays: exit(0) followed by exit(3) logs both but keeps 0.
  if (!exit_code_) exit_code_ = code;
}

bool FakeShell::on_ui_thread() const { return std::this_thread::get_id() == ui_thread_; }

// The task only waits in the queue until run_posted runs it, even when posted from the UI thread.
void FakeShell::post_to_ui(std::move_only_function<void()> task) {
  std::lock_guard lock(mutex_);
  posted_.push_back(std::move(task));
}

}  // namespace sorivane
