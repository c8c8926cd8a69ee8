/*
 * Lets readers treat a parsed document and a command argument alike. A JsonRef holds a pointer to
 * one of the two trees, and each accessor branches on which one is set. kind_of maps the library's
 * types onto JsonKind, and items and members hand out further views one level down.
 */
#include "settings/json_value.hpp"

namespace sorivane {
namespace {

JsonKind kind_of(const nlohmann::json& value) {
  using T = nlohmann::json::value_t;
  switch (value.type()) {
    case T::boolean:
      return JsonKind::boolean;
    case T::number_unsigned:
      return JsonKind::unsigned_integer;
    // An argument's integers are unsigned or negative: a parsed -0 is plain zero.
    case T::number_integer:
      return value.get<std::int64_t>() < 0 ? JsonKind::signed_integer : JsonKind::unsigned_integer;
    case T::number_float:
      return JsonKind::floating;
    case T::string:
      return JsonKind::string;
    case T::array:
      return JsonKind::array;
    case T::object:
      return JsonKind::object;
    // Binary and discarded values never come out of JSON text.
    default:
      return JsonKind::null;
  }
}

}  // namespace

JsonKind JsonRef::kind() const { return node_ ? node_->kind : kind_of(*value_); }

// Check kind() before using a value accessor. On a mismatch a JsonNode yields its field's default,
// while the library's get throws.
bool JsonRef::boolean() const { return node_ ? node_->boolean : value_->get<bool>(); }

std::uint64_t JsonRef::unsigned_value() const {
  if (node_) return node_->unsigned_value;
  // kind_of also reports unsigned_integer for a non-negative number stored as signed, such as 5
  // held as number_integer. That one is read as signed first, and the cast keeps its value.
  return value_->is_number_unsigned() ? value_->get<std::uint64_t>()
                                      : static_cast<std::uint64_t>(value_->get<std::int64_t>());
}

std::int64_t JsonRef::signed_value() const { return node_ ? node_->signed_value : value_->get<std::int64_t>(); }

double JsonRef::float_value() const { return node_ ? node_->float_value : value_->get<double>(); }

std::string_view JsonRef::text() const {
  if (node_) return node_->text;
  return value_->get_ref<const std::string&>();
}

std::vector<JsonRef> JsonRef::items() const {
  std::vector<JsonRef> out;
  if (!is(JsonKind::array)) return out;
  if (node_) {
    // Each element becomes a view through JsonRef's implicit constructor; the nodes themselves are
    // not copied.
    out.assign(node_->items.begin(), node_->items.end());
  } else {
    for (const auto& item : *value_) out.emplace_back(item);
  }
  return out;
}

std::vector<JsonRefMember> JsonRef::members() const {
  std::vector<JsonRefMember> out;
  if (!is(JsonKind::object)) return out;
  if (node_) {
    for (const auto& member : node_->members) out.push_back({member.key, JsonRef(member.value)});
  } else {
    // The keys are views of the map's own strings, so they last only as long as the tree.
    for (const auto& [key, value] : value_->get_ref<const nlohmann::json::object_t&>())
      out.push_back({key, JsonRef(value)});
  }
  return out;
}

}  // namespace sorivane
