/*
 * Runs a real GTK shell once, with a page whose script tries the bridge from inside, and checks
 * both sides afterwards. Setup measures the windows and arms a timeout; the page then sends its
 * commands to route(), listens for ping and finally sends what it saw with report, which ends the
 * run. Setup and route() write into the global observed, and the assertions read it only after
 * run_gtk_shell has returned.
 */
#include "shell/gtk/gtk_shell.hpp"

#include <glib.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <nlohmann/json.hpp>

#include "window_icon_probe.hpp"

namespace sorivane {
namespace {

// Names no script-src: the shell is expected to append one, made of 'self' and the hashes that
// script_hashes returns.
constexpr const char* kPolicy = "default-src 'self'; style-src 'self' 'unsafe-inline'";
constexpr const char* kScriptHash = "'sha256-bm90LWEtcmVhbC1oYXNo'";
constexpr const char* kTrickyPayload = R"({"text":"</script>\"'`${x}\u2028"})";

// The script must be a module, because kProbe uses await at its top level.
constexpr const char* kPage = R"(<!doctype html>
<html><head><meta charset="utf-8"><script type="module" src="/assets/probe.js"></script></head><body></body></html>
)";

// Runs in the page: tries each bridge path and reports what it saw through one last command.
constexpr const char* kProbe = R"js(
const shell = window.__appShell;
const results = { inside: window.__appShellInside === true };
const inline = document.createElement("script");
inline.textContent = "window.inlineRan = true;";
document.head.appendChild(inline);
results.inlineRan = window.inlineRan === true;
try {
  const response = await fetch("/index.html?mode=1#x");
  results.policy = response.headers.get("content-security-policy");
  results.type = response.headers.get("content-type");
} catch (error) {
  results.fetchError = String(error);
}
results.echo = await shell.invoke("echo", { n: 1, text: "ü" });
try { await shell.invoke("refuse", {}); } catch (error) { results.failure = error; }
try { await shell.invoke("shell:app_version"); results.version = "answered"; } catch (error) { results.version = error; }
try { await shell.invoke("no_such_command"); } catch (error) { results.missing = error; }
// A message posted past the bridge object, as a foreign frame would, lacks the bridge's token.
const forged = JSON.stringify({ token: "0", command: "echo", args: "{}" });
results.forged = JSON.parse(await window.webkit.messageHandlers.sorivane.postMessage(forged));
results.event = await new Promise((resolve) => {
  const handler = shell.registerCallback(resolve);
  shell.invoke("shell:event_listen", { event: "ping", target: { kind: "Any" }, handler })
    .then(() => shell.invoke("emit_ping"));
});
await shell.invoke("report", results);
)js";

constexpr std::uint32_t kIconSide = 2;

struct Observed {
  bool main_shown_before_setup = false;
  std::vector<unsigned long> main_icon_header;
  // Stays empty if the probe window could not be built, resized or measured, which fails the
  // comparison with 180x120.
  std::optional<PhysSize> resized_outer;
  bool resize_sent_before_read = false;
  nlohmann::json report;
};

Observed observed;

// Returns a borrowed pointer, or null if no title matches; g_list_free releases the list alone,
// not the windows. If several titles match, the last one wins.
GtkWindow* toplevel_titled(std::string_view title) {
  GList* toplevels = gtk_window_list_toplevels();
  GtkWindow* found = nullptr;
  for (GList* item = toplevels; item; item = item->next) {
    const char* its_title = gtk_window_get_title(GTK_WINDOW(item->data));
    if (its_title && its_title == title) found = GTK_WINDOW(item->data);
  }
  g_list_free(toplevels);
  return found;
}

bool route(Shell& shell, CommandCall& call) {
  // Held by value so that the pool and task callbacks can still answer after route() has returned.
  auto reply = call.reply;
  if (call.command == "echo") {
    // The answer comes from a pool thread, as for every asynchronous command.
    shell.runtime().spawn_blocking<std::string>(
        "echo", [args = call.payload.data] { return args; },
        [reply](TaskResult<std::string> echoed) { reply->resolve(echoed.value_or("null")); });
  } else if (call.command == "refuse") {
    reply->reject("亮度必須介於 0 到 100");
  } else if (call.command == "emit_ping") {
    shell.runtime().spawn([&shell, reply] {
      // The page asks for this only after its listener is registered, so the event cannot come too
      // early.
      const Status sent = shell.emit_all("ping", kTrickyPayload);
      sent ? reply->resolve("null") : reply->reject(sent.error());
    });
  } else if (call.command == "report") {
    // With exceptions off, bad JSON becomes a discarded value, which the is_object() assertion
    // catches.
    observed.report = nlohmann::json::parse(call.payload.data, nullptr, false);
    reply->resolve("null");
    shell.exit(0);
  } else {
    return false;
  }
  return true;
}

