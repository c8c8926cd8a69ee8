/*
 * Runs the GTK main loop that hosts a set of WebKit windows and carries traffic between their
 * pages and the application's handlers. run() brings up GTK on X11, builds the configured windows
 * and then lets setup run as the first posted task; page calls and window events that arrive
 * before setup succeeds wait in a queue. A script message is parsed, checked against the window's
 * token and address, handed to the bridge and answered later by a task on the UI thread. Events
 * travel the other way, from emit_all through a posted task into each listening page. The window
 * table is guarded by a mutex, while GTK and WebKit objects are touched on the UI thread, reached
 * through post_to_ui when the caller need not wait and run_on_ui when it needs the result.
 */
#include "shell/gtk/gtk_shell.hpp"

#include <gdk/gdkx.h>
// Xlib's macro would shadow the project's Status.
#undef Status

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "base/json_text.hpp"
#include "base/message.hpp"
#include "platform/app_data.hpp"
#include "shell/asset_serving.hpp"
#include "shell/gtk/gtk_internal.hpp"
#include "shell/gtk/x11_desktop.hpp"

namespace sorivane {
namespace {

// Only a page or frame that is not the application's own is refused with this.
constexpr const char* kForeignCallText = "bridge calls are accepted only from the application's own page";
// Failures a command can return; the page shows them.
constexpr const char* kLabelTakenText = "標籤為 {} 的視窗已存在";
constexpr const char* kNoDisplayText = "沒有可用的 X 顯示連線";

// Returning G_SOURCE_REMOVE makes the task run once; GLib then calls delete_posted_task, so the
// task must not free itself.
gboolean run_posted_task(gpointer data) {
  (*static_cast<std::move_only_function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void delete_posted_task(gpointer data) { delete static_cast<std::move_only_function<void()>*>(data); }

// The page's answer: {"ok":true,"value":...} or {"ok":false,"error":"..."}, parsed by the bridge script.
std::string reply_envelope(const Result<std::string>& outcome) {
  // A success is spliced in unescaped, so it must already be JSON text: 3 gives
  // {"ok":true,"value":3}, and a string result needs its own quotes. An error is plain text and is
  // escaped by the JSON writer.
  if (outcome) return R"({"ok":true,"value":)" + *outcome + "}";
  return dump_compact(OrderedJson{{"ok", false}, {"error", outcome.error()}});
}

// A reply held until its answer comes; answered and released on the UI thread.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* context;

  // Call once: it gives up both references taken in handle_message. The string value has to be
  // made while the context is still held, and the struct itself stays for the caller to delete.
  void send(const std::string& envelope) {
    JSCValue* value = jsc_value_new_string(context, envelope.c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  }
};

struct BridgeMessage {
  std::string token;
  std::string command;
  std::string args;
};

// Accepts only a string holding a JSON object with three string members. args is itself JSON text
// and is passed on unparsed, so "args":"{}" is accepted and "args":{} is not.
std::optional<BridgeMessage> read_message(JSCValue* message) {
  if (!jsc_value_is_string(message)) return std::nullopt;
  char* text = jsc_value_to_string(message);
  // With exceptions turned off, malformed text yields a discarded value, which the is_object test
  // below turns away.
  auto parsed = nlohmann::json::parse(text, nullptr, false);
  g_free(text);
  if (!parsed.is_object()) return std::nullopt;
  const auto token = parsed.find("token");
  const auto command = parsed.find("command");
  const auto args = parsed.find("args");
  if (token == parsed.end() || command == parsed.end() || args == parsed.end() || !token->is_string() ||
      !command->is_string() || !args->is_string())
    return std::nullopt;
  return BridgeMessage{token->get<std::string>(), command->get<std::string>(), args->get<std::string>()};
}

// GDK reports monitors in logical pixels, and the rest of the shell works in physical ones. At
// scale 2 a monitor at x 1920 sized 1920 by 1080 becomes x 3840, 3840 by 2160. No monitor gives an
// empty result, which primary_monitor relies on.
std::optional<MonitorArea> monitor_area(GdkMonitor* monitor) {
  if (!monitor) return std::nullopt;
  const int scale = gdk_monitor_get_scale_factor(monitor);
  GdkRectangle full{}, work{};
  gdk_monitor_get_geometry(monitor, &full);
  gdk_monitor_get_workarea(monitor, &work);
  auto physical = [scale](const GdkRectangle& r) {
    return PhysRect{r.x * scale, r.y * scale, r.width * scale, r.height * scale};
  };
  return MonitorArea{physical(full), physical(work), static_cast<double>(scale)};
}

}  // namespace

guint32 GtkShell::user_time() const {
  GdkDisplay* display = gdk_display_get_default();
  const guint32 seen = display && GDK_IS_X11_DISPLAY(display) ? gdk_x11_display_get_user_time(display) : 0;
  // X times wrap around; the later of the two is the one ahead by less than half the range.
  return static_cast<std::int32_t>(user_time_ - seen) > 0 ? user_time_ : seen;
}

// Falls back to 1 without a screen or root window, so callers can divide by it: at scale 2,
// physical 300 is GDK 150.
int display_scale() {
  GdkScreen* screen = gdk_screen_get_default();
  GdkWindow* root = screen ? gdk_screen_get_root_window(screen) : nullptr;
  return root ? std::max(1, gdk_window_get_scale_factor(root)) : 1;
}

// bridge_ is built from context_ and handlers_ after the parameters have been moved into them, so
// those two members must stay declared ahead of it.
GtkShell::GtkShell(GtkShellContext context, ShellHandlers handlers)
    : context_(std::move(context)),
      handlers_(std::move(handlers)),
      bridge_(BridgeConfig{context_.version, context_.allows}, handlers_.invoke),
      ui_thread_(std::this_thread::get_id()),
      page_loads_(*this, clock()) {}

Result<int> GtkShell::run() {
  // Global shortcuts and the tray need X11, also under a Wayland session.
  gdk_set_allowed_backends("x11");
  // The backend choice above only counts if it is made before GTK opens the display here.
  if (!gtk_init_check(nullptr, nullptr)) {
    return fail(
        "cannot open an X11 display: set DISPLAY to a running X server, or start one around the program, for "
        "example with xvfb-run -a");
  }
  // Set again because the thread that runs the loop is the UI thread, whichever thread constructed
  // the shell.
  ui_thread_ = std::this_thread::get_id();
  gboolean prefer_dark = FALSE;
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &prefer_dark, nullptr);
  // Kept from before any theme is applied, so that Theme::none can return to it.
  initial_prefer_dark_ = prefer_dark;

  set_default_window_icon();
  // The context, its scheme and the automation switch must be in place before the first window,
  // whose view is created from this context and starts loading at once.
  web_context_ = webkit_web_context_new();
  register_app_scheme(web_context_, context_);
  if (context_.automation_allowed) allow_automation();
  for (const auto& config : context_.windows) {
    auto built = build_window(config);
    if (!built) return fail(built.error());
  }
  // Posted rather than called, so setup runs inside the main loop with the configured windows
  // already in the table.
  post_to_ui([this] { run_setup(); });
  gtk_main();
  return exit_code_.value_or(0);
}

// Window lists and task switchers show it for every window, those built later included.
void GtkShell::set_default_window_icon() {
  GdkPixbuf* icon = pixbuf_from_rgba(context_.window_icon_rgba, context_.window_icon_side, context_.window_icon_side);
  if (!icon) return;
  gtk_window_set_default_icon(icon);
  g_object_unref(icon);
}

void GtkShell::allow_automation() {
  webkit_web_context_set_automation_allowed(web_context_, TRUE);
  g_signal_connect(web_context_, "automation-started", G_CALLBACK(on_automation_started), this);
}

void GtkShell::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
  auto* shell = static_cast<GtkShell*>(self);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, shell->context_.identifier.c_str());
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  // Numbering restarts with each session, so its first view is the configured window again.
  shell->automation_views_ = 0;
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), self);
}

