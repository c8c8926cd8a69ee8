/*
 * Reads single JSON values into plain types, and enum names into their position in a list. Each
 * reader checks the JSON kind first and returns either the value or a refusal that tells what was
 * expected; nothing is converted between kinds, so "5" is not a number.
 */
#include "settings/value_readers.hpp"

#include <limits>

namespace sorivane {

Result<std::string> read_text(JsonRef value) {
  if (!value.is(JsonKind::string)) return fail(invalid_type(value, "a string"));
  return std::string(value.text());
}

Result<std::optional<std::string>> read_optional_text(JsonRef value) {
  if (value.is(JsonKind::null)) return std::optional<std::string>();
  return read_text(value);
}

Result<std::uint32_t> read_u32(JsonRef value) {
  constexpr auto kLargest = std::numeric_limits<std::uint32_t>::max();
  // A signed integer is the right kind of value but outside the range, hence a different refusal
  // from the one for a string or fraction.
  if (value.is(JsonKind::signed_integer)) return fail(invalid_value(value, "u32"));
  if (!value.is(JsonKind::unsigned_integer)) return fail(invalid_type(value, "u32"));
  // Without this test the cast below would turn 4294967296 into 0.
  if (value.unsigned_value() > kLargest) return fail(invalid_value(value, "u32"));
  return static_cast<std::uint32_t>(value.unsigned_value());
}

// Null means no value; anything else must pass read_u32 in full.
Result<std::optional<std::uint32_t>> read_optional_u32(JsonRef value) {
  if (value.is(JsonKind::null)) return std::optional<std::uint32_t>();
  return read_u32(value);
}

Result<bool> read_bool(JsonRef value) {
  if (!value.is(JsonKind::boolean)) return fail(invalid_type(value, "a boolean"));
  return value.boolean();
}

Result<std::size_t> variant_index(std::string_view name, std::span<const std::string_view> names) {
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return i;
  return fail(unknown_variant(name, names));
}

namespace {

bool is_unit(JsonRef value, UnitForm unit) {
  if (value.is(JsonKind::null)) return true;
  return unit == UnitForm::null_or_empty_object && value.is(JsonKind::object) && value.members().empty();
}

}  // namespace

// The name is checked before the member's value, so an object with an unknown name is refused for
// its name, whatever it holds.
Result<std::size_t> read_variant(JsonRef value, std::span<const std::string_view> names, UnitForm unit) {
  if (value.is(JsonKind::string)) return variant_index(value.text(), names);
  if (!value.is(JsonKind::object)) return fail(invalid_type(value, "string or map"));
  const auto members = value.members();
  // Refuses both {} and objects with several members, which also makes front() valid below.
  if (members.size() != 1) return fail(invalid_value(value, "map with a single key"));
  auto index = variant_index(members.front().key, names);
  if (!index) return index;
  if (!is_unit(members.front().value, unit)) return fail(invalid_type(members.front().value, "unit"));
  return index;
}

}  // namespace sorivane