GtkShellContext probe_context() {
  GtkShellContext context;
  context.identifier = "com.sorivane.shell-test";
  context.version = "0.1.0";
  WindowSpec main;
  main.label = "main";
  main.page = "index.html";
  main.title = "probe";
  main.inner_size = {320, 240};
  context.windows = {main};
  context.content_security_policy = kPolicy;
  // Paths are matched exactly, so the page's fetch of /index.html?mode=1#x works only if the shell
  // drops the query before asking.
  context.asset = [](std::string_view path) -> std::optional<std::string> {
    if (path == "/index.html") return kPage;
    if (path == "/assets/probe.js") return kProbe;
    return std::nullopt;
  };
  context.script_hashes = [](std::string_view) { return std::vector<std::string>{kScriptHash}; };
  // main may listen for events but not ask for the version, so the page meets both a granted and a
  // refused operation.
  context.allows = [](ShellOperation operation, std::string_view label) {
    return operation != ShellOperation::app_version && label == "main";
  };
  context.window_icon_rgba.assign(kIconSide * kIconSide * 4, 0xFF);
  context.window_icon_side = kIconSide;
  return context;
}

TEST(GtkShell, ServesThePageAndCarriesCallsRepliesAndEvents) {
  ShellHandlers handlers;
  handlers.setup = [](Shell& shell) -> Status {
    auto main = shell.window("main");
    observed.main_shown_before_setup = main && main->is_visible().value_or(false);
    if (main) observed.main_icon_header = window_icon_header(main->native_handle().value_or(0));
    // A shown window that cannot be resized by the user reads back its new size at once.
    WindowSpec probe;
    probe.label = "resize-probe";
    probe.page = "index.html";
    probe.title = "resize probe";
    probe.inner_size = {100, 80};
    probe.resizable = false;
    probe.decorations = false;
    probe.focused = false;
    if (auto built = shell.build_window(probe); built && (*built)->set_size({180, 120})) {
      // Also when the server has made the resize before its notice is read, as on a loaded machine.
      if (GtkWindow* native = toplevel_titled(probe.title)) {
        // GTK sends the pending resize here and the sync waits until the server has handled it.
        // The main loop does not run in between, so outer_size() is asked while the notice is
        // still unprocessed.
        gtk_container_check_resize(GTK_CONTAINER(native));
        gdk_display_sync(gdk_display_get_default());
        // Proves that this path was taken; if no window had the title, the size check alone would
        // not show it.
        observed.resize_sent_before_read = true;
      }
      if (auto outer = (*built)->outer_size()) observed.resized_outer = *outer;
    }
    // A page that never reports ends the run instead of hanging it.
    g_timeout_add_seconds(
        60,
        [](gpointer data) -> gboolean {
          // Differs from the 0 that report exits with, so a timeout fails the exit code check.
          static_cast<Shell*>(data)->exit(3);
          return G_SOURCE_REMOVE;
        },
        &shell);
    return {};
  };
  handlers.invoke = route;

  const auto code = run_gtk_shell(probe_context(), handlers);
  ASSERT_TRUE(code.has_value()) << code.error();
  ASSERT_EQ(*code, 0) << "the page never reported";
  EXPECT_TRUE(observed.main_shown_before_setup);
  EXPECT_EQ(observed.main_icon_header, (std::vector<unsigned long>{kIconSide, kIconSide}));
  EXPECT_TRUE(observed.resize_sent_before_read);
  EXPECT_EQ(observed.resized_outer, (PhysSize{180, 120}));

  const auto& report = observed.report;
  // value() throws on anything but an object, so the test stops here first.
  ASSERT_TRUE(report.is_object());
  SCOPED_TRACE("page report: " + report.dump());
  EXPECT_EQ(report.value("inside", false), true);
  // The default is true, so a report without this entry fails as well.
  EXPECT_EQ(report.value("inlineRan", true), false) << "the policy header did not reach the page";
  EXPECT_EQ(report.value("policy", ""), std::string(kPolicy) + "; script-src 'self' " + kScriptHash)
      << report.value("fetchError", "");
  EXPECT_EQ(report.value("type", ""), "text/html; charset=utf-8");
  EXPECT_EQ(report["echo"], nlohmann::json::parse(R"({"n":1,"text":"ü"})"));
  EXPECT_EQ(report.value("failure", ""), "亮度必須介於 0 到 100");
  EXPECT_EQ(report.value("version", ""), "shell:app_version not allowed on window main");
  EXPECT_EQ(report.value("missing", ""), "command no_such_command not found");
  EXPECT_EQ(report["forged"],
            nlohmann::json::parse(
                R"({"ok":false,"error":"bridge calls are accepted only from the application's own page"})"));
  EXPECT_EQ(report["event"]["event"], "ping");
  EXPECT_TRUE(report["event"]["id"].is_number());
  EXPECT_EQ(report["event"]["payload"], nlohmann::json::parse(kTrickyPayload));
}

}  // namespace
}  // namespace sorivane
