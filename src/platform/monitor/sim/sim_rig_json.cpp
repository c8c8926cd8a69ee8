/*
 * Turns JSON text into a SimRig and rejects what does not fit, naming the place of the fault.
 * parse_sim_rig parses the text, wraps the root in a Node and hands it to read_rig, which passes
 * child Nodes down to the other read functions. Each Node carries its path, so a fault deep in the
 * tree is thrown as a RigError with that path in front, and parse_sim_rig makes a failed Result of
 * it. Nodes only refer to the parsed tree, which must outlive them, while the finished SimRig owns
 * its data. load_sim_rig_file puts the reading of the file in front.
 */
#include "platform/monitor/sim/sim_rig_json.hpp"

#include <algorithm>
#include <initializer_list>
#include <limits>
#include <nlohmann/json.hpp>

#include "base/message.hpp"
#include "base/text.hpp"
#include "platform/files.hpp"

namespace sorivane {
namespace {

using Json = nlohmann::json;

// Thrown by Node::fail and caught in parse_sim_rig, so the readers in between need no error
// returns of their own.
struct RigError {
  std::string text;
};

// One JSON value and where it sits in the file, for error texts.
class Node {
 public:
  // Keeps a reference to the value, not a copy, so the value must outlive the Node.
  Node(const Json& value, std::string where) : value_(value), where_(std::move(where)) {}

  // An empty path means the root, whose faults are given without a place in front.
  [[noreturn]] void fail(std::string_view fault) const {
    throw RigError{where_.empty() ? std::string(fault) : format_message("{}: {}", where_, fault)};
  }

  const Json& value() const { return value_; }
  bool is_null() const { return value_.is_null(); }

  // An object whose keys are all among `allowed`, so a misspelt key is reported instead of ignored.
  const Node& object(std::initializer_list<std::string_view> allowed) const {
    // at() gives a null Node for an absent key, so a required section that was left out is
    // reported here as missing and not as a wrong type.
    if (value_.is_null()) fail("missing; expected an object");
    if (!value_.is_object()) fail("expected an object");
    for (const auto& [key, _] : value_.items()) {
      if (std::ranges::find(allowed, std::string_view(key)) == allowed.end()) {
        fail(format_message("unknown key \"{}\"", key));
      }
    }
    return *this;
  }

  // A key set to null counts as absent. So does every key when the value is not an object, because
  // contains() is false then.
  bool has(std::string_view key) const { return value_.contains(key) && !value_.at(std::string(key)).is_null(); }

  // An absent key is no error here: it gives a Node on the shared null, still with its full path,
  // so that a later check on it can name the place.
  Node at(std::string_view key) const {
    const std::string name(key);
    return Node(value_.contains(name) ? value_.at(name) : null_json(), join(name));
  }

  // The elements are not checked, so a null entry comes through as a Node of its own; read_script
  // depends on that.
  std::vector<Node> array() const {
    if (!value_.is_array()) fail("expected an array");
    std::vector<Node> items;
    for (std::size_t i = 0; i < value_.size(); ++i) items.emplace_back(value_[i], format_message("{}[{}]", where_, i));
    return items;
  }

  // Both bounds are inclusive. low must not be above zero, since an unsigned value is compared
  // with high only.
  std::int64_t integer(std::int64_t low, std::int64_t high) const {
    // A number with a fraction part is refused even when it is whole, such as 3.0. So is an
    // integer too large for 64 bits, which the parser stores as a double.
    if (!value_.is_number_integer()) fail("expected an integer");
    const bool is_unsigned = value_.is_number_unsigned();
    const auto u = value_.get<std::uint64_t>();
    const auto s = value_.get<std::int64_t>();
    // The parser stores non-negative literals as unsigned, and they must be compared that way:
    // 18446744073709551615 taken as signed would be -1 and pass the range of code().
    if ((is_unsigned && u > static_cast<std::uint64_t>(high)) || (!is_unsigned && (s < low || s > high))) {
      fail(format_message("expected an integer from {} to {}", low, high));
    }
    return s;
  }

  std::uint32_t u32() const {
    return static_cast<std::uint32_t>(integer(0, std::numeric_limits<std::uint32_t>::max()));
  }

  // A Win32 code may be written signed or unsigned (0xC0262582 as -1071241854 or 3223725442).
  std::int32_t code() const {
    // The step through 32 unsigned bits folds both spellings together: -1 and 4294967295 each give
    // -1.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(
        integer(std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::uint32_t>::max())));
  }

  bool flag() const {
    if (!value_.is_boolean()) fail("expected true or false");
    return value_.get<bool>();
  }

