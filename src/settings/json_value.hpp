#pragma once
// The JSON values the readers work on. A document read from a file becomes a JsonNode tree that keeps every
// object member in document order (repeats included), so a reader can refuse a field given twice. A command
// argument arrives as an nlohmann::json, whose objects hold each key once in ascending byte order. JsonRef
// lets one reader take either, one level at a time, without copying the tree.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace sorivane {

enum class JsonKind {
  null,
  boolean,
  unsigned_integer,  // an integer written without a minus sign
  signed_integer,    // an integer written with a minus sign, -0 included
  floating,          // a number with a fraction or an exponent
  string,
  array,
  object,
};

struct JsonMember;

struct JsonNode {
  JsonKind kind = JsonKind::null;
  bool boolean = false;
  std::uint64_t unsigned_value = 0;
  std::int64_t signed_value = 0;
  double float_value = 0;
  std::string text;
  std::vector<JsonNode> items;
  std::vector<JsonMember> members;
};

struct JsonMember {
  std::string key;
  JsonNode value;
};

struct JsonRefMember;

// A non-owning view of one value of either tree; the tree must outlive it.
class JsonRef {
 public:
  JsonRef(const JsonNode& node) : node_(&node) {}
  JsonRef(const nlohmann::json& value) : value_(&value) {}

  JsonKind kind() const;
  bool is(JsonKind k) const { return kind() == k; }
  bool boolean() const;
  std::uint64_t unsigned_value() const;
  std::int64_t signed_value() const;
  double float_value() const;
  std::string_view text() const;
  // The elements of an array, in order; empty for any other kind.
  std::vector<JsonRef> items() const;
  // The members of an object in the tree's order; empty for any other kind.
  std::vector<JsonRefMember> members() const;

 private:
  const JsonNode* node_ = nullptr;
  const nlohmann::json* value_ = nullptr;
};

struct JsonRefMember {
  std::string_view key;
  JsonRef value;
};

}  // namespace sorivane
