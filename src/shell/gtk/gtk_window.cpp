#include <gdk/gdkx.h>
// Xlib's macro would shadow the project's Status.
#undef Status

#include <cmath>
#include <random>

#include "base/message.hpp"
#include "shell/asset_serving.hpp"
#include "shell/gtk/gtk_internal.hpp"

namespace sorivane {
namespace {

// What a command returns when the window cannot do as asked, with the window's label; the page shows it.
constexpr const char* kWindowGoneText = "視窗 {} 已不存在";
constexpr const char* kNoNativeWindowText = "視窗 {} 沒有可用的原生視窗";

std::string random_token() {
  std::random_device source;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (int i = 0; i < 32; ++i) token += kHex[source() % 16];
  return token;
}

// GDK units are logical pixels: physical pixels divided by the display's scale.
int physical_to_gdk(double physical) { return static_cast<int>(std::lround(physical / display_scale())); }
int logical_to_gdk(double logical) { return static_cast<int>(std::lround(logical)); }

WebKitUserContentManager* bridge_content(const std::string& token) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kBridgeHandlerName, nullptr);
  WebKitUserScript* script = webkit_user_script_new(bridge_script(token).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  return content;
}

// Every navigation, in any frame, stays on the application origin; no page opens windows.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri && is_app_url(uri)) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

// The pages need no device, location or notification access.
gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  webkit_permission_request_deny(request);
  return TRUE;
}

// The user cannot resize a window whose least and greatest sizes are one. GTK's own fixed size is not used:
// it follows the web view's natural height, the page's content, which never gets smaller than the last
// viewport, so a window could grow but never shrink again.
void fix_size(GtkWindow* window, GtkWidget* view, int width, int height) {
  gtk_widget_set_size_request(view, width, height);
  GdkGeometry hints{};
  hints.min_width = hints.max_width = width;
  hints.min_height = hints.max_height = height;
  gtk_window_set_geometry_hints(window, nullptr, &hints,
                                static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
}

void apply_flags(GtkWindow* window, GtkWidget* view, const WindowSpec& config) {
  gtk_window_set_title(window, config.title.c_str());
  gtk_window_set_default_size(window, logical_to_gdk(config.inner_size.width),
                              logical_to_gdk(config.inner_size.height));
  if (config.min_inner_size) {
    GdkGeometry hints{};
    hints.min_width = logical_to_gdk(config.min_inner_size->width);
    hints.min_height = logical_to_gdk(config.min_inner_size->height);
    gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  if (!config.resizable)
    fix_size(window, view, logical_to_gdk(config.inner_size.width), logical_to_gdk(config.inner_size.height));
  gtk_window_set_decorated(window, config.decorations);
  gtk_window_set_keep_above(window, config.always_on_top);
  gtk_window_set_skip_taskbar_hint(window, config.skip_taskbar);
  gtk_window_set_skip_pager_hint(window, config.skip_taskbar);
  gtk_window_set_accept_focus(window, config.focusable);
  gtk_window_set_focus_on_map(window, config.focused && config.focusable);
}

}  // namespace

GtkAppWindow::GtkAppWindow(GtkShell& shell, WindowSpec config, WebKitWebView* related)
    : shell_(shell), config_(std::move(config)), token_(random_token()) {
  WebKitUserContentManager* content = bridge_content(token_);
  // Each view keeps settings and a content manager (with its own bridge token) of its own; only the web
  // process is shared. The web context comes from the related view when there is one.
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  // These small pages draw fast enough in software and need no GL compositing.
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  view_ =
      WEBKIT_WEB_VIEW(related ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "settings", settings,
                                             "user-content-manager", content, nullptr)
                              : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", shell_.web_context(), "settings",
                                             settings, "user-content-manager", content, "is-controlled-by-automation",
                                             shell_.automation_allowed() ? TRUE : FALSE, nullptr));
  g_object_unref(settings);

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  apply_flags(GTK_WINDOW(window_), GTK_WIDGET(view_), config_);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  gtk_widget_show(GTK_WIDGET(view_));
  connect_signals(content);
  g_object_unref(content);
}

