/*
 * Turns the active paths of the display configuration into details keyed by the GDI device name of
 * each path's source. read_display_details drives it: query_active_paths fetches paths and modes,
 * path_details makes one record per path, and merge_display_details reduces the records of one
 * source to a single one. A path refers to its mode by index, so paths and modes must come from
 * the same query. A failed configuration query fails the whole read, while a failed name query
 * costs only that path or its name fields.
 */
#include "monitors/display_details.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "base/message.hpp"
#include "base/text.hpp"
#include "monitors/monitor_texts.hpp"

namespace sorivane {
namespace {

constexpr std::int32_t kErrorInsufficientBuffer = 122;
constexpr int kQueryAttempts = 3;

struct ConnectionName {
  std::uint32_t output_technology;
  std::string_view text;
};

// Some values share a text, so a text cannot be turned back into its value. A new row needs the
// array size raised as well, or the table does not compile.
constexpr std::array<ConnectionName, 13> kConnections{{
    {0, "VGA"},
    {4, "DVI"},
    {5, "HDMI"},
    {6, "內建面板"},
    {10, "DisplayPort"},
    {11, "內建面板"},
    {12, "UDI"},
    {13, "內建面板"},
    {15, "Miracast"},
    {16, "間接有線顯示"},
    {17, "虛擬顯示"},
    {18, "DisplayPort（USB 通道）"},
    {0x80000000u, "內建面板"},
}};

// Makes a blank name look like a missing one, so callers can fall back on the optional alone.
std::optional<std::string> unless_blank(std::string text) {
  if (is_blank(text)) return std::nullopt;
  return text;
}

bool is_ascii_upper(char c) { return c >= 'A' && c <= 'Z'; }

// The cast prints a negative status as its unsigned form: -1 appears as 4294967295.
std::string display_config_failure(std::int32_t status) {
  return format_message(monitor_texts::kDisplayConfigFailed, static_cast<std::uint32_t>(status));
}

struct ActivePaths {
  std::vector<DisplayPath> paths;  // only the paths QueryDisplayConfig filled
  std::vector<DisplayMode> modes;  // only the usable modes
};

// One attempt: nothing when the configuration changed between the two calls.
Result<std::optional<ActivePaths>> query_once(MonitorApi& api) {
  const DisplayBufferSizes sizes = api.get_display_config_buffer_sizes();
  if (sizes.status != 0) return fail(display_config_failure(sizes.status));
  // At least one record of each kind, so the system is never handed an empty array.
  std::vector<DisplayPath> paths(std::max<std::uint32_t>(sizes.path_count, 1));
  std::vector<DisplayMode> modes(std::max<std::uint32_t>(sizes.mode_count, 1));
  const DisplayConfigQuery query = api.query_display_config(paths, modes);
  // Tested before the general failure, since here the buffers sized above have become too small,
  // which a new attempt with new sizes can cure.
  if (query.status == kErrorInsufficientBuffer) return std::nullopt;
  if (query.status != 0) return fail(display_config_failure(query.status));
  // Cuts off the records the query did not fill. The bound is the reported size, not the vector's,
  // so with a reported count of 0 the placeholder record goes too.
  paths.resize(std::min<std::size_t>(query.path_count, sizes.path_count));
  modes.resize(std::min<std::size_t>(query.mode_count, sizes.mode_count));
  return ActivePaths{std::move(paths), std::move(modes)};
}

// Only a changed configuration is tried again, with sizes asked anew each time; another failure
// ends the loop at once.
Result<ActivePaths> query_active_paths(MonitorApi& api) {
  for (int attempt = 0; attempt < kQueryAttempts; ++attempt) {
    auto result = query_once(api);
    if (!result) return fail(result.error());
    if (*result) return std::move(**result);
  }
  return fail(std::string(monitor_texts::kDisplayConfigChanging));
}

void fill_from_target_name(const TargetDeviceName& name, DisplayDetails& details) {
  details.model = unless_blank(utf16_to_utf8_lossy(name.friendly_name.data(), name.friendly_name.size()));
  const std::string path = utf16_to_utf8_lossy(name.device_path.data(), name.device_path.size());
  // Takes the code from the path as it came, because manufacturer_code accepts capitals only. The
  // key below is lower-cased, so a difference in ASCII case does not make a new identity.
  details.manufacturer_code = manufacturer_code(path);
  details.persistent_id = unless_blank(ascii_lower(path));
}

std::optional<Resolution> source_resolution(const DisplayPath& path, const std::vector<DisplayMode>& modes) {
  // Also covers a path without a source mode, whose index lies past the end of the array.
  if (path.source_mode_index >= modes.size()) return std::nullopt;
  const DisplayMode& mode = modes[path.source_mode_index];
  // The array mixes mode types, and only a source mode carries the desktop size.
  if (mode.info_type != kDisplayModeInfoTypeSource) return std::nullopt;
  return Resolution{mode.source_width, mode.source_height};
}

// When the target name cannot be read, model, manufacturer code and stable key stay none, but
// connection, rate and resolution still come from the path.
DisplayDetails path_details(MonitorApi& api, const DisplayPath& path, const std::vector<DisplayMode>& modes) {
  DisplayDetails details;
  TargetDeviceName name;
  if (api.get_target_name(path.target_adapter, path.target_id, name) == 0) fill_from_target_name(name, details);
  details.connection = connection_text(path.output_technology);
  // A zero on either side leaves the rate none and avoids the division. 60000 / 1001 gives about
  // 59.94.
  if (path.refresh_numerator != 0 && path.refresh_denominator != 0) {
    details.refresh_hz = static_cast<double>(path.refresh_numerator) / static_cast<double>(path.refresh_denominator);
  }
  details.resolution = source_resolution(path, modes);
  return details;
}

// A whole number is written without a fraction, as the shortest form reading back the same value.
OrderedJson refresh_json(const std::optional<double>& hz) {
  if (!hz) return nullptr;
  // Below 2^53 the double holds whole numbers exactly and the cast fits: 60.0 becomes the integer
  // 60, while 59.94 stays a double.
  if (std::isfinite(*hz) && std::trunc(*hz) == *hz && std::fabs(*hz) < 9007199254740992.0) {
    return static_cast<std::int64_t>(*hz);
  }
  return *hz;
}

}  // namespace

DisplayDetails details_with_note(std::string_view note) {
  DisplayDetails details;
  details.note = std::string(note);
  return details;
}

std::optional<std::string> connection_text(std::uint32_t output_technology) {
  const auto found = std::ranges::find(kConnections, output_technology, &ConnectionName::output_technology);
  if (found == kConnections.end()) return std::nullopt;
  return std::string(found->text);
}

std::optional<std::string> manufacturer_code(std::string_view device_path) {
  const auto first = device_path.find('#');
  if (first == std::string_view::npos) return std::nullopt;
  std::string_view field = device_path.substr(first + 1);
  // Without a second "#", find gives npos and the rest is kept. "\\?\DISPLAY#ABC1234#5" leaves
  // "ABC1234" and so returns "ABC".
  field = field.substr(0, field.find('#'));
  if (field.size() < 3 || !std::all_of(field.begin(), field.begin() + 3, is_ascii_upper)) return std::nullopt;
  return std::string(field.substr(0, 3));
}

// Several records mean several screens mirror one source. Only the resolution belongs to the
// source itself, so it is all that survives beside the note. The merged record has no stable key,
// which makes pair_monitor refuse colour control for it.
DisplayDetails merge_display_details(std::vector<DisplayDetails> records) {
  if (records.size() == 1) return std::move(records.front());
  DisplayDetails mirror = details_with_note(monitor_texts::kMirrorNote);
  if (!records.empty()) mirror.resolution = records.front().resolution;
  return mirror;
}

OrderedJson display_details_to_json(const DisplayDetails& details) {
  OrderedJson json = OrderedJson::object();
  json["persistent_id"] = optional_json(details.persistent_id);
  json["model"] = optional_json(details.model);
  json["manufacturer_code"] = optional_json(details.manufacturer_code);
  json["connection"] = optional_json(details.connection);
  json["refresh_hz"] = refresh_json(details.refresh_hz);
  json["resolution"] =
      details.resolution ? OrderedJson::array({details.resolution->width, details.resolution->height}) : nullptr;
  json["note"] = optional_json(details.note);
  return json;
}

std::string serialize_display_details(const DisplayDetails& details) {
  return dump_compact(display_details_to_json(details));
}

Result<DisplayDetailsMap> read_display_details(MonitorApi& api) {
  auto active = query_active_paths(api);
  if (!active) return fail(active.error());
  std::map<std::string, std::vector<DisplayDetails>> by_source;
  for (const DisplayPath& path : active->paths) {
    GdiDeviceNameUnits gdi_name{};
    // Without a source name there is no key to file the details under, so the path is left out and
    // the others go on.
    if (api.get_source_name(path.source_adapter, path.source_id, gdi_name) != 0) continue;
    by_source[utf16_to_utf8_lossy(gdi_name.data(), gdi_name.size())].push_back(path_details(api, path, active->modes));
  }
  DisplayDetailsMap map;
  for (auto& [name, records] : by_source) map.emplace(name, merge_display_details(std::move(records)));
  return map;
}

}  // namespace sorivane
