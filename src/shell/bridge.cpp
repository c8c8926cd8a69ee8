/*
 * Decides who answers a page's call: names with the shell prefix are handled here after a
 * permission check, the rest go to the router. Shell commands validate their JSON arguments step
 * by step and return a result or a failure text, which dispatch passes to the reply. The mutex
 * guards the listener list and the id counter, and is held neither while the router runs nor while
 * a reply is answered.
 */
#include "shell/bridge.hpp"

#include <algorithm>
#include <array>
#include <exception>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

#include "base/message.hpp"

namespace sorivane {
namespace {

struct ShellCommand {
  std::string_view name;
  ShellOperation operation;
};

constexpr std::array<ShellCommand, 3> kShellCommands{{
    {"shell:app_version", ShellOperation::app_version},
    {"shell:event_listen", ShellOperation::event_listen},
    {"shell:event_unlisten", ShellOperation::event_unlisten},
}};

std::optional<ShellOperation> shell_operation(std::string_view command) {
  for (const auto& known : kShellCommands)
    if (known.name == command) return known.operation;
  return std::nullopt;
}

// ASCII only and not empty: "file:saved/1" passes, "file saved" does not.
bool is_event_name(std::string_view name) {
  return !name.empty() && std::ranges::all_of(name, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
           c == ':' || c == '_';
  });
}

Result<nlohmann::json> parse_arguments(const CommandCall& call) {
  if (call.payload.kind != CallPayload::Kind::json)
    return fail(format_message("invalid args for command {}: not JSON", call.command));
  // With exceptions off, malformed text gives a discarded value, which is not an object, so the
  // next check catches both cases.
  auto args = nlohmann::json::parse(call.payload.data, nullptr, false);
  if (!args.is_object()) return fail(format_message("invalid args for command {}: not a JSON object", call.command));
  return args;
}

Result<std::string> read_event_name(const nlohmann::json& args, const std::string& command) {
  const auto found = args.find("event");
  // The order matters: get_ref throws on a value that is not a string, so the type is tested
  // first.
  if (found == args.end() || !found->is_string() || !is_event_name(found->get_ref<const std::string&>()))
    return fail(format_message("invalid args for command {}: key event must be an event name", command));
  return found->get<std::string>();
}

// {"kind": "Any"}; a kind of another type is no target either, and must not throw.
bool is_any_target(const nlohmann::json& target) {
  const auto kind = target.find("kind");
  return kind != target.end() && kind->is_string() && kind->get_ref<const std::string&>() == "Any";
}

Result<std::uint64_t> read_id(const nlohmann::json& args, const char* key, const std::string& command) {
  const auto found = args.find(key);
  // The parser marks only non-negative integers that fit 64 bits as unsigned, so -1, 1.0 and "7"
  // are all refused.
  if (found == args.end() || !found->is_number_unsigned())
    return fail(format_message("invalid args for command {}: key {} must be a whole number", command, key));
  return found->get<std::uint64_t>();
}

}  // namespace

Bridge::Bridge(BridgeConfig config, Router router) : config_(std::move(config)), router_(std::move(router)) {}

void Bridge::handle(Shell& shell, CommandCall call) {
  // Whatever throws on the way still answers the page, and nothing escapes into the backend's event loop.
  try {
    dispatch(shell, call);
  } catch (const std::exception& error) {
    // If the call was already answered before the throw, the reply drops this rejection.
    call.reply->reject(format_message("command {} failed: {}", call.command, std::string(error.what())));
  } catch (...) {
    call.reply->reject(format_message("command {} failed", call.command));
  }
}

void Bridge::dispatch(Shell& shell, CommandCall& call) {
  // The prefix is reserved: even an unknown "shell:" name stops here and never reaches the router.
  if (call.command.starts_with(kShellCommandPrefix)) {
    call.reply->answer(run_shell_command(call));
    return;
  }
  // True means the router took the call and may answer it later; false, or no router at all, ends
  // in "not found".
  if (router_ && router_(shell, call)) return;
  call.reply->reject(format_message("command {} not found", call.command));
}

Result<std::string> Bridge::run_shell_command(const CommandCall& call) {
  const auto operation = shell_operation(call.command);
  // Closed by default: an unknown operation or a missing permission check gets the same refusal as
  // a denied one.
  if (!operation || !config_.allows || !config_.allows(*operation, call.window_label))
    return fail(format_message("{} not allowed on window {}", call.command, call.window_label));
  switch (*operation) {
    case ShellOperation::app_version:
      // Dumping adds the quotes and escapes that make the text valid JSON: 1.2.0 becomes "1.2.0"
      // in quotes.
      return nlohmann::json(config_.version).dump();
    case ShellOperation::event_listen:
      return listen(call);
    case ShellOperation::event_unlisten:
      return unlisten(call);
  }
  return fail(format_message("command {} not found", call.command));
}

Result<std::string> Bridge::listen(const CommandCall& call) {
  auto args = parse_arguments(call);
  if (!args) return fail(args.error());
  auto event = read_event_name(*args, call.command);
  if (!event) return fail(event.error());
  auto handler = read_id(*args, "handler", call.command);
  if (!handler) return fail(handler.error());
  const auto target = args->find("target");
  if (target == args->end() || !target->is_object() || !is_any_target(*target))
    return fail(format_message("invalid args for command {}: only the target kind Any is supported", call.command));

  // Locked only after all arguments are valid, so a refused call uses up no id.
  std::lock_guard lock(mutex_);
  const std::uint64_t id = next_listener_id_++;
  listeners_.push_back({call.window_label, std::move(*event), id, *handler});
  return std::to_string(id);
}

Result<std::string> Bridge::unlisten(const CommandCall& call) {
  auto args = parse_arguments(call);
  if (!args) return fail(args.error());
  auto event = read_event_name(*args, call.command);
  if (!event) return fail(event.error());
  auto id = read_id(*args, "eventId", call.command);
  if (!id) return fail(id.error());

  std::lock_guard lock(mutex_);
  // All three must match, so a page cannot remove another window's listener by guessing its id. No
  // match is still a success, which makes a repeated unlisten harmless.
  std::erase_if(listeners_, [&](const Listener& listener) {
    return listener.id == *id && listener.event == *event && listener.window_label == call.window_label;
  });
  return std::string("null");
}

std::vector<PageDelivery> Bridge::deliveries(std::string_view event) const {
  std::lock_guard lock(mutex_);
  // A copy, so the caller can deliver without holding the lock; a listener may be gone by then.
  std::vector<PageDelivery> result;
  for (const auto& listener : listeners_)
    if (listener.event == event) result.push_back({listener.window_label, listener.id, listener.handler});
  return result;
}

void Bridge::forget_page(std::string_view window_label) {
  std::lock_guard lock(mutex_);
  std::erase_if(listeners_, [&](const Listener& listener) { return listener.window_label == window_label; });
}

}  // namespace sorivane
