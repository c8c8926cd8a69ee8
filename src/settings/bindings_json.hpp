#pragma once
// The JSON forms of Bindings: an object with the seven keys in field order, or an array of up to seven values.
#include <cstddef>
#include <string>
#include <string_view>

#include "base/json_text.hpp"
#include "base/result.hpp"
#include "settings/bindings.hpp"
#include "settings/json_value.hpp"

namespace sorivane {

// The index of the field a key names, 0 to 6 in field order, or 7 for any other key.
std::size_t bindings_field_from_str(std::string_view key);

// Reads the value of the `bindings` member of a settings document (a field given twice is refused there).
Result<Bindings> deserialize_bindings(JsonRef value);
// Reads a command argument value.
Result<Bindings> bindings_from_value(const nlohmann::json& value);
// The array form, from the elements of an array value.
Result<Bindings> bindings_from_value_seq(const nlohmann::json& array);

OrderedJson bindings_to_json(const Bindings& bindings);
std::string serialize_bindings(const Bindings& bindings);
// The pretty text, with every line after the first indented by `indent` more spaces.
std::string serialize_bindings_pretty(const Bindings& bindings, std::size_t indent = 0);

}  // namespace sorivane