// The session's first browsing context is the first configured window; each further one it asks for is a
// new window of the same page, labelled "automation-{n}", so tests can act as a page of another window.
WebKitWebView* GtkShell::on_create_web_view(WebKitAutomationSession*, gpointer self) {
  auto* shell = static_cast<GtkShell*>(self);
  if (shell->context_.windows.empty()) return nullptr;
  WindowSpec config = shell->context_.windows.front();
  const std::uint64_t count = shell->automation_views_++;
  if (count > 0) config.label = "automation-" + std::to_string(count);
  // A label still in the table is reused; otherwise the window is built. Count 0 keeps the
  // configured label and normally finds the window made by run(), while count 1 asks for
  // "automation-1".
  std::shared_ptr<Window> window = shell->window(config.label);
  if (!window) {
    auto built = shell->build_window(config);
    if (!built) return nullptr;
    window = *built;
  }
  return std::static_pointer_cast<GtkAppWindow>(window)->view();
}

void GtkShell::run_setup() {
  Status outcome = handlers_.setup ? handlers_.setup(*this) : Status{};
  if (!outcome) {
    std::fprintf(stderr, "%s\n", setup_failed_message(outcome.error()).c_str());
    // ready_ stays false on this path, so the waiting deliveries are not run while the loop is
    // ending.
    exit(kFatalExitCode);
    return;
  }
  // Set before the queue is drained, and the queue is moved out first: a delivery that calls
  // deliver() again runs its work directly instead of growing the vector being iterated.
  ready_ = true;
  auto waiting = std::move(waiting_deliveries_);
  for (auto& delivery : waiting) delivery();
}

