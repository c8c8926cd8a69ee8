#pragma once
// The pieces of the GTK shell; everything named "UI thread" here must only be touched on the GTK thread.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "shell/bridge.hpp"
#include "shell/gtk/gtk_shell.hpp"
#include "shell/gtk/page_loads.hpp"

namespace sorivane {

class GtkShell;

// The name of the script message handler the bridge posts to.
inline constexpr const char* kBridgeHandlerName = "sorivane";

// The bridge object and the in-shell flag, injected at document start into the top frame only. The token
// is known only to this script, so a message without it did not come from the bridge of the top frame.
std::string bridge_script(std::string_view token);
// The function body that hands one event to a page callback; its arguments are handler, id, event and
// payload (JSON text), never spliced into the source.
extern const char* const kDispatchEventBody;

// Serves the application origin from the assets, with the security policy as a response header.
void register_app_scheme(WebKitWebContext* context, const GtkShellContext& shell_context);

Result<GtkStatusIcon*> build_status_icon(GtkShell& shell, TraySpec config, TrayHandlers handlers);
// Whether a tray host has taken the icon in.
bool status_icon_hosted(GtkStatusIcon* icon);

// A new image holding a copy of the pixels (straight-alpha RGBA, rows top to bottom), or null when their
// count is not width × height.
GdkPixbuf* pixbuf_from_rgba(const std::vector<std::uint8_t>& rgba, std::uint32_t width, std::uint32_t height);

// GDK units per physical pixel are the display's integer scale on X11.
int display_scale();

class GtkAppWindow final : public Window, public std::enable_shared_from_this<GtkAppWindow> {
 public:
  // UI thread: builds the window and its web view; load_page starts the page, when the shell's page loads
  // (page_loads.hpp) decide. A related view (any live view of the shell) makes the new one share its web
  // process instead of starting one of its own.
  GtkAppWindow(GtkShell& shell, WindowSpec config, WebKitWebView* related);

  const std::string& label() const override { return config_.label; }
  Status show() override;
  Status hide() override;
  Status minimize() override;
  Status unminimize() override;
  Status set_focus() override;
  Status destroy() override;
  Result<bool> is_visible() override;
  Status set_size(LogicalSize inner) override;
  Result<PhysSize> outer_size() override;
  Status set_position(PhysPoint position) override;
  Status set_theme(Theme theme) override;
  Status set_ignore_cursor_events(bool ignore) override;
  Result<std::uintptr_t> native_handle() override;

  // UI thread.
  WebKitWebView* view() const { return view_; }
  bool holds_token(std::string_view token) const { return token == token_; }
  void load_page();
  // Whether a document of the page has been committed in the current page process.
  bool shows_page() const { return shows_page_; }

 private:
  template <class F>
  auto act(F f);
  std::string gone_text() const;
  void connect_signals(WebKitUserContentManager* content);
  // Hands the focus change to the window-event handlers once setup has returned.
  void deliver_focus(bool gained);
  static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_configure(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                             gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self);

  GtkShell& shell_;
  WindowSpec config_;
  std::string token_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  // The GDK size asked for by the last set_size until the window system has applied it, so that the outer
  // size read right after a resize of a shown window is the new one.
  std::optional<std::pair<int, int>> pending_size_;
  bool shows_page_ = false;
};

class GtkShell final : public Shell {
 public:
  GtkShell(GtkShellContext context, ShellHandlers handlers);

  Result<int> run();

  std::shared_ptr<Window> window(std::string_view label) override;
  std::shared_ptr<GtkAppWindow> app_window(std::string_view label);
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
  AsyncRuntime& runtime() override { return shared_async_runtime(); }
  Clock& clock() override { return steady_clock_instance(); }
  bool on_ui_thread() const override { return std::this_thread::get_id() == ui_thread_; }
  void post_to_ui(std::move_only_function<void()> task) override;

  // Runs at once on the UI thread; from another thread, posts and waits for the answer.
  template <class F>
  auto run_on_ui(F&& f) -> std::invoke_result_t<F&>;

  // UI thread, from the signal handlers.
  // Runs the delivery now, or once setup has returned when it has not yet.
  void deliver(std::function<void()> delivery);
  bool ready() const { return ready_; }
  void handle_message(GtkAppWindow& window, JSCValue* message, WebKitScriptMessageReply* reply);
  void handle_window_event(GtkAppWindow& window, WindowEvent& event);
  void forget_window(const std::string& label);
  void forget_page(const std::string& label) { bridge_.forget_page(label); }
  WebKitWebContext* web_context() const { return web_context_; }
  PageLoads& page_loads() { return page_loads_; }
  // The time of the last tray click, so a window shown for it may take the focus.
  void note_user_time(guint32 time) { user_time_ = time; }
  // For a focus request outside any event: the latest user time known.
  guint32 user_time() const;
  bool automation_allowed() const { return context_.automation_allowed; }
  void apply_theme(Theme theme);

 private:
  void run_setup();
  void allow_automation();
  void set_default_window_icon();
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self);
  static WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer self);
  void send_event(const std::string& event, const std::string& payload);
  // A window that is still open, one that shows its page first; null when there is none.
  std::shared_ptr<GtkAppWindow> live_window() const;

  GtkShellContext context_;
  ShellHandlers handlers_;
  Bridge bridge_;
  StateRegistry state_;
  std::thread::id ui_thread_;
  WebKitWebContext* web_context_ = nullptr;
  PageLoads page_loads_;
  std::optional<gboolean> initial_prefer_dark_;

  // UI thread.
  bool ready_ = false;
  std::vector<std::function<void()>> waiting_deliveries_;
  std::optional<int> exit_code_;
  // Browsing contexts the current automation session has asked for.
  std::uint64_t automation_views_ = 0;
  guint32 user_time_ = GDK_CURRENT_TIME;
  GtkStatusIcon* status_icon_ = nullptr;

  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<GtkAppWindow>, std::less<>> windows_;
};

template <class F>
auto GtkShell::run_on_ui(F&& f) -> std::invoke_result_t<F&> {
  using R = std::invoke_result_t<F&>;
  if (on_ui_thread()) return f();
  std::promise<R> answer;
  auto future = answer.get_future();
  post_to_ui([&] { answer.set_value(f()); });
  return future.get();
}

template <class F>
auto GtkAppWindow::act(F f) {
  return shell_.run_on_ui([&]() -> decltype(f()) {
    if (!window_) return fail(gone_text());
    return f();
  });
}

}  // namespace sorivane