  // The array form can hold what a UTF-8 string cannot, such as [55357], a lone high surrogate.
  std::u16string text() const {
    if (value_.is_string()) return utf8_to_utf16(value_.get<std::string>());
    // Checked before array() does its own check, so that the error mentions both accepted forms.
    if (!value_.is_array()) fail("expected a string or an array of UTF-16 code units");
    std::u16string units;
    for (const auto& unit : array()) units.push_back(static_cast<char16_t>(unit.integer(0, 0xFFFF)));
    return units;
  }

 private:
  // Static because a Node stores a reference; a temporary null would be gone as soon as at()
  // returned.
  static const Json& null_json() {
    static const Json null_value;
    return null_value;
  }
  std::string join(const std::string& key) const { return where_.empty() ? key : where_ + "." + key; }

  const Json& value_;
  std::string where_;
};

// Field readers: a missing or null field keeps the default.
std::uint32_t u32_or(const Node& parent, std::string_view key, std::uint32_t fallback) {
  return parent.has(key) ? parent.at(key).u32() : fallback;
}
std::int32_t code_or(const Node& parent, std::string_view key, std::int32_t fallback) {
  return parent.has(key) ? parent.at(key).code() : fallback;
}
bool flag_or(const Node& parent, std::string_view key, bool fallback) {
  return parent.has(key) ? parent.at(key).flag() : fallback;
}
std::u16string text_or_empty(const Node& parent, std::string_view key) {
  return parent.has(key) ? parent.at(key).text() : std::u16string();
}
std::optional<std::int32_t> optional_code(const Node& parent, std::string_view key) {
  if (!parent.has(key)) return std::nullopt;
  return parent.at(key).code();
}
std::optional<std::uint32_t> optional_u32(const Node& parent, std::string_view key) {
  if (!parent.has(key)) return std::nullopt;
  return parent.at(key).u32();
}

// A wrong length is reported at the array itself, a wrong element at its index.
std::vector<std::uint32_t> u32_tuple(const Node& node, std::size_t size) {
  const auto items = node.array();
  if (items.size() != size) node.fail(format_message("expected {} numbers", size));
  std::vector<std::uint32_t> values;
  for (const auto& item : items) values.push_back(item.u32());
  return values;
}

DisplayAdapterId read_adapter(const Node& parent) {
  if (!parent.has("adapter")) return {};
  const auto items = parent.at("adapter").array();
  if (items.size() != 2) parent.at("adapter").fail("expected [low, high]");
  // The halves differ in type: low is unsigned and high is signed, so only high may be written as
  // a negative number.
  return {items[0].u32(), items[1].code()};
}

// The pair is numerator and denominator, so 59.94 Hz is written [60000, 1001]; a missing rate is 0
// over 0.
std::pair<std::uint32_t, std::uint32_t> read_refresh(const Node& parent) {
  if (!parent.has("refresh")) return {0, 0};
  const auto values = u32_tuple(parent.at("refresh"), 2);
  return {values[0], values[1]};
}

// Both "source" and "target" must be present, though an empty object will do for either. The index
// is the path's position and replaces missing ids: the third path without ids gets source id 2 and
// target id 2, which keeps such paths distinct.
SimDisplayPath read_path(const Node& node, std::uint32_t index) {
  node.object({"source", "target"});
  const Node source = node.at("source");
  const Node target = node.at("target");
  source.object({"adapter", "id", "mode_index", "name_status", "gdi_name"});
  target.object({"adapter", "id", "name_status", "friendly_name", "device_path", "output_technology", "refresh"});
  const auto [numerator, denominator] = read_refresh(target);
  // Designated initializers must follow the declaration order of the members, so a new field takes
  // the same position here as in the struct.
  return {
      .path = {.source_adapter = read_adapter(source),
               .source_id = u32_or(source, "id", index),
               .source_mode_index = u32_or(source, "mode_index", 0xFFFFFFFFu),
               .target_adapter = read_adapter(target),
               .target_id = u32_or(target, "id", index),
               .output_technology = static_cast<std::uint32_t>(code_or(target, "output_technology", -1)),
               .refresh_numerator = numerator,
               .refresh_denominator = denominator},
      .source_name_status = code_or(source, "name_status", 0),
      .gdi_name = text_or_empty(source, "gdi_name"),
      .target_name_status = code_or(target, "name_status", 0),
      .friendly_name = text_or_empty(target, "friendly_name"),
      .device_path = text_or_empty(target, "device_path"),
  };
}

