#pragma once
// Strict reading of one JSON document (RFC 8259) into a tree that keeps every member.
#include <cstddef>
#include <string_view>

#include "base/result.hpp"
#include "settings/json_value.hpp"

namespace sorivane {

// Deeper nesting is refused, so a hostile file cannot exhaust the stack of whoever walks the tree.
inline constexpr std::size_t kMaxJsonDepth = 512;

// Exactly one document, with only space, tab, line feed and carriage return around it. A byte-order mark, a
// NUL byte, an empty text, text after the document, invalid UTF-8, a number out of the double range and
// nesting deeper than kMaxJsonDepth are refused. Never throws, also not when memory runs out.
Result<JsonNode> parse_json_document(std::string_view text);

}  // namespace sorivane