void GtkAppWindow::load_page() {
  if (view_) webkit_web_view_load_uri(view_, app_page_url(config_.page).c_str());
}

void GtkAppWindow::connect_signals(WebKitUserContentManager* content) {
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(on_focus_in), this);
  g_signal_connect(window_, "focus-out-event", G_CALLBACK(on_focus_out), this);
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view_, "permission-request", G_CALLBACK(on_permission_request), nullptr);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  const std::string signal = std::string("script-message-with-reply-received::") + kBridgeHandlerName;
  g_signal_connect(content, signal.c_str(), G_CALLBACK(on_message), this);
}

void GtkAppWindow::deliver_focus(bool gained) {
  auto window = shared_from_this();
  shell_.deliver([window, gained] {
    auto event = WindowEvent::focus(gained);
    window->shell_.handle_window_event(*window, event);
  });
}

gboolean GtkAppWindow::on_focus_in(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<GtkAppWindow*>(self)->deliver_focus(true);
  return FALSE;
}

gboolean GtkAppWindow::on_focus_out(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<GtkAppWindow*>(self)->deliver_focus(false);
  return FALSE;
}

gboolean GtkAppWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto window = static_cast<GtkAppWindow*>(self)->shared_from_this();
  auto event = WindowEvent::close_request();
  if (window->shell_.ready()) {
    window->shell_.handle_window_event(*window, event);
    return event.close_prevented();
  }
  // Before setup has returned the handlers may not see it yet: keep the window and ask them afterwards.
  window->shell_.deliver([window] {
    auto later = WindowEvent::close_request();
    window->shell_.handle_window_event(*window, later);
    if (!later.close_prevented() && window->window_) gtk_widget_destroy(window->window_);
  });
  return TRUE;
}

gboolean GtkAppWindow::on_configure(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<GtkAppWindow*>(self)->pending_size_.reset();
  return FALSE;
}

void GtkAppWindow::on_destroy(GtkWidget*, gpointer self) {
  auto window = static_cast<GtkAppWindow*>(self)->shared_from_this();
  window->window_ = nullptr;
  window->view_ = nullptr;
  // Whatever waited for this page loads now rather than never.
  window->shell_.page_loads().removed(window->config_.label);
  window->shell_.forget_window(window->config_.label);
}

gboolean GtkAppWindow::on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                  gpointer self) {
  auto* window = static_cast<GtkAppWindow*>(self);
  window->shell_.handle_message(*window, message, reply);
  return TRUE;
}

void GtkAppWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  // A new document starts without listeners; the old page's are gone with it.
  if (event == WEBKIT_LOAD_COMMITTED) {
    auto* window = static_cast<GtkAppWindow*>(self);
    window->shell_.forget_page(window->config_.label);
    window->shows_page_ = true;
    window->shell_.page_loads().committed(*window);
  }
}

// A tray program runs for weeks: a page whose process ended (a crash, the system reclaiming memory) is
// loaded again rather than left as a dead frame.
void GtkAppWindow::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self) {
  auto* window = static_cast<GtkAppWindow*>(self);
  window->shows_page_ = false;
  window->shell_.page_loads().ended(*window, reason);
}

std::string GtkAppWindow::gone_text() const { return format_message(kWindowGoneText, config_.label); }

Status GtkAppWindow::show() {
  return act([&]() -> Status {
    gtk_widget_show(window_);
    shell_.page_loads().shown(*this);
    return {};
  });
}

Status GtkAppWindow::hide() {
  return act([&]() -> Status {
    gtk_widget_hide(window_);
    return {};
  });
}

Status GtkAppWindow::minimize() {
  return act([&]() -> Status {
    gtk_window_iconify(GTK_WINDOW(window_));
    return {};
  });
}

Status GtkAppWindow::unminimize() {
  return act([&]() -> Status {
    gtk_window_deiconify(GTK_WINDOW(window_));
    return {};
  });
}

