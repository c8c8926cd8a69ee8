/*
 * Turns the JSON text of the emulation config into a MachineConfig, or into the first error found.
 * parse_machine_config checks the root and hands each entry of "buses" to bus_config, which reads
 * the bus's own settings and then its EDID and DDC/CI parts through the smaller readers above it.
 * The readers take a `place` such as config.buses.3.ddc, extend it for what lies inside and put it
 * in their messages. Errors travel up as std::unexpected, so a partly read config never gets out.
 * Unknown keys are refused at the root, bus and ddc levels, while absent optional ones keep their
 * defaults.
 */
#include "machine_config.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <initializer_list>
#include <nlohmann/json.hpp>

namespace sorivane::emulation {
namespace {

using Json = nlohmann::json;

// These limits also keep the values inside an int, to which they are cast without a further check.
constexpr std::int64_t kLongestWaitMs = 60'000;
constexpr std::int64_t kHighestBus = 0xFFFFF;
// The most retries, and the longest a fault that passes lasts, in requests or transfers.
constexpr std::int64_t kMostRetries = 1000;

// named() relies on the members `name` and `value`, and on the first row of a table being the
// default for an absent key.
struct AccessName {
  const char* name;
  Access value;
};

constexpr AccessName kAccesses[] = {{"ok", Access::ok}, {"denied", Access::denied}, {"absent", Access::absent}};

struct FailureName {
  const char* name;
  int value;
};

// What a failing bus's transfers may fail with: the first is none. amdgpu's AUX transfers give EIO on a lost
// HPD and ETIMEDOUT on a timeout (amdgpu_dm_mst_types.c dm_dp_aux_transfer); a NACK or DEFERs to the last retry
// give EREMOTEIO (drm_dp_helper.c drm_dp_i2c_do_msg).
constexpr FailureName kFailures[] = {{"none", 0}, {"EIO", EIO}, {"ETIMEDOUT", ETIMEDOUT}, {"EREMOTEIO", EREMOTEIO}};

// The one place that says what a kind may carry: fits_kind reads the two flags, bus_kind_serves
// hands out the phrase.
struct KindFacts {
  const char* name;
  BusKind value;
  const char* serves;
  bool takes_edid;
  bool takes_ddc;
};

constexpr KindFacts kKinds[] = {
    {"display", BusKind::display, "a display", true, true},
    {"smbus", BusKind::smbus, "an SMBus controller's devices", false, false},
    {"panel", BusKind::panel, "an internal panel", true, false},
    {"board", BusKind::board, "the card's own chips", true, false},
};

// Dereferences the search result unchecked, so each BusKind needs a row in kKinds.
const KindFacts& facts_of(BusKind kind) { return *std::ranges::find(kKinds, kind, &KindFacts::value); }

// Callers run this before they look up a key: it settles that the value is an object, and turns a
// misspelt key into an error instead of a silent default.
Status only_keys(const Json& object, std::initializer_list<std::string_view> known, const std::string& place) {
  if (!object.is_object()) return fail(place + ": must be an object");
  for (const auto& [key, value] : object.items()) {
    if (std::ranges::find(known, key) == known.end()) return fail(place + ": unknown key \"" + key + "\"");
  }
  return {};
}

Result<std::string> required_text(const Json& object, const char* key, const std::string& place) {
  // On a const object, operator[] must not be given a missing key, so contains has to come first.
  if (!object.contains(key) || !object[key].is_string()) {
    return fail(place + "." + key + ": must be a text");
  }
  return object[key].get<std::string>();
}

Result<std::int64_t> number_in(const Json& value, std::int64_t lowest, std::int64_t highest, const std::string& place) {
  // A JSON 3.0 or true is refused, as only integers count. An unsigned number too large for int64
  // converts to a negative one and fails the lower bound, which callers set to 0 or 1.
  if (!value.is_number_integer() || value.get<std::int64_t>() < lowest || value.get<std::int64_t>() > highest) {
    return fail(place + ": must be a whole number from " + std::to_string(lowest) + " to " + std::to_string(highest));
  }
  return value.get<std::int64_t>();
}

// T comes from the fallback, so passing an empty optional<int> keeps an absent key apart from a
// number. The fallback is not held to the range: endless_capabilities falls back to 0 though its
// range starts at 1.
template <class T>
Result<T> number_or(const Json& object, const char* key, T fallback, std::int64_t lowest, std::int64_t highest,
                    const std::string& place) {
  if (!object.contains(key)) return fallback;
  const auto number = number_in(object[key], lowest, highest, place + "." + key);
  if (!number) return std::unexpected(number.error());
  return static_cast<T>(*number);
}

Result<std::int64_t> parse_number(std::string_view text, int base, std::int64_t highest, const std::string& place) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // from_chars stops at the first character it cannot use, so the whole text must have been
  // consumed: in base 16 "10" gives 16, while "0x10" stops at the x and is refused. It takes a
  // minus sign, hence the check for negative values.
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value < 0 || value > highest) {
    return fail(place + ": \"" + std::string(text) + "\" is no " + (base == 16 ? "hex" : "decimal") + " number up to " +
                std::to_string(highest));
  }
  return value;
}

