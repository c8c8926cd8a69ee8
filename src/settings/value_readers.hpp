#pragma once
// Readers of the plain field types, and the two shapes every record is read from: an object whose members
// are matched to fields by name, or an array holding the fields in declaration order.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "settings/json_value.hpp"
#include "settings/read_failure.hpp"

namespace sorivane {

Result<std::string> read_text(JsonRef value);
Result<std::optional<std::string>> read_optional_text(JsonRef value);
// An integer written without sign, fraction or exponent, from 0 to 4294967295.
Result<std::uint32_t> read_u32(JsonRef value);
Result<std::optional<std::uint32_t>> read_optional_u32(JsonRef value);
Result<bool> read_bool(JsonRef value);

template <class T>
using ValueReader = Result<T> (*)(JsonRef);

template <class T>
Result<std::vector<T>> read_list(JsonRef value, ValueReader<T> read_element) {
  if (!value.is(JsonKind::array)) return fail(invalid_type(value, "a sequence"));
  std::vector<T> out;
  for (JsonRef item : value.items()) {
    auto element = read_element(item);
    if (!element) return fail(std::move(element.error()));
    out.push_back(std::move(*element));
  }
  return out;
}

// A key given twice keeps the later value.
template <class T>
Result<std::map<std::string, T>> read_map(JsonRef value, ValueReader<T> read_entry) {
  if (!value.is(JsonKind::object)) return fail(invalid_type(value, "a map"));
  std::map<std::string, T> out;
  for (const JsonRefMember& member : value.members()) {
    auto entry = read_entry(member.value);
    if (!entry) return fail(std::move(entry.error()));
    out.insert_or_assign(std::string(member.key), std::move(*entry));
  }
  return out;
}

// The position of `name` among the variant names, or the unknown-variant refusal.
Result<std::size_t> variant_index(std::string_view name, std::span<const std::string_view> names);

// What the single member of a one-key enum object may hold besides null.
enum class UnitForm { null_only, null_or_empty_object };

// A variant given as its name, or as an object with one member named after it whose value is a unit.
Result<std::size_t> read_variant(JsonRef value, std::span<const std::string_view> names, UnitForm unit);

// One field of a record: its JSON key, whether the object form must give it, and how its value is read
// into the record.
template <class Record>
struct RecordField {
  std::string_view name;
  bool required;
  Status (*read)(JsonRef value, Record& record);
};

// A short array is told to be "{expected} with {min_items} elements", a long one "{fields} elements in
// sequence" unless `too_many` words it otherwise.
template <class Record>
struct RecordShape {
  std::string_view expected;  // what a value of the wrong kind is told to be, e.g. "struct Schedule"
  std::span<const RecordField<Record>> fields;
  std::size_t min_items = 0;       // the fewest values of the array form
  std::string_view too_many = {};  // expected text of a long array, when not the usual one
};

// Finds the field a key names, byte for byte; nothing for a key the record does not have.
template <class Record>
std::optional<std::size_t> field_index(std::span<const RecordField<Record>> fields, std::string_view key) {
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (fields[i].name == key) return i;
  return std::nullopt;
}

// The object form: members in the order given, unknown keys skipped, a field given twice refused, then
// the missing required fields in declaration order. Fields not given keep their value in `record`.
template <class Record>
Result<Record> read_record_members(std::span<const JsonRefMember> members, const RecordShape<Record>& shape,
                                   Record record) {
  std::vector<bool> seen(shape.fields.size(), false);
  for (const JsonRefMember& member : members) {
    const auto index = field_index(shape.fields, member.key);
    if (!index) continue;
    if (seen[*index]) return fail(duplicate_field(member.key));
    seen[*index] = true;
    if (auto read = shape.fields[*index].read(member.value, record); !read) return fail(std::move(read.error()));
  }
  for (std::size_t i = 0; i < shape.fields.size(); ++i)
    if (shape.fields[i].required && !seen[i]) return fail(missing_field(shape.fields[i].name));
  return record;
}

// The array form: values in declaration order; trailing fields past `min_items` keep their value in
// `record`. The values given are read before the count is judged.
template <class Record>
Result<Record> read_record_items(std::span<const JsonRef> items, const RecordShape<Record>& shape, Record record) {
  const std::size_t given = std::min(items.size(), shape.fields.size());
  for (std::size_t i = 0; i < given; ++i)
    if (auto read = shape.fields[i].read(items[i], record); !read) return fail(std::move(read.error()));
  if (items.size() < shape.min_items)
    return fail(invalid_length(items.size(), record_with_elements(shape.expected, shape.min_items)));
  if (items.size() > shape.fields.size()) {
    const std::string too_many =
        shape.too_many.empty() ? elements_in_sequence(shape.fields.size()) : std::string(shape.too_many);
    return fail(invalid_length(items.size(), too_many));
  }
  return record;
}

template <class Record>
Result<Record> read_record(JsonRef value, const RecordShape<Record>& shape, Record record = {}) {
  if (value.is(JsonKind::object)) return read_record_members<Record>(value.members(), shape, std::move(record));
  if (value.is(JsonKind::array)) return read_record_items<Record>(value.items(), shape, std::move(record));
  return fail(invalid_type(value, shape.expected));
}

// Stores the result of a value reader into a record member; the glue of a RecordField's `read`.
template <class T>
Status assign(Result<T> value, T& field) {
  if (!value) return fail(std::move(value.error()));
  field = std::move(*value);
  return {};
}

}  // namespace sorivane
