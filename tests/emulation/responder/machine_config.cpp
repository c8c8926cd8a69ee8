#include "machine_config.hpp"

#include <algorithm>
#include <charconv>
#include <initializer_list>
#include <nlohmann/json.hpp>

namespace sorivane::emulation {
namespace {

using Json = nlohmann::json;

Status only_keys(const Json& object, std::initializer_list<std::string_view> known, const std::string& place) {
  if (!object.is_object()) return fail(place + ": must be an object");
  for (const auto& [key, value] : object.items()) {
    if (std::ranges::find(known, key) == known.end()) return fail(place + ": unknown key \"" + key + "\"");
  }
  return {};
}

Result<std::string> required_text(const Json& object, const char* key, const std::string& place) {
  if (!object.contains(key) || !object[key].is_string()) {
    return fail(place + "." + key + ": must be a text");
  }
  return object[key].get<std::string>();
}

Result<std::int64_t> number_in(const Json& value, std::int64_t lowest, std::int64_t highest, const std::string& place) {
  if (!value.is_number_integer() || value.get<std::int64_t>() < lowest || value.get<std::int64_t>() > highest) {
    return fail(place + ": must be a whole number from " + std::to_string(lowest) + " to " + std::to_string(highest));
  }
  return value.get<std::int64_t>();
}

template <class T>
Result<T> number_or(const Json& object, const char* key, T fallback, std::int64_t highest, const std::string& place) {
  if (!object.contains(key)) return fallback;
  const auto number = number_in(object[key], 0, highest, place + "." + key);
  if (!number) return std::unexpected(number.error());
  return static_cast<T>(*number);
}

Result<std::int64_t> parse_number(std::string_view text, int base, std::int64_t highest, const std::string& place) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value < 0 || value > highest) {
    return fail(place + ": \"" + std::string(text) + "\" is no " + (base == 16 ? "hex" : "decimal") + " number up to " +
                std::to_string(highest));
  }
  return value;
}

Result<Bytes> hex_bytes(const Json& value, const std::string& place) {
  if (!value.is_string() || value.get<std::string>().size() % 2 != 0) {
    return fail(place + ": must be a text of hex digit pairs");
  }
  const std::string text = value.get<std::string>();
  Bytes bytes;
  for (std::size_t at = 0; at < text.size(); at += 2) {
    const auto byte = parse_number(std::string_view(text).substr(at, 2), 16, 0xFF, place);
    if (!byte) return std::unexpected(byte.error());
    bytes.push_back(static_cast<std::uint8_t>(*byte));
  }
  if (bytes.size() != 128 && bytes.size() != 256) return fail(place + ": must hold 128 or 256 bytes");
  return bytes;
}

Result<VcpFeature> vcp_feature(const Json& value, const std::string& place) {
  if (!value.is_array() || value.size() != 2) return fail(place + ": must be [current, maximum]");
  const auto current = number_in(value[0], 0, 0xFFFF, place + "[0]");
  const auto maximum = number_in(value[1], 0, 0xFFFF, place + "[1]");
  if (!current) return std::unexpected(current.error());
  if (!maximum) return std::unexpected(maximum.error());
  if (*current > *maximum) return fail(place + ": the current value is above the maximum");
  return VcpFeature{static_cast<std::uint16_t>(*current), static_cast<std::uint16_t>(*maximum)};
}

Result<std::map<std::uint8_t, VcpFeature>> vcp_table(const Json& object, const std::string& place) {
  if (!object.is_object()) return fail(place + ": must be an object");
  std::map<std::uint8_t, VcpFeature> table;
  for (const auto& [key, value] : object.items()) {
    const auto code = parse_number(key, 16, 0xFF, place);
    if (!code) return std::unexpected(code.error());
    auto feature = vcp_feature(value, place + "." + key);
    if (!feature) return std::unexpected(feature.error());
    table[static_cast<std::uint8_t>(*code)] = *feature;
  }
  return table;
}