DisplayMode read_mode(const Node& node) {
  node.object({"type", "width", "height"});
  return {u32_or(node, "type", kDisplayModeInfoTypeSource), u32_or(node, "width", 0), u32_or(node, "height", 0)};
}

SimDisplayConfig read_display_config(const Node& node) {
  SimDisplayConfig config;
  // A missing section is valid and describes a system with no paths and no modes.
  if (node.is_null()) return config;
  node.object(
      {"buffer_sizes_status", "query_statuses", "reported_path_count", "reported_mode_count", "paths", "modes"});
  config.buffer_sizes_status = code_or(node, "buffer_sizes_status", 0);
  if (node.has("query_statuses")) {
    for (const auto& status : node.at("query_statuses").array()) config.query_statuses.push_back(status.code());
  }
  // The reported counts are not compared with the arrays, so a rig can report 5 paths while it
  // describes 2.
  config.reported_path_count = optional_u32(node, "reported_path_count");
  config.reported_mode_count = optional_u32(node, "reported_mode_count");
  if (node.has("paths")) {
    const auto paths = node.at("paths").array();
    for (std::uint32_t i = 0; i < paths.size(); ++i) config.paths.push_back(read_path(paths[i], i));
  }
  if (node.has("modes")) {
    for (const auto& mode : node.at("modes").array()) config.modes.push_back(read_mode(mode));
  }
  return config;
}

// Missing numbers are 0 and their order is not checked: {"current": 40} gives min 0, current 40,
// max 0.
BrightnessReading read_brightness(const Node& node) {
  node.object({"min", "current", "max"});
  return {u32_or(node, "min", 0), u32_or(node, "current", 0), u32_or(node, "max", 0)};
}

MonitorCapabilities read_capabilities(const Node& node) {
  node.object({"flags", "temperatures"});
  return {u32_or(node, "flags", 0), u32_or(node, "temperatures", 0)};
}

// Gives Node::u32 the form of a free function, as read_script is handed for the other types.
std::uint32_t read_u32_value(const Node& node) { return node.u32(); }

// T appears only in the return type, so the caller has to name it; Read is deduced.
template <class T, class Read>
std::optional<T> optional_value(const Node& parent, std::string_view key, Read read) {
  if (!parent.has(key)) return std::nullopt;
  return read(parent.at(key));
}

// A script entry of null is a failing call.
template <class T, class Read>
SimScript<T> read_script(const Node& parent, std::string_view key, Read read) {
  SimScript<T> script;
  if (!parent.has(key)) return script;
  for (const auto& item : parent.at(key).array()) {
    // The order of the array is the order of the calls: [null, 15] makes the first read fail and
    // the second answer 15. The explicit optional is needed because a plain T and nullopt have no
    // common type for the two branches.
    script.push_back(item.is_null() ? std::nullopt : std::optional<T>(read(item)));
  }
  return script;
}

SimHandChange read_hand_change(const Node& node) {
  node.object({"after_ms", "current"});
  return {std::chrono::milliseconds{u32_or(node, "after_ms", 0)}, u32_or(node, "current", 0)};
}

SimPhysicalMonitor read_physical(const Node& node) {
  node.object({"description", "brightness", "brightness_reads", "set_brightness_error", "apply_brightness_writes",
               "hand_change", "input_source", "input_source_reads", "capabilities", "capabilities_reads",
               "color_temperature", "color_temperature_reads", "set_color_fails", "apply_color_writes"});
  // Every member is set here, so the defaults written in SimPhysicalMonitor do not apply; the
  // fallbacks below have to be kept equal to them.
  return {
      .description = text_or_empty(node, "description"),
      .brightness = optional_value<BrightnessReading>(node, "brightness", read_brightness),
      .brightness_reads = read_script<BrightnessReading>(node, "brightness_reads", read_brightness),
      .set_brightness_error = optional_code(node, "set_brightness_error"),
      .apply_brightness_writes = flag_or(node, "apply_brightness_writes", true),
      .hand_change = optional_value<SimHandChange>(node, "hand_change", read_hand_change),
      .input_source = optional_u32(node, "input_source"),
      .input_source_reads = read_script<std::uint32_t>(node, "input_source_reads", read_u32_value),
      .capabilities = optional_value<MonitorCapabilities>(node, "capabilities", read_capabilities),
      .capabilities_reads = read_script<MonitorCapabilities>(node, "capabilities_reads", read_capabilities),
      .color_temperature = optional_u32(node, "color_temperature"),
      .color_temperature_reads = read_script<std::uint32_t>(node, "color_temperature_reads", read_u32_value),
      .set_color_fails = flag_or(node, "set_color_fails", false),
      .apply_color_writes = flag_or(node, "apply_color_writes", true),
  };
}

