#pragma once
// The failure texts of the JSON readers. Command-argument failures reach the user word for word, so every
// reader words its refusals with these templates.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "settings/json_value.hpp"

namespace sorivane {

// What a value is, as a refusal names it: "null", "boolean `true`", "integer `-1`", "floating point `1.5`",
// "string \"x\"", "sequence" or "map".
std::string describe_found(JsonRef value);

std::string missing_field(std::string_view key);
std::string duplicate_field(std::string_view key);
std::string invalid_type(JsonRef found, std::string_view expected);
std::string invalid_value(JsonRef found, std::string_view expected);
std::string invalid_value(std::string_view found_description, std::string_view expected);
std::string invalid_length(std::size_t count, std::string_view expected);
// The accepted names read "`a` or `b`" for two and "one of `a`, `b`, `c`" for more.
std::string unknown_variant(std::string_view name, std::span<const std::string_view> accepted);

// "1 element in sequence", "3 elements in sequence".
std::string elements_in_sequence(std::size_t count);
// "struct Schedule with 5 elements", "struct variant AutomationCommand::SetOsd with 1 element".
std::string record_with_elements(std::string_view record, std::size_t count);

}  // namespace sorivane