Result<DdcConfig> ddc_config(const Json& object, const std::string& place) {
  if (auto known =
          only_keys(object, {"vcp", "capabilities", "null_replies", "bad_checksums", "reply_ms", "answers"}, place);
      !known) {
    return std::unexpected(known.error());
  }
  DdcConfig ddc;
  if (object.contains("vcp")) {
    auto table = vcp_table(object["vcp"], place + ".vcp");
    if (!table) return std::unexpected(table.error());
    ddc.vcp = std::move(*table);
  }
  if (object.contains("capabilities")) {
    if (!object["capabilities"].is_string()) return fail(place + ".capabilities: must be a text");
    ddc.capabilities = object["capabilities"].get<std::string>();
  }
  if (object.contains("answers")) {
    if (!object["answers"].is_boolean()) return fail(place + ".answers: must be true or false");
    ddc.answers = object["answers"].get<bool>();
  }
  constexpr std::int64_t kMostRetries = 1000;
  constexpr std::int64_t kLongestReplyMs = 60'000;
  auto nulls = number_or(object, "null_replies", 0, kMostRetries, place);
  auto broken = number_or(object, "bad_checksums", 0, kMostRetries, place);
  auto wait = number_or(object, "reply_ms", 0, kLongestReplyMs, place);
  for (const auto* result : {&nulls, &broken, &wait}) {
    if (!*result) return std::unexpected(result->error());
  }
  ddc.null_replies = *nulls;
  ddc.bad_checksums = *broken;
  ddc.reply_ms = *wait;
  return ddc;
}

template <class Enum>
Result<Enum> named(const Json& object, const char* key, std::initializer_list<std::pair<const char*, Enum>> names,
                   const std::string& place) {
  if (!object.contains(key)) return names.begin()->second;
  for (const auto& [name, value] : names) {
    if (object[key] == name) return value;
  }
  return fail(place + "." + key + ": unknown value " + object[key].dump());
}

Result<BusConfig> bus_config(const Json& object, const std::string& place) {
  if (auto known = only_keys(object, {"access", "kind", "edid", "ddc"}, place); !known) {
    return std::unexpected(known.error());
  }
  BusConfig bus;
  auto access = named<Access>(object, "access",
                              {{"ok", Access::ok}, {"denied", Access::denied}, {"absent", Access::absent}}, place);
  auto kind = named<BusKind>(object, "kind", {{"display", BusKind::display}, {"smbus", BusKind::smbus}}, place);
  if (!access) return std::unexpected(access.error());
  if (!kind) return std::unexpected(kind.error());
  bus.access = *access;
  bus.kind = *kind;
  if (bus.kind == BusKind::smbus && (object.contains("edid") || object.contains("ddc"))) {
    return fail(place + ": an SMBus adapter has no monitor on it");
  }
  if (object.contains("edid")) {
    auto edid = hex_bytes(object["edid"], place + ".edid");
    if (!edid) return std::unexpected(edid.error());
    bus.edid = std::move(*edid);
  }
  if (object.contains("ddc")) {
    auto ddc = ddc_config(object["ddc"], place + ".ddc");
    if (!ddc) return std::unexpected(ddc.error());
    bus.ddc = std::move(*ddc);
  }
  return bus;
}

}  // namespace

Result<MachineConfig> parse_machine_config(std::string_view json_text) {
  const Json root = Json::parse(json_text, nullptr, false);
  if (root.is_discarded()) return fail("the emulation config is no valid JSON");
  if (auto known = only_keys(root, {"log", "state", "buses"}, "config"); !known) {
    return std::unexpected(known.error());
  }
  MachineConfig config;
  auto log = required_text(root, "log", "config");
  auto state = required_text(root, "state", "config");
  if (!log) return std::unexpected(log.error());
  if (!state) return std::unexpected(state.error());
  config.log_path = *log;
  config.state_path = *state;
  if (!root.contains("buses") || !root["buses"].is_object()) return fail("config.buses: must be an object");
  for (const auto& [key, value] : root["buses"].items()) {
    const std::string place = "config.buses." + key;
    const auto number = parse_number(key, 10, 0xFFFFF, place);
    if (!number) return std::unexpected(number.error());
    auto bus = bus_config(value, place);
    if (!bus) return std::unexpected(bus.error());
    config.buses[static_cast<int>(*number)] = std::move(*bus);
  }
  return config;
}

}  // namespace sorivane::emulation
