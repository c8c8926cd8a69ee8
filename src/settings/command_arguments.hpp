#pragma once
// The arguments of a command call as the command layer hands them over, and the decoding of the
// structured ones. Every failure rejects the call with "invalid args `{key}` for command `{command}`: {text}".
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "base/result.hpp"
#include "settings/automation_command.hpp"
#include "settings/bindings.hpp"
#include "settings/records.hpp"

namespace sorivane {

// A call that carried raw bytes instead of JSON.
struct RawBytesPayload {
  std::string bytes;
};

// The arguments of one call: a parsed JSON value (objects hold each key once, in ascending key order), or
// raw bytes.
struct CommandPayload {
  std::variant<nlohmann::json, RawBytesPayload> content;
};

std::string missing_key_text(std::string_view command, std::string_view key);
std::string bytes_payload_text(std::string_view command, std::string_view key);
std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view failure);

// The value under `key` (it lives as long as the payload); null when the key is absent; the bytes-payload
// text when the call was not JSON.
Result<const nlohmann::json*> find_argument(const CommandPayload& payload, std::string_view command,
                                            std::string_view key);

// Nothing when the key is absent or null (the saved bindings stay); the failure text unwrapped.
Result<std::optional<Bindings>> bindings_arg_from_value(const CommandPayload& payload, std::string_view command,
                                                        std::string_view key);

// `bindings` of set_shortcuts, wrapped.
Result<std::optional<Bindings>> decode_bindings_arg(const CommandPayload& payload);
// `command` of automation_command, wrapped.
Result<AutomationCommand> decode_automation_command_arg(const CommandPayload& payload);
// `appearance` of set_appearance, wrapped.
Result<Appearance> appearance_arg_from_value(const CommandPayload& payload);

// The JSON string of the appearance: the payload of "appearance-changed" and the result of get_appearance.
std::string appearance_to_json(Appearance appearance);
std::string encode_appearance_response(Appearance appearance);

}  // namespace sorivane
