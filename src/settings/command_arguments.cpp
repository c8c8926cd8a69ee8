/*
 * Decodes the structured arguments of command calls. find_argument picks the value out of the
 * payload and tells a bytes call (failure) from an absent key (null pointer); the decoders then
 * run the matching reader and wrap its failure with the key and command names. Bindings are
 * optional, while the automation command and the appearance go through decode_required, which
 * insists on the key.
 */
#include "settings/command_arguments.hpp"

#include "base/message.hpp"
#include "settings/bindings_json.hpp"
#include "settings/settings_json.hpp"

namespace sorivane {
namespace {

constexpr std::string_view kBindingsCommand = "set_shortcuts";
constexpr std::string_view kBindingsKey = "bindings";
constexpr std::string_view kAutomationCommand = "automation_command";
constexpr std::string_view kAutomationKey = "command";
constexpr std::string_view kAppearanceCommand = "set_appearance";
constexpr std::string_view kAppearanceKey = "appearance";

// Looks the key up and reads its value; a missing key is a failure.
template <class T>
Result<T> decode_required(const CommandPayload& payload, std::string_view command, std::string_view key,
                          Result<T> (*read)(const nlohmann::json&)) {
  // Three outcomes are told apart: a failed lookup, a null pointer for an absent key, and a value.
  // An absent `command` gives "invalid args `command` for command `automation_command`: command
  // automation_command missing required key command".
  const auto found = find_argument(payload, command, key);
  if (!found) return fail(invalid_args_text(key, command, found.error()));
  if (!*found) return fail(invalid_args_text(key, command, missing_key_text(command, key)));
  // A JSON null counts as present here and goes to the reader, unlike in bindings_arg_from_value.
  auto value = read(**found);
  if (!value) return fail(invalid_args_text(key, command, value.error()));
  return value;
}

// Gives deserialize_appearance the exact signature that the function pointer in decode_required
// asks for.
Result<Appearance> read_appearance(const nlohmann::json& value) { return deserialize_appearance(value); }

}  // namespace

std::string missing_key_text(std::string_view command, std::string_view key) {
  return format_message("command {} missing required key {}", command, key);
}

std::string bytes_payload_text(std::string_view command, std::string_view key) {
  return format_message("command {} expected a value for key {} but the IPC call used a bytes payload", command, key);
}

std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view failure) {
  return format_message("invalid args `{}` for command `{}`: {}", key, command, failure);
}

Result<const nlohmann::json*> find_argument(const CommandPayload& payload, std::string_view command,
                                            std::string_view key) {
  const auto* arguments = std::get_if<nlohmann::json>(&payload.content);
  if (!arguments) return fail(bytes_payload_text(command, key));
  // Arguments that are JSON but not an object hold no keys, so they count as an absent key rather
  // than a failure.
  if (!arguments->is_object()) return nullptr;
  const auto member = arguments->find(key);
  // The pointer leads into the payload's own tree; nothing is copied, so the payload must not be
  // changed or destroyed while it is in use.
  return member == arguments->end() ? nullptr : &*member;
}

Result<std::optional<Bindings>> bindings_arg_from_value(const CommandPayload& payload, std::string_view command,
                                                        std::string_view key) {
  const auto found = find_argument(payload, command, key);
  if (!found) return fail(found.error());
  // The empty optional is a success. It must stay distinct from an empty object, which reads as a
  // full set of default bindings.
  if (!*found || (*found)->is_null()) return std::optional<Bindings>();
  auto bindings = bindings_from_value(**found);
  if (!bindings) return fail(std::move(bindings.error()));
  return std::optional<Bindings>(std::move(*bindings));
}

Result<std::optional<Bindings>> decode_bindings_arg(const CommandPayload& payload) {
  auto bindings = bindings_arg_from_value(payload, kBindingsCommand, kBindingsKey);
  // The inner function leaves its text unwrapped, so the wrapping happens once, here.
  if (!bindings) return fail(invalid_args_text(kBindingsKey, kBindingsCommand, bindings.error()));
  return bindings;
}

Result<AutomationCommand> decode_automation_command_arg(const CommandPayload& payload) {
  return decode_required<AutomationCommand>(payload, kAutomationCommand, kAutomationKey,
                                            deserialize_automation_command);
}

Result<Appearance> appearance_arg_from_value(const CommandPayload& payload) {
  return decode_required<Appearance>(payload, kAppearanceCommand, kAppearanceKey, read_appearance);
}

std::string appearance_to_json(Appearance appearance) { return write_appearance(appearance); }

// Uses the same writer as appearance_to_json, so the event payload and the command result carry
// the same text.
std::string encode_appearance_response(Appearance appearance) { return write_appearance(appearance); }

}  // namespace sorivane
