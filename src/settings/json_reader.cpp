/*
 * Parses JSON text into a JsonNode tree through the library's event interface, because its
 * ordinary object type would merge repeated keys. parse_json_document refuses two inputs up front,
 * then feeds the events to a TreeBuilder. The builder keeps a stack of open containers: each value
 * goes into the slot next_slot picks, and containers are pushed on start and popped on end. A
 * handler that returns false stops the parse.
 */
#include "settings/json_reader.hpp"

#include <exception>
#include <string>

namespace sorivane {
namespace {

// Builds the tree from the parser's events; every member is appended, repeats included.
class TreeBuilder {
 public:
  using Json = nlohmann::json;

  bool null() {
    put(JsonKind::null);
    return true;
  }
  bool boolean(bool value) {
    put(JsonKind::boolean).boolean = value;
    return true;
  }
  bool number_integer(Json::number_integer_t value) {
    put(JsonKind::signed_integer).signed_value = value;
    return true;
  }
  bool number_unsigned(Json::number_unsigned_t value) {
    put(JsonKind::unsigned_integer).unsigned_value = value;
    return true;
  }
  bool number_float(Json::number_float_t value, const Json::string_t&) {
    put(JsonKind::floating).float_value = value;
    return true;
  }
  bool string(Json::string_t& value) {
    // The parser passes its string by mutable reference, so the text can be moved out instead of
    // copied.
    put(JsonKind::string).text = std::move(value);
    return true;
  }
  bool binary(Json::binary_t&) { return false; }
  bool start_object(std::size_t) { return open(JsonKind::object); }
  bool key(Json::string_t& key) {
    // The member is appended with a null value first; the event that follows fills it in through
    // next_slot.
    open_.back()->members.push_back({std::move(key), {}});
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(JsonKind::array); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
    error_ = error.what();
    return false;
  }

  JsonNode take_root() { return std::move(root_); }
  const std::string& error() const { return error_; }

 private:
  JsonNode& put(JsonKind kind) {
    JsonNode& slot = next_slot();
    slot.kind = kind;
    return slot;
  }

  // Finds where the next value belongs: the root when nothing is open, a new element in an array,
  // or the value of the member that key() has just added.
  JsonNode& next_slot() {
    if (open_.empty()) return root_;
    JsonNode& parent = *open_.back();
    if (parent.kind == JsonKind::array) return parent.items.emplace_back();
    return parent.members.back().value;
  }

  bool open(JsonKind kind) {
    // The check precedes the push, so 512 nested containers pass and the 513th is refused. The
    // parser reports no error of its own when a handler stops it, so the text is set here.
    if (open_.size() >= kMaxJsonDepth) {
      error_ = "nesting too deep";
      return false;
    }
    // put must run before the push, since it finds the slot through the container that is still
    // innermost.
    open_.push_back(&put(kind));
    return true;
  }

  bool close() {
    open_.pop_back();
    return true;
  }

  JsonNode root_;
  // The containers still open, outermost first. Only the innermost grows, so the pointers stay valid.
  std::vector<JsonNode*> open_;
  std::string error_;
};

bool starts_with_byte_order_mark(std::string_view text) { return text.starts_with("\xEF\xBB\xBF"); }

}  // namespace

Result<JsonNode> parse_json_document(std::string_view text) {
  // The library would skip a byte-order mark and stop at a NUL byte as if the text ended there.
  if (starts_with_byte_order_mark(text)) return fail("byte-order mark before the document");
  if (text.find('\0') != std::string_view::npos) return fail("NUL byte in the document");
  try {
    TreeBuilder builder;
    if (!nlohmann::json::sax_parse(text.begin(), text.end(), &builder)) return fail(builder.error());
    // Moves the tree out, so the builder is spent afterwards.
    return builder.take_root();
  } catch (const std::exception& error) {
    return fail(error.what());
  }
}

}  // namespace sorivane