// Holds work back until setup has succeeded, then runs it in the caller's own stack. The queue has
// no lock of its own.
void GtkShell::deliver(std::function<void()> delivery) {
  if (ready_) {
    delivery();
  } else {
    waiting_deliveries_.push_back(std::move(delivery));
  }
}

void GtkShell::handle_message(GtkAppWindow& window, JSCValue* message, WebKitScriptMessageReply* reply) {
  // Both references outlive this signal handler, because the answer may come long after it
  // returns.
  auto* pending = new PendingReply{webkit_script_message_reply_ref(reply),
                                   JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)))};
  // The answer may be given on another thread, so sending is posted to the UI thread. Each call
  // sends and deletes pending, so it must be answered no more than once.
  auto answer = std::make_shared<CommandReply>([this, pending](Result<std::string> outcome) {
    post_to_ui([pending, envelope = reply_envelope(outcome)] {
      pending->send(envelope);
      delete pending;
    });
  });
  const auto parsed = read_message(message);
  const char* page_uri = webkit_web_view_get_uri(window.view());
  // Both tests must pass: the token ties the message to the script injected into this window, and
  // the address shows that the view is still on the application's origin. A view without an
  // address is refused too.
  if (!parsed || !window.holds_token(parsed->token) || !page_uri || !is_app_url(page_uri)) {
    answer->reject(kForeignCallText);
    return;
  }
  CommandCall call{window.label(), parsed->command, CallPayload{CallPayload::Kind::json, parsed->args}, answer};
  auto shared_window = window.shared_from_this();
  // The captured pointer keeps the window object alive while the call waits for setup.
  deliver([this, shared_window, call = std::move(call)]() mutable { bridge_.handle(*this, std::move(call)); });
}

// Handlers run in order on the same event object, so a close prevented by one of them is visible
// to the later ones and to the caller that reads the event afterwards.
void GtkShell::handle_window_event(GtkAppWindow& window, WindowEvent& event) {
  for (const auto& handler : handlers_.window_events) handler(*this, window, event);
}

void GtkShell::forget_window(const std::string& label) {
  bridge_.forget_page(label);
  std::shared_ptr<GtkAppWindow> last;  // released after the lock: the window may end with it
  std::lock_guard lock(mutex_);
  const auto found = windows_.find(label);
  if (found == windows_.end()) return;
  last = std::move(found->second);
  windows_.erase(found);
}

// The setting belongs to the whole process, so a theme set through one window changes them all.
void GtkShell::apply_theme(Theme theme) {
  const gboolean dark = theme == Theme::none ? initial_prefer_dark_.value_or(FALSE) : theme == Theme::dark;
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", dark, nullptr);
}

std::shared_ptr<Window> GtkShell::window(std::string_view label) {
  std::lock_guard lock(mutex_);
  const auto found = windows_.find(label);
  return found == windows_.end() ? nullptr : found->second;
}

std::shared_ptr<GtkAppWindow> GtkShell::app_window(std::string_view label) {
  // The cast holds because the table stores GtkAppWindow objects; a null result stays null.
  return std::static_pointer_cast<GtkAppWindow>(window(label));
}

// Returns a copy, so callers can walk the list and close windows without holding the lock.
std::vector<std::shared_ptr<Window>> GtkShell::windows() {
  std::lock_guard lock(mutex_);
  std::vector<std::shared_ptr<Window>> result;
  for (const auto& [label, window] : windows_) result.push_back(window);
  return result;
}

Result<std::shared_ptr<Window>> GtkShell::build_window(const WindowSpec& config) {
  // The body runs on the UI thread as one task and may capture by reference because the caller
  // waits for its result. The lock is dropped between the label check and the insertion, since
  // live_window() takes it too.
  return run_on_ui([&]() -> Result<std::shared_ptr<Window>> {
    {
      std::lock_guard lock(mutex_);
      if (windows_.contains(config.label)) return fail(format_message(kLabelTakenText, config.label));
    }
    const auto related = live_window();
    auto window = std::make_shared<GtkAppWindow>(*this, config, related ? related->view() : nullptr);
    {
      std::lock_guard lock(mutex_);
      // Inserted before loading and showing, so that signals raised by either find the window in
      // the table.
      windows_.emplace(config.label, window);
    }
    page_loads_.load(*window);
    if (config.visible) {
      if (auto shown = window->show(); !shown) return fail(shown.error());
    }
    return std::shared_ptr<Window>(window);
  });
}