Result<Bytes> hex_bytes(const Json& value, const std::string& place) {
  // The type check must stand first, as get<std::string> throws on anything but a text.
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
  // An empty text ends here too, which matters because read_edid takes a remainder by this size.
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
    // "A" and "0A" are the same code and share one entry, so the one visited later replaces the
    // other.
    table[static_cast<std::uint8_t>(*code)] = *feature;
  }
  return table;
}

Result<std::set<std::uint8_t>> vcp_codes(const Json& list, const std::string& place) {
  if (!list.is_array()) return fail(place + ": must be a list of hex VCP codes");
  std::set<std::uint8_t> codes;
  for (const auto& code : list) {
    // Codes must be texts: a bare JSON number 10 would be decimal, while "10" is read as hex, 16.
    if (!code.is_string()) return fail(place + ": must be a list of hex VCP codes");
    const auto parsed = parse_number(code.get<std::string>(), 16, 0xFF, place);
    if (!parsed) return std::unexpected(parsed.error());
    codes.insert(static_cast<std::uint8_t>(*parsed));
  }
  return codes;
}

// Hex VCP code -> a count of requests from 1, empty when the key is absent.
Result<std::map<std::uint8_t, int>> vcp_counts(const Json& object, const char* key, const std::string& place) {
  std::map<std::uint8_t, int> counts;
  if (!object.contains(key)) return counts;
  const std::string where = place + "." + key;
  if (!object[key].is_object()) return fail(where + ": must be an object of hex VCP codes and counts");
  for (const auto& [code_text, value] : object[key].items()) {
    const auto code = parse_number(code_text, 16, 0xFF, where);
    if (!code) return std::unexpected(code.error());
    // A count of 0 is refused: a code without the fault is simply left out.
    const auto count = number_in(value, 1, kMostRetries, where + "." + code_text);
    if (!count) return std::unexpected(count.error());
    counts[static_cast<std::uint8_t>(*code)] = static_cast<int>(*count);
  }
  return counts;
}

// The passing faults of the DDC/CI config.
Status passing_faults(const Json& object, DdcConfig& ddc, const std::string& place) {
  // unanswered_first may name a code that vcp lacks, unlike unsupported_first. Both maps are moved
  // into ddc only once the checks have passed.
  auto unsupported = vcp_counts(object, "unsupported_first", place);
  auto unanswered = vcp_counts(object, "unanswered_first", place);
  if (!unsupported) return std::unexpected(unsupported.error());
  if (!unanswered) return std::unexpected(unanswered.error());
  for (const auto& [code, count] : *unsupported) {
    char code_text[8];
    std::snprintf(code_text, sizeof code_text, "%02X", code);
    // One that is unsupported for good is a code the monitor lacks.
    if (!ddc.vcp.contains(code)) return fail(place + ".unsupported_first." + code_text + ": a code not in vcp");
  }
  ddc.unsupported_first = std::move(*unsupported);
  ddc.unanswered_first = std::move(*unanswered);
  return {};
}

