#pragma once
// When the pages of the shell's views load: at first in the order that keeps their shared page process alive,
// and again after that process ended, in the same order and spaced out while it keeps ending.
#include <glib.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <vector>

#include "base/clock.hpp"
#include "shell/page_load_order.hpp"
#include "shell/reload_backoff.hpp"

namespace sorivane {

class GtkShell;
class GtkAppWindow;

// UI thread only.
class PageLoads {
 public:
  PageLoads(GtkShell& shell, Clock& clock) : shell_(shell), clock_(clock), backoff_(clock.now()) {}

  // A new window's page.
  void load(GtkAppWindow& window);
  void committed(GtkAppWindow& window);
  // One line on the standard error stream for each page whose process ended; all such pages load again
  // together, once the wait is over.
  void ended(GtkAppWindow& window, WebKitWebProcessTerminationReason reason);
  // A window the user is shown does not wait: the pages load again now, its own first.
  void shown(GtkAppWindow& window);
  void removed(const std::string& label);

 private:
  void reload(const std::optional<std::string>& first);
  void load_now(const std::string& label);
  static gboolean on_reload_due(gpointer self);

  GtkShell& shell_;
  Clock& clock_;
  PageLoadOrder order_;
  ReloadBackoff backoff_;
  // Pages whose process ended and that have not loaded since, in the order they ended.
  std::vector<std::string> ended_;
  guint reload_timer_ = 0;
  Clock::Duration wait_{};
};

}  // namespace sorivane
