/*
 * Builds the script that gives a page its __appShell object. invoke() posts the token, command and
 * arguments as JSON text, with the arguments encoded a second time inside it, and settles its
 * promise from the reply's ok, value and error. Events come back through dispatch(), by the id
 * that registerCallback() returned.
 */
#include <string>
#include <string_view>

#include "shell/gtk/gtk_internal.hpp"

namespace sorivane {
namespace {

// TOKEN is replaced by the window's token, a run of hexadecimal digits.
constexpr std::string_view kBridgeTemplate = R"js((() => {
  const handler = window.webkit.messageHandlers.sorivane;
  const token = "TOKEN";
  const callbacks = new Map();
  let nextCallback = 1;
  const shell = {
    invoke(command, args) {
      const message = JSON.stringify({ token, command: String(command), args: JSON.stringify(args ?? {}) });
      return handler.postMessage(message).then((text) => {
        const answer = JSON.parse(text);
        if (answer.ok) return answer.value;
        throw answer.error;
      });
    },
    registerCallback(fn) {
      const id = nextCallback++;
      callbacks.set(id, fn);
      return id;
    },
    unregisterCallback(id) {
      callbacks.delete(id);
    },
    dispatch(id, event) {
      const fn = callbacks.get(id);
      if (fn) fn(event);
    },
  };
  Object.defineProperty(window, "__appShell", { value: Object.freeze(shell) });
  Object.defineProperty(window, "__appShellInside", { value: true });
})();)js";

}  // namespace

const char* const kDispatchEventBody =
    "if (window.__appShell) window.__appShell.dispatch(handler, { event, id, payload: JSON.parse(payload) });";

std::string bridge_script(std::string_view token) {
  std::string script(kBridgeTemplate);
  const auto at = script.find("TOKEN");
  // The 5 is the length of "TOKEN", whose first match is the quoted placeholder, as the search is
  // case-sensitive. A token 3f9a gives const token = "3f9a"; hexadecimal digits need no escaping.
  script.replace(at, 5, token);
  return script;
}

}  // namespace sorivane