// Absent keys keep DdcConfig's defaults, so an empty object is a monitor that answers but has no
// VCP codes and an empty capabilities string.
Result<DdcConfig> ddc_config(const Json& object, const std::string& place) {
  if (auto known = only_keys(object,
                             {"vcp", "capabilities", "null_replies", "bad_checksums", "reply_ms", "answers",
                              "endless_capabilities", "unanswered_vcp", "unsupported_first", "unanswered_first"},
                             place);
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
  if (object.contains("unanswered_vcp")) {
    auto codes = vcp_codes(object["unanswered_vcp"], place + ".unanswered_vcp");
    if (!codes) return std::unexpected(codes.error());
    ddc.unanswered_vcp = std::move(*codes);
  }
  // Has to follow the vcp block: run earlier, it would find ddc.vcp empty and refuse every
  // unsupported_first code.
  if (auto faults = passing_faults(object, ddc, place); !faults) return std::unexpected(faults.error());
  // A capabilities fragment holds at most 32 bytes.
  constexpr std::int64_t kLongestFragment = 32;
  auto nulls = number_or(object, "null_replies", 0, 0, kMostRetries, place);
  auto broken = number_or(object, "bad_checksums", 0, 0, kMostRetries, place);
  auto wait = number_or(object, "reply_ms", 0, 0, kLongestWaitMs, place);
  // An explicit 0 is refused; only leaving the key out turns the fault off.
  auto endless = number_or(object, "endless_capabilities", 0, 1, kLongestFragment, place);
  // Tested together before any is dereferenced; with several bad values, the first in this order
  // is reported.
  for (const auto* result : {&nulls, &broken, &wait, &endless}) {
    if (!*result) return std::unexpected(result->error());
  }
  ddc.null_replies = *nulls;
  ddc.bad_checksums = *broken;
  ddc.reply_ms = *wait;
  ddc.endless_capabilities = *endless;
  return ddc;
}

// A list of 7-bit I2C addresses, empty when the key is absent.
Result<std::set<std::uint16_t>> addresses_or_none(const Json& object, const char* key, const std::string& place) {
  std::set<std::uint16_t> addresses;
  if (!object.contains(key)) return addresses;
  if (!object[key].is_array()) return fail(place + "." + key + ": must be a list of addresses");
  for (const Json& value : object[key]) {
    // JSON numbers are decimal, so 0x37 is written 55.
    const auto address = number_in(value, 0, 0x7F, place + "." + key);
    if (!address) return std::unexpected(address.error());
    addresses.insert(static_cast<std::uint16_t>(*address));
  }
  return addresses;
}

// The value whose entry in `table` (each with a `name` and a `value`) the key names; the first when it is absent.
template <class Table>
auto named(const Json& object, const char* key, const Table& table, const std::string& place)
    -> Result<decltype(std::begin(table)->value)> {
  if (!object.contains(key)) return std::begin(table)->value;
  for (const auto& entry : table) {
    // A value that is not a text equals no name and so ends in the error below.
    if (object[key] == entry.name) return entry.value;
  }
  return fail(place + "." + key + ": unknown value " + object[key].dump());
}

// What a kind of adapter cannot have on it.
Status fits_kind(const Json& object, BusKind kind, const std::string& place) {
  const KindFacts& facts = facts_of(kind);
  for (const auto& [key, allowed] : {std::pair{"edid", facts.takes_edid}, std::pair{"ddc", facts.takes_ddc}}) {
    // The key's presence is enough, whatever its value: a panel with a "ddc" of null is refused
    // too.
    if (object.contains(key) && !allowed) {
      return fail(place + ": an adapter of kind \"" + facts.name + "\" takes no \"" + key + "\"");
    }
  }
  return {};
}

Result<BusConfig> bus_config(const Json& object, const std::string& place) {
  if (auto known = only_keys(
          object, {"access", "kind", "nack_ms", "edid", "ddc", "fails_with", "failing_transfers", "bound"}, place);
      !known) {
    return std::unexpected(known.error());
  }
  BusConfig bus;
  auto access = named(object, "access", kAccesses, place);
  auto kind = named(object, "kind", kKinds, place);
  auto nack_ms = number_or(object, "nack_ms", 0, 0, kLongestWaitMs, place);
  auto fails_with = named(object, "fails_with", kFailures, place);
  // The empty optional stands for every transfer failing, so it must not be mistaken for a count.
  auto failing = number_or(object, "failing_transfers", std::optional<int>(), 1, kMostRetries, place);
  if (!access) return std::unexpected(access.error());
  if (!fails_with) return std::unexpected(fails_with.error());
  if (!failing) return std::unexpected(failing.error());
  // fails_now never reaches the count when fails_with is 0, so such a config would silently do
  // nothing.
  if (*failing && *fails_with == 0) return fail(place + ".failing_transfers: counts failures, but no fails_with");
  if (!kind) return std::unexpected(kind.error());
  if (!nack_ms) return std::unexpected(nack_ms.error());
  // Checked before the edid and ddc values are read, so a key the kind cannot have is reported as
  // such, not for its contents.
  if (auto fits = fits_kind(object, *kind, place); !fits) return std::unexpected(fits.error());
  bus.access = *access;
  bus.kind = *kind;
  bus.nack_ms = *nack_ms;
  bus.fails_with = *fails_with;
  bus.failing_transfers = *failing;
  auto bound = addresses_or_none(object, "bound", place);
  if (!bound) return std::unexpected(bound.error());
  bus.bound = std::move(*bound);
  // `edid` and `ddc` stay empty when absent, which EmulatedMonitor turns into ENXIO at 0x50 or
  // 0x37.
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

// Both return text from the static kKinds table, valid for the whole run and not for the caller to
// free.
const char* bus_kind_name(BusKind kind) { return facts_of(kind).name; }
const char* bus_kind_serves(BusKind kind) { return facts_of(kind).serves; }

Result<MachineConfig> parse_machine_config(std::string_view json_text) {
  // The last argument turns exceptions off: broken JSON comes back as a discarded value, tested
  // next.
  const Json root = Json::parse(json_text, nullptr, false);
  if (root.is_discarded()) return fail("the emulation config is no valid JSON");
  // Also refuses a root that is no object, which the lookups below depend on.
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
    // JSON object keys are texts, so the bus number is parsed from one: "7" and "07" name the same
    // bus, and the one visited later stays.
    const auto number = parse_number(key, 10, kHighestBus, place);
    if (!number) return std::unexpected(number.error());
    auto bus = bus_config(value, place);
    if (!bus) return std::unexpected(bus.error());
    config.buses[static_cast<int>(*number)] = std::move(*bus);
  }
  return config;
}

}  // namespace sorivane::emulation
