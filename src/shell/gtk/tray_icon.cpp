/*
 * Puts an image with a menu in the desktop's status area and passes clicks and menu picks to the
 * program's handlers. build_status_icon makes one StatusIcon record and gives its address to the
 * signals; the callbacks turn a GTK event into a TrayEvent or an item id and hand it to the
 * shell's deliver. The delivered tasks refer back to the record, so it must outlive them.
 */
#include <cstring>

#include "shell/gtk/gtk_internal.hpp"

namespace sorivane {
namespace {

// Lives as long as the process, like the icon it serves.
struct StatusIcon {
  GtkShell* shell;
  TrayHandlers handlers;
  bool menu_on_left_click;
  GtkWidget* menu;
  std::vector<std::string> item_ids;
};

// Data for one item's activate signal; index is the item's place in both the configured menu and
// item_ids.
struct MenuPick {
  StatusIcon* icon;
  std::size_t index;
};

// GDK numbers left, middle and right 1, 2 and 3; other buttons count as left.
TrayEvent::Button button_of(guint button) {
  if (button == 2) return TrayEvent::Button::middle;
  if (button == 3) return TrayEvent::Button::right;
  return TrayEvent::Button::left;
}

void report(StatusIcon& icon, const TrayEvent& event, guint32 time) {
  icon.shell->note_user_time(time);
  // The task holds its own copy of the event, since the caller's is a temporary.
  icon.shell->deliver([&icon, event] {
    if (icon.handlers.icon_event) icon.handlers.icon_event(*icon.shell, event);
  });
}

TrayEvent click_event(const GdkEventButton* button, TrayEvent::ButtonState state) {
  TrayEvent event;
  // GDK sends the second press twice, as a plain press and then as GDK_2BUTTON_PRESS, so a
  // double_click follows two clicks with state down.
  event.kind = button->type == GDK_2BUTTON_PRESS ? TrayEvent::Kind::double_click : TrayEvent::Kind::click;
  event.button = button_of(button->button);
  event.state = state;
  // With a display scale of 2, x_root 500 is reported as 1000.
  event.x = button->x_root * display_scale();
  event.y = button->y_root * display_scale();
  return event;
}

gboolean on_press(GtkStatusIcon*, GdkEventButton* button, gpointer data) {
  report(*static_cast<StatusIcon*>(data), click_event(button, TrayEvent::ButtonState::down), button->time);
  // FALSE lets GTK go on with the press; its own handling emits popup-menu for the right button.
  return FALSE;
}

gboolean on_release(GtkStatusIcon*, GdkEventButton* button, gpointer data) {
  auto& icon = *static_cast<StatusIcon*>(data);
  report(icon, click_event(button, TrayEvent::ButtonState::up), button->time);
  if (button->button == 1 && icon.menu_on_left_click)
    gtk_menu_popup_at_pointer(GTK_MENU(icon.menu), reinterpret_cast<GdkEvent*>(button));
  return FALSE;
}

// The right click.
void on_popup_menu(GtkStatusIcon*, guint, guint, gpointer data) {
  // Given no event, GTK places the menu by the event it is handling now.
  gtk_menu_popup_at_pointer(GTK_MENU(static_cast<StatusIcon*>(data)->menu), nullptr);
}

void on_item(GtkMenuItem*, gpointer data) {
  auto* pick = static_cast<MenuPick*>(data);
  StatusIcon& icon = *pick->icon;
  const std::string id = icon.item_ids[pick->index];
  icon.shell->deliver([&icon, id] {
    if (icon.handlers.menu_event) icon.handlers.menu_event(*icon.shell, id);
  });
}

}  // namespace

// Null unless rgba holds exactly four bytes a pixel: 32 × 32 needs 4096. The caller owns the
// result.
GdkPixbuf* pixbuf_from_rgba(const std::vector<std::uint8_t>& rgba, std::uint32_t width, std::uint32_t height) {
  const std::size_t expected = std::size_t(width) * height * 4;
  if (width == 0 || height == 0 || rgba.size() != expected) return nullptr;
  // The pixbuf keeps this pointer without copying, so the pixels get a block of their own, freed
  // along with the pixbuf.
  auto* pixels = static_cast<guchar*>(g_malloc(expected));
  std::memcpy(pixels, rgba.data(), expected);
  return gdk_pixbuf_new_from_data(
      pixels, GDK_COLORSPACE_RGB, TRUE, 8, int(width), int(height), int(width * 4),
      [](guchar* data, gpointer) { g_free(data); }, nullptr);
}

// The image is checked before anything else is built, so a failure leaves nothing behind.
Result<GtkStatusIcon*> build_status_icon(GtkShell& shell, TraySpec config, TrayHandlers handlers) {
  GdkPixbuf* image = pixbuf_from_rgba(config.rgba, config.width, config.height);
  if (!image) return fail("the tray image must hold width × height RGBA pixels");

  auto* icon = new StatusIcon{&shell, std::move(handlers), config.menu_on_left_click, gtk_menu_new(), {}};
  for (std::size_t i = 0; i < config.menu.size(); ++i) {
    GtkWidget* item = gtk_menu_item_new_with_label(config.menu[i].text.c_str());
    icon->item_ids.push_back(config.menu[i].id);
    g_signal_connect(item, "activate", G_CALLBACK(on_item), (new MenuPick{icon, i}));
    gtk_menu_shell_append(GTK_MENU_SHELL(icon->menu), item);
  }
  // Makes the items visible; the menu itself stays closed until it is popped up.
  gtk_widget_show_all(icon->menu);

  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  GtkStatusIcon* status = gtk_status_icon_new_from_pixbuf(image);
  gtk_status_icon_set_tooltip_text(status, config.tooltip.c_str());
  gtk_status_icon_set_title(status, config.tooltip.c_str());
  gtk_status_icon_set_visible(status, TRUE);
  G_GNUC_END_IGNORE_DEPRECATIONS
  g_object_unref(image);
  g_signal_connect(status, "button-press-event", G_CALLBACK(on_press), icon);
  g_signal_connect(status, "button-release-event", G_CALLBACK(on_release), icon);
  g_signal_connect(status, "popup-menu", G_CALLBACK(on_popup_menu), icon);
  return status;
}

bool status_icon_hosted(GtkStatusIcon* icon) {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  return gtk_status_icon_is_embedded(icon) != FALSE;
  G_GNUC_END_IGNORE_DEPRECATIONS
}

}  // namespace sorivane
