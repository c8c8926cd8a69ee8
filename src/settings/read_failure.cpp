/*
 * Words the refusals of the JSON readers. describe_found names the offending value, and the
 * template functions put that description, a key or a count into a fixed sentence. The small
 * helpers handle numbers, quoting, name lists and plurals, so the same finding reads the same in
 * whichever message it appears.
 */
#include "settings/read_failure.hpp"

#include <charconv>

#include "base/message.hpp"

namespace sorivane {
namespace {

std::string shortest_decimal(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

void append_escaped(std::string& out, char c) {
  static constexpr char kHex[] = "0123456789abcdef";
  switch (c) {
    case '"':
      out += "\\\"";
      return;
    case '\\':
      out += "\\\\";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    default:
      break;
  }
  // char may be signed, so the byte is made unsigned before comparing; otherwise the bytes of
  // non-ASCII UTF-8 could turn negative and be escaped as control characters. They are copied
  // unchanged instead.
  const auto byte = static_cast<unsigned char>(c);
  if (byte < 0x20 || byte == 0x7F) {
    out += "\\u{";
    if (byte >= 0x10) out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
    out += '}';
  } else {
    out += c;
  }
}

std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) append_escaped(out, c);
  out += '"';
  return out;
}

std::string backticked_list(std::span<const std::string_view> names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += format_message("`{}`", names[i]);
  }
  return out;
}

std::string element_count(std::size_t count) {
  return count == 1 ? std::string("1 element") : format_message("{} elements", count);
}

}  // namespace

std::string describe_found(JsonRef value) {
  switch (value.kind()) {
    case JsonKind::null:
      return "null";
    case JsonKind::boolean:
      return format_message("boolean `{}`", value.boolean() ? "true" : "false");
    case JsonKind::unsigned_integer:
      return format_message("integer `{}`", value.unsigned_value());
    case JsonKind::signed_integer:
      // A -0 from a document has the signed kind but the value 0, so it reads "integer `0`"
      // without its sign.
      return format_message("integer `{}`", value.signed_value());
    case JsonKind::floating:
      return format_message("floating point `{}`", shortest_decimal(value.float_value()));
    case JsonKind::string:
      return "string " + quoted(value.text());
    case JsonKind::array:
      return "sequence";
    case JsonKind::object:
      return "map";
  }
  // Reached only by a value outside the enumerators, since the switch has a case for each kind.
  return "null";
}

std::string missing_field(std::string_view key) { return format_message("missing field `{}`", key); }

std::string duplicate_field(std::string_view key) { return format_message("duplicate field `{}`", key); }

std::string invalid_type(JsonRef found, std::string_view expected) {
  return format_message("invalid type: {}, expected {}", describe_found(found), expected);
}

std::string invalid_value(JsonRef found, std::string_view expected) {
  return invalid_value(describe_found(found), expected);
}

// Takes a finished description, for findings that are not worded by describe_found.
std::string invalid_value(std::string_view found_description, std::string_view expected) {
  return format_message("invalid value: {}, expected {}", found_description, expected);
}

std::string invalid_length(std::size_t count, std::string_view expected) {
  return format_message("invalid length {}, expected {}", count, expected);
}

std::string unknown_variant(std::string_view name, std::span<const std::string_view> accepted) {
  // Just two names get the "or" form. A single accepted name goes through the list branch and
  // reads "one of `a`".
  const std::string names = accepted.size() == 2 ? format_message("`{}` or `{}`", accepted[0], accepted[1])
                                                 : "one of " + backticked_list(accepted);
  return format_message("unknown variant `{}`, expected {}", name, names);
}

std::string elements_in_sequence(std::size_t count) { return element_count(count) + " in sequence"; }

// The record text is used as given, so the caller supplies the whole prefix, such as "struct
// Schedule"; just the count is put into singular or plural here.
std::string record_with_elements(std::string_view record, std::size_t count) {
  return format_message("{} with {}", record, element_count(count));
}

}  // namespace sorivane
