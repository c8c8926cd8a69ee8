/*
 * Turns the application parts into the start-up context of the GTK shell. Strings and callbacks
 * are moved out of the parts, the main window becomes the only entry in the window list, and the
 * tray image doubles as the window icon.
 */
#include "desktop/linux/gtk_context.hpp"

#include "desktop/tray/tray_image.hpp"

namespace sorivane {
namespace {

// Only what the configuration gives; everything else is the shell's default for a window.
WindowSpec main_window_spec(const MainWindowParts& window) {
  WindowSpec config;
  config.label = window.label;
  config.page = window.page;
  config.title = window.title;
  // The casts are needed because brace initialisation rejects an int variable where a double is
  // expected.
  config.inner_size = {static_cast<double>(window.width), static_cast<double>(window.height)};
  config.min_inner_size = LogicalSize{static_cast<double>(window.min_width), static_cast<double>(window.min_height)};
  return config;
}

}  // namespace

GtkShellContext gtk_shell_context(ApplicationParts parts) {
  GtkShellContext context;
  context.identifier = std::move(parts.identifier);
  context.version = std::move(parts.version);
  context.windows = {main_window_spec(parts.main_window)};
  context.content_security_policy = std::move(parts.security_policy);
  context.asset = std::move(parts.asset);
  context.script_hashes = std::move(parts.script_hashes);
  context.allows = std::move(parts.allows);
  const auto& icon = tray_image_rgba();
  context.window_icon_rgba.assign(icon.begin(), icon.end());
  // The side must match the pixels copied above, since the buffer itself carries no dimensions.
  context.window_icon_side = kTrayImageSide;
  return context;
}

}  // namespace sorivane
