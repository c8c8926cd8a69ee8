/*
 * Parses a call's payload once, in the constructor, and then reads typed values from it by key. A
 * parse failure is stored instead of reported, and each reader checks it first, so it surfaces
 * under the key that was asked for; a command that reads no argument never meets it. Most readers
 * go through lookup, then required or optional, then read_with, while the appearance and
 * automation readers pass the whole payload to their own decoders.
 */
#include "desktop/commands/command_arguments.hpp"

#include "settings/value_readers.hpp"

namespace sorivane {
namespace {

// Raw bytes are kept as they are and set no parse error; the refusal comes later, from the
// argument search.
CommandPayload parse_payload(const CallPayload& payload, std::optional<std::string>& parse_error) {
  if (payload.kind == CallPayload::Kind::bytes) return CommandPayload{RawBytesPayload{payload.data}};
  try {
    // nlohmann's default object keeps each key once, in ascending byte order.
    return CommandPayload{nlohmann::json::parse(payload.data)};
  } catch (const nlohmann::json::exception& error) {
    parse_error = error.what();
    // A null document fills the place of the unparsable text, so readers must test the stored
    // error before they look at the payload.
    return CommandPayload{nlohmann::json()};
  }
}

Result<std::uint32_t> read_whole_number(JsonRef value) {
  // The parser delivers -0 as a signed zero, which is accepted here; other values, such as 5 or
  // -1, are left to read_u32.
  if (value.is(JsonKind::signed_integer) && value.signed_value() == 0) return 0u;
  return read_u32(value);
}

Result<std::string> read_list_text(JsonRef value) { return read_text(value); }

}  // namespace

// The command name is kept as a view, so its text must outlive this object.
CommandArguments::CommandArguments(std::string_view command, const CallPayload& payload)
    : command_(command), payload_(parse_payload(payload, parse_error_)) {}

Result<const nlohmann::json*> CommandArguments::lookup(std::string_view key) const {
  if (parse_error_) return fail(invalid_args_text(key, command_, *parse_error_));
  auto found = find_argument(payload_, command_, key);
  if (!found) return fail(invalid_args_text(key, command_, found.error()));
  return *found;
}

Result<const nlohmann::json*> CommandArguments::required(std::string_view key) const {
  auto found = lookup(key);
  // The outer test is for a failed lookup, the inner one for an absent key. A key that holds null
  // passes and is left to the reader.
  if (found && !*found) return fail(invalid_args_text(key, command_, missing_key_text(command_, key)));
  return found;
}

Result<const nlohmann::json*> CommandArguments::optional(std::string_view key) const {
  auto found = lookup(key);
  if (found && *found && (*found)->is_null()) return nullptr;
  return found;
}

template <class T>
static Result<T> read_with(const Result<const nlohmann::json*>& value, std::string_view key, std::string_view command,
                           Result<T> (*read)(JsonRef)) {
  // This failure already names the key and command, so it is passed on unwrapped. A successful
  // `value` must hold a non-null pointer, since it is dereferenced next.
  if (!value) return fail(value.error());
  auto read_value = read(**value);
  if (!read_value) return fail(invalid_args_text(key, command, read_value.error()));
  return read_value;
}

Result<std::string> CommandArguments::text(std::string_view key) const {
  return read_with<std::string>(required(key), key, command_, read_text);
}

Result<std::vector<std::string>> CommandArguments::text_list(std::string_view key) const {
  return read_with<std::vector<std::string>>(
      required(key), key, command_, [](JsonRef value) { return read_list<std::string>(value, read_list_text); });
}

Result<std::uint32_t> CommandArguments::whole_number(std::string_view key) const {
  return read_with<std::uint32_t>(required(key), key, command_, read_whole_number);
}

Result<std::optional<std::uint32_t>> CommandArguments::optional_whole_number(std::string_view key) const {
  auto found = optional(key);
  if (!found) return fail(std::move(found.error()));
  // Tested before read_with, which would dereference the null pointer.
  if (!*found) return std::optional<std::uint32_t>();
  auto value = read_with<std::uint32_t>(found, key, command_, read_whole_number);
  if (!value) return fail(std::move(value.error()));
  return std::optional<std::uint32_t>(*value);
}

Result<bool> CommandArguments::flag(std::string_view key) const {
  return read_with<bool>(required(key), key, command_, read_bool);
}

Result<Appearance> CommandArguments::appearance() const {
  if (parse_error_) return fail(invalid_args_text("appearance", command_, *parse_error_));
  return appearance_arg_from_value(payload_);
}

Result<AutomationCommand> CommandArguments::automation_command() const {
  if (parse_error_) return fail(invalid_args_text("command", command_, *parse_error_));
  return decode_automation_command_arg(payload_);
}

}  // namespace sorivane
