/*
 * Converts Bindings to and from JSON. Reading runs on one table that ties each key to a typed
 * reader, and both the object and the array form start from default_bindings(), so fields that are
 * not given keep their defaults. Writing builds one ordered object that the compact and the pretty
 * text share.
 */
#include "settings/bindings_json.hpp"

#include <array>

#include "settings/value_readers.hpp"

namespace sorivane {
namespace {

// The readers check JSON types only; the step's range and the accelerators are validate_bindings' concern.
constexpr auto kFields = std::to_array<RecordField<Bindings>>({
    {"restore_color", false, [](JsonRef v, Bindings& b) { return assign(read_optional_text(v), b.restore_color); }},
    {"increase", false, [](JsonRef v, Bindings& b) { return assign(read_text(v), b.increase); }},
    {"decrease", false, [](JsonRef v, Bindings& b) { return assign(read_text(v), b.decrease); }},
    {"restore", false, [](JsonRef v, Bindings& b) { return assign(read_text(v), b.restore); }},
    {"cycle_scene", false, [](JsonRef v, Bindings& b) { return assign(read_text(v), b.cycle_scene); }},
    {"step", false, [](JsonRef v, Bindings& b) { return assign(read_u32(v), b.step); }},
    {"target", false, [](JsonRef v, Bindings& b) { return assign(read_optional_text(v), b.target); }},
});

// With min_items at 0 an array may stop early: one holding a single null sets restore_color and
// leaves the other six fields at their defaults.
constexpr RecordShape<Bindings> kShape{
    .expected = "struct Bindings",
    .fields = kFields,
    .min_items = 0,
    .too_many = "fewer elements in array",
};

std::string indent_continuation_lines(std::string text, std::size_t indent) {
  const std::string padding(indent, ' ');
  // The search resumes past the padding just inserted. With indent 2, "{\n}" has its newline at 1,
  // gets two spaces at 2 and is searched again from 4, the closing brace.
  for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1 + indent))
    text.insert(at + 1, padding);
  return text;
}

}  // namespace

std::size_t bindings_field_from_str(std::string_view key) {
  return field_index<Bindings>(kFields, key).value_or(kFields.size());
}

Result<Bindings> deserialize_bindings(JsonRef value) { return read_record(value, kShape, default_bindings()); }

Result<Bindings> bindings_from_value(const nlohmann::json& value) { return deserialize_bindings(value); }

Result<Bindings> bindings_from_value_seq(const nlohmann::json& array) {
  // Anything but an array would otherwise read as no elements, that is as the defaults.
  if (!array.is_array()) return fail(invalid_type(array, kShape.expected));
  return read_record_items<Bindings>(JsonRef(array).items(), kShape, default_bindings());
}

// Keys follow the order of kFields. A new field needs an entry in both places, or it would be read
// but not written, or the reverse.
OrderedJson bindings_to_json(const Bindings& b) {
  return OrderedJson{
      {"restore_color", optional_json(b.restore_color)},
      {"increase", b.increase},
      {"decrease", b.decrease},
      {"restore", b.restore},
      {"cycle_scene", b.cycle_scene},
      {"step", b.step},
      {"target", optional_json(b.target)},
  };
}

std::string serialize_bindings(const Bindings& bindings) { return dump_compact(bindings_to_json(bindings)); }

std::string serialize_bindings_pretty(const Bindings& bindings, std::size_t indent) {
  return indent_continuation_lines(dump_pretty(bindings_to_json(bindings)), indent);
}

}  // namespace sorivane