Status GtkAppWindow::set_focus() {
  return act([&]() -> Status {
    // Outside an event, the last user time: the window manager refuses a focus request without one.
    guint32 time = gtk_get_current_event_time();
    if (time == GDK_CURRENT_TIME) time = shell_.user_time();
    // A window left on another desktop comes to the user's; asked to focus it there, the window manager would
    // only mark it as wanting attention.
    if (GdkWindow* native = gtk_widget_get_window(window_); native && GDK_IS_X11_WINDOW(native))
      gdk_x11_window_move_to_current_desktop(native);
    gtk_window_present_with_time(GTK_WINDOW(window_), time);
    gtk_widget_grab_focus(GTK_WIDGET(view_));
    return {};
  });
}

Status GtkAppWindow::destroy() {
  return act([&]() -> Status {
    gtk_widget_destroy(window_);
    return {};
  });
}

Result<bool> GtkAppWindow::is_visible() {
  return act([&]() -> Result<bool> { return gtk_widget_get_visible(window_) != FALSE; });
}

Status GtkAppWindow::set_size(LogicalSize inner) {
  return act([&]() -> Status {
    const int width = logical_to_gdk(inner.width);
    const int height = logical_to_gdk(inner.height);
    if (!config_.resizable) fix_size(GTK_WINDOW(window_), GTK_WIDGET(view_), width, height);
    gtk_window_resize(GTK_WINDOW(window_), width, height);
    pending_size_ = std::pair{width, height};
    return {};
  });
}

Result<PhysSize> GtkAppWindow::outer_size() {
  return act([&]() -> Result<PhysSize> {
    const int scale = display_scale();
    GdkWindow* native = gtk_widget_get_window(window_);
    if (native && gtk_widget_get_mapped(window_)) {
      GdkRectangle frame{};
      gdk_window_get_frame_extents(native, &frame);
      // The frame keeps its old size until the resize is applied; the border around the content stays.
      // Both sizes come from the window system: GDK's own can lag a resize the server has already made.
      if (pending_size_) {
        int x = 0, y = 0, width = 0, height = 0;
        gdk_window_get_geometry(native, &x, &y, &width, &height);
        frame.width += pending_size_->first - width;
        frame.height += pending_size_->second - height;
      }
      return PhysSize{frame.width * scale, frame.height * scale};
    }
    int width = 0, height = 0;
    gtk_window_get_size(GTK_WINDOW(window_), &width, &height);
    return PhysSize{width * scale, height * scale};
  });
}

Status GtkAppWindow::set_position(PhysPoint position) {
  return act([&]() -> Status {
    gtk_window_move(GTK_WINDOW(window_), physical_to_gdk(position.x), physical_to_gdk(position.y));
    return {};
  });
}

Status GtkAppWindow::set_theme(Theme theme) {
  return act([&]() -> Status {
    shell_.apply_theme(theme);
    return {};
  });
}

Status GtkAppWindow::set_ignore_cursor_events(bool ignore) {
  return act([&]() -> Status {
    gtk_widget_realize(window_);
    GdkWindow* native = gtk_widget_get_window(window_);
    if (!native) return fail(format_message(kNoNativeWindowText, config_.label));
    cairo_region_t* empty = ignore ? cairo_region_create() : nullptr;
    gdk_window_input_shape_combine_region(native, empty, 0, 0);
    if (empty) cairo_region_destroy(empty);
    return {};
  });
}

Result<std::uintptr_t> GtkAppWindow::native_handle() {
  return act([&]() -> Result<std::uintptr_t> {
    gtk_widget_realize(window_);
    GdkWindow* native = gtk_widget_get_window(window_);
    // Only the quick panel's focus check asks, and it drops a failure: no page sees this text.
    if (!native || !GDK_IS_X11_WINDOW(native)) return fail("window " + config_.label + " has no X11 window");
    return static_cast<std::uintptr_t>(gdk_x11_window_get_xid(native));
  });
}

}  // namespace sorivane