SimDesktopMonitor read_desktop(const Node& node) {
  node.object({"device", "rect", "primary", "info_fails", "count_error", "reported_count", "open_error", "physical"});
  SimDesktopMonitor desktop;
  desktop.device = text_or_empty(node, "device");
  // The rectangle is the one field of a desktop monitor without a default, and null counts as
  // missing.
  if (!node.has("rect")) node.fail("\"rect\" [left, top, right, bottom] is required");
  const auto rect = node.at("rect").array();
  if (rect.size() != 4) node.at("rect").fail("expected 4 numbers");
  // Edges are read with code() because they can be negative: [-1920, 0, 0, 1080] is a monitor to
  // the left of the origin.
  desktop.left = rect[0].code();
  desktop.top = rect[1].code();
  desktop.right = rect[2].code();
  desktop.bottom = rect[3].code();
  desktop.primary = flag_or(node, "primary", false);
  desktop.info_fails = flag_or(node, "info_fails", false);
  desktop.count_error = optional_code(node, "count_error");
  desktop.reported_count = optional_u32(node, "reported_count");
  desktop.open_error = optional_code(node, "open_error");
  if (node.has("physical")) {
    for (const auto& physical : node.at("physical").array()) desktop.physical.push_back(read_physical(physical));
  }
  return desktop;
}

std::map<std::int32_t, std::string> read_system_messages(const Node& node) {
  std::map<std::int32_t, std::string> messages;
  if (node.is_null()) return messages;
  // object() does not fit here, since the keys are error codes and not a fixed list of names.
  if (!node.value().is_object()) node.fail("expected an object");
  for (const auto& [key, text] : node.value().items()) {
    std::int32_t code = 0;
    try {
      // Parsing in 64 bits and then narrowing accepts both spellings of a code: "3223725442" and
      // "-1071241854" become the same key, and the entry visited later replaces the earlier one.
      code = static_cast<std::int32_t>(std::stoll(key));
    } catch (const std::exception&) {
      // stoll throws when it finds no number or one beyond 64 bits. Raising a RigError instead
      // lets the fault reach parse_sim_rig with its place, like the others.
      node.fail(format_message("key \"{}\" is not an error code", key));
    }
    if (!text.is_string()) node.at(key).fail("expected a string");
    messages[code] = text.get<std::string>();
  }
  return messages;
}

SimLatency read_latency(const Node& node) {
  if (node.is_null()) return {};
  node.object({"read", "write"});
  return {std::chrono::milliseconds{u32_or(node, "read", 0)}, std::chrono::milliseconds{u32_or(node, "write", 0)}};
}

// No section is required, because the readers of the single sections accept a null Node; {} is
// therefore a valid rig without monitors. Faults are found in reading order and the first one ends
// the read.
SimRig read_rig(const Node& root) {
  root.object({"display_config", "latency_ms", "enum_error", "desktop_monitors", "system_messages"});
  SimRig rig;
  rig.display_config = read_display_config(root.at("display_config"));
  rig.latency = read_latency(root.at("latency_ms"));
  rig.enum_error = optional_code(root, "enum_error");
  if (root.has("desktop_monitors")) {
    for (const auto& desktop : root.at("desktop_monitors").array())
      rig.desktop_monitors.push_back(read_desktop(desktop));
  }
  rig.system_messages = read_system_messages(root.at("system_messages"));
  return rig;
}

}  // namespace

Result<SimRig> parse_sim_rig(std::string_view json_text) {
  // Declared outside both try blocks because the Nodes made in the second one refer into it.
  Json root;
  try {
    root = Json::parse(json_text);
  } catch (const Json::exception& error) {
    // A syntax error, or a number beyond the range of a double.
    return fail(format_message("not valid JSON ({})", std::string(error.what())));
  }
  try {
    return read_rig(Node(root, ""));
  } catch (const RigError& error) {
    return fail(error.text);
  }
}

Result<SimRig> load_sim_rig_file(const std::filesystem::path& path) {
  const auto name = path_to_utf8(path);
  const auto content = read_file_if_exists(path);
  // The outer result fails when the file cannot be read, while an empty inner value means that
  // there is no such file; the two get different texts.
  if (!content) return fail(format_message("simulated monitors file \"{}\": {}", name, content.error().text()));
  if (!*content) return fail(format_message("simulated monitors file \"{}\": no such file", name));
  auto rig = parse_sim_rig(**content);
  if (!rig) return fail(format_message("simulated monitors file \"{}\": {}", name, rig.error()));
  return rig;
}

}  // namespace sorivane