// Picks the window whose web process a new view will share. One that shows a page wins over one
// still loading; closed windows have no view and are skipped. Null means the new view starts from
// the web context.
std::shared_ptr<GtkAppWindow> GtkShell::live_window() const {
  std::lock_guard lock(mutex_);
  std::shared_ptr<GtkAppWindow> loading;
  for (const auto& [label, window] : windows_) {
    if (!window->view()) continue;
    if (window->shows_page()) return window;
    if (!loading) loading = window;
  }
  return loading;
}

Status GtkShell::emit_all(std::string_view event, std::string payload_json) {
  // The event name is copied because the view may dangle by the time the task runs. Success here
  // means only that the event was queued.
  post_to_ui([this, event = std::string(event), payload = std::move(payload_json)] { send_event(event, payload); });
  return {};
}

void GtkShell::send_event(const std::string& event, const std::string& payload) {
  for (const auto& delivery : bridge_.deliveries(event)) {
    auto target = app_window(delivery.window_label);
    // The listener's window may have closed since it registered.
    if (!target || !target->view()) continue;
    const char* page_uri = webkit_web_view_get_uri(target->view());
    if (!page_uri || !is_app_url(page_uri)) continue;
    GVariantBuilder arguments;
    g_variant_builder_init(&arguments, G_VARIANT_TYPE_VARDICT);
    // Handler and listener ids go as doubles, the number type of JavaScript, which is exact for
    // integers up to 2^53.
    g_variant_builder_add(&arguments, "{sv}", "handler", g_variant_new_double(double(delivery.handler)));
    g_variant_builder_add(&arguments, "{sv}", "id", g_variant_new_double(double(delivery.listener_id)));
    g_variant_builder_add(&arguments, "{sv}", "event", g_variant_new_string(event.c_str()));
    g_variant_builder_add(&arguments, "{sv}", "payload", g_variant_new_string(payload.c_str()));
    webkit_web_view_call_async_javascript_function(target->view(), kDispatchEventBody, -1,
                                                   g_variant_builder_end(&arguments), nullptr, nullptr, nullptr,
                                                   nullptr, nullptr);
  }
}

Result<std::optional<MonitorArea>> GtkShell::monitor_at(double x, double y) {
  return run_on_ui([&]() -> Result<std::optional<MonitorArea>> {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return fail(kNoDisplayText);
    // GDK answers with the nearest monitor; a point outside all of them is on none.
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
      auto area = monitor_area(gdk_display_get_monitor(display, i));
      if (area && area->full.contains(x, y)) return area;
    }
    // No match is a success with an empty value; failure is kept for a missing display.
    return std::optional<MonitorArea>();
  });
}

Result<std::optional<MonitorArea>> GtkShell::primary_monitor() {
  return run_on_ui([&]() -> Result<std::optional<MonitorArea>> {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return fail(kNoDisplayText);
    // X11 may have no primary monitor set, which also comes back as an empty value.
    return monitor_area(gdk_display_get_primary_monitor(display));
  });
}

Result<PhysPoint> GtkShell::cursor_position() { return x11_cursor_position(); }

std::optional<ForegroundWindow> GtkShell::foreground_window() { return x11_foreground_window(); }

Result<std::filesystem::path> GtkShell::app_data_folder() { return user_app_data_folder(context_.identifier); }

Status GtkShell::build_tray(TraySpec config, TrayHandlers handlers) {
  return run_on_ui([&]() -> Status {
    auto icon = build_status_icon(*this, std::move(config), std::move(handlers));
    if (!icon) return fail(icon.error());
    // Reached only on success, so a failed build leaves status_icon_ as it was.
    status_icon_ = *icon;
    return {};
  });
}

bool GtkShell::tray_hosted() {
  return run_on_ui([&] { return status_icon_ && status_icon_hosted(status_icon_); });
}

void GtkShell::exit(int code) {
  post_to_ui([this, code] {
    // The first code wins: after exit(101), a later exit(0) still ends with 101. Posting makes
    // this callable from other threads and before the loop has started.
    if (!exit_code_) exit_code_ = code;
    gtk_main_quit();
  });
}

void GtkShell::post_to_ui(std::move_only_function<void()> task) {
  // Adding an idle source is allowed from any thread. The default priority is higher than GLib's
  // usual idle priority, so tasks are not held back behind redrawing.
  g_idle_add_full(G_PRIORITY_DEFAULT, run_posted_task, new std::move_only_function<void()>(std::move(task)),
                  delete_posted_task);
}

Result<int> run_gtk_shell(GtkShellContext context, ShellHandlers handlers) {
  // Never destroyed: detached threads keep using the shell until the process ends.
  auto* shell = new GtkShell(std::move(context), std::move(handlers));
  return shell->run();
}

}  // namespace sorivane
