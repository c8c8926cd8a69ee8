/*
 * Turns what happens to windows into page loads: order_ says whether a page loads at once or waits
 * behind a leading one, and backoff_ says how long pages wait after their process ended. Labels
 * gather in ended_ until a one-shot timer fires or one of their windows is shown; reload then puts
 * each through order_ again. A label held back there loads later, from committed or removed.
 */
#include "shell/gtk/page_loads.hpp"

#include <algorithm>
#include <cstdio>
#include <string>

#include "shell/gtk/gtk_internal.hpp"

namespace sorivane {
namespace {

const char* termination_reason_text(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return "it crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "it exceeded its memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return "it was terminated by the program";
  }
  return "an unknown reason";
}

// Rounds up, so a wait of 1 ms reads " in 1 s"; no wait gives an empty text.
std::string when_text(Clock::Duration wait) {
  if (wait <= Clock::Duration::zero()) return "";
  const auto seconds = std::chrono::ceil<std::chrono::seconds>(wait).count();
  return " in " + std::to_string(seconds) + " s";
}

}  // namespace

void PageLoads::load(GtkAppWindow& window) {
  if (order_.request(window.label())) window.load_page();
}

void PageLoads::committed(GtkAppWindow& window) {
  for (const std::string& label : order_.committed(window.label())) load_now(label);
}

void PageLoads::ended(GtkAppWindow& window, WebKitWebProcessTerminationReason reason) {
  // Every page of the process reports its end at once; the first one decides the wait for all.
  const bool first_of_process = reload_timer_ == 0;
  if (first_of_process) wait_ = backoff_.ended(clock_.now());
  std::fprintf(stderr, "sorivane: the page process of window \"%s\" ended (%s); loading the page again%s\n",
               window.label().c_str(), termination_reason_text(reason), when_text(wait_).c_str());
  // Gives up the lead if this page held it; otherwise reload would find a leader that can no
  // longer commit, and hold the pages back behind it.
  order_.ended(window.label());
  if (std::ranges::find(ended_, window.label()) == ended_.end()) ended_.push_back(window.label());
  if (!first_of_process) return;
  // Even a zero wait goes through the timer, so the reload runs from the main loop and not inside
  // this report.
  const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(wait_).count();
  reload_timer_ = g_timeout_add(static_cast<guint>(milliseconds), on_reload_due, this);
}

void PageLoads::shown(GtkAppWindow& window) {
  if (std::ranges::find(ended_, window.label()) != ended_.end()) reload(window.label());
}

void PageLoads::removed(const std::string& label) {
  std::erase(ended_, label);
  if (auto next = order_.removed(label)) load_now(*next);
}

gboolean PageLoads::on_reload_due(gpointer self) {
  auto* loads = static_cast<PageLoads*>(self);
  // Returning G_SOURCE_REMOVE ends the source, so the id is cleared first; reload would otherwise
  // remove it as well.
  loads->reload_timer_ = 0;
  loads->reload(std::nullopt);
  return G_SOURCE_REMOVE;
}

void PageLoads::reload(const std::optional<std::string>& first) {
  if (reload_timer_ != 0) g_source_remove(std::exchange(reload_timer_, 0));
  backoff_.reloading(clock_.now());
  auto labels = std::exchange(ended_, {});
  // With a, b, c ended and c shown, the order becomes c, a, b: c asks first and leads if nothing
  // else does.
  if (first) std::ranges::stable_partition(labels, [&](const std::string& label) { return label == *first; });
  for (const std::string& label : labels)
    if (order_.request(label)) load_now(label);
}

void PageLoads::load_now(const std::string& label) {
  if (auto window = shell_.app_window(label)) window->load_page();
}

}  // namespace sorivane
