/*
 * Turns one monitor's colour read and the saved originals into a row of the warm-colour panel, and
 * decides whether a warm preset may be switched on. The row builder filters the offered presets
 * down to the warm ones and puts the first through the same check that guards a single preset. It
 * then fills in either the options or an error. The functions keep no state; the JSON ones only
 * convert a finished row.
 */
#include "controller/color_monitor_row.hpp"

#include <algorithm>
#include <array>
#include <iterator>

#include "settings/kelvin_presets.hpp"

namespace sorivane {
namespace {

// The first two presets, 4000 K and 5000 K.
constexpr std::array<std::uint32_t, 2> kWarmPresets{KELVIN_PRESETS[0], KELVIN_PRESETS[1]};

constexpr const char* kNotOfferedText = "此螢幕不支援選擇的暖色色溫";
constexpr const char* kUnknownCurrentText =
    "目前為未知或自訂色彩模式，無法可靠保存原始色溫；請先在螢幕選單選擇標準色溫";
constexpr const char* kOriginalNotOfferedText = "螢幕未回報可還原的原始色溫，未啟用暖色模式";
constexpr const char* kInputSourceText = "輸入來源不同或無法驗證，未變更色溫；請先切回原本輸入來源";
constexpr const char* kNoWarmPresetText = "未回報 4000K／5000K 暖色預設，可改用 Windows 夜間光線";

bool contains(const auto& values, std::uint32_t value) { return std::ranges::find(values, value) != values.end(); }

// Keeps the monitor's own order: an offer of 6500, 5000, 4000 gives 5000, 4000.
std::vector<std::uint32_t> warm_options(const std::vector<std::uint32_t>& offered) {
  std::vector<std::uint32_t> warm;
  std::ranges::copy_if(offered, std::back_inserter(warm), [](std::uint32_t k) { return contains(kWarmPresets, k); });
  return warm;
}

// The pointer leads into the map, so it is valid only while that entry exists; null means no
// original was saved.
const Baseline* original_of(const BaselineMap& originals, const std::string& key) {
  const auto found = originals.find(key);
  return found == originals.end() ? nullptr : &found->second;
}

}  // namespace

OrderedJson color_monitor_row_json(const ColorMonitorRow& row) {
  OrderedJson json = OrderedJson::object();
  json["id"] = row.id;
  json["name"] = row.name;
  json["current"] = optional_json(row.current);
  json["options"] = row.options;
  json["original"] = optional_json(row.original);
  json["input_source"] = optional_json(row.input_source);
  json["error"] = optional_json(row.error);
  return json;
}

std::string serialize_color_monitor_row(const ColorMonitorRow& row) {
  return dump_compact(color_monitor_row_json(row));
}

// A saved original wins over the current reading. With 6500 saved and the monitor now at 4000,
// 6500 is kept; taking the current value would make the warm preset its own original.
Result<std::uint32_t> check_warm_preset(const MonitorColorState& state, const Baseline* original,
                                        std::uint32_t kelvin) {
  if (!contains(kWarmPresets, kelvin) || !contains(state.options, kelvin)) return fail(kNotOfferedText);
  const std::optional<std::uint32_t> kept = original ? std::optional(original->kelvin) : state.current;
  if (!kept) return fail(kUnknownCurrentText);
  // The way back must itself be among the presets the monitor offers, or the original could not be
  // selected again.
  if (!contains(state.options, *kept)) return fail(kOriginalNotOfferedText);
  // An input source missing from the read compares unequal to a saved one and is refused; an
  // original saved without a source skips this check.
  if (original && original->input_source && state.input_source != original->input_source) {
    return fail(kInputSourceText);
  }
  return *kept;
}

ColorMonitorRow color_monitor_row(const MonitorEntry& entry, const Result<MonitorColorState>& color,
                                  const BaselineMap& originals) {
  if (!color)
    return ColorMonitorRow{entry.id, entry.name, std::nullopt, {}, std::nullopt, entry.input_source, color.error()};
  const Baseline* original = original_of(originals, color->identity);
  ColorMonitorRow row{color->id, entry.name, color->current, {}, std::nullopt, color->input_source, std::nullopt};
  if (original) {
    // The saved values replace what was read, and the input source does so even when the saved one
    // is empty.
    row.original = original->kelvin;
    row.input_source = original->input_source;
  }
  const std::vector<std::uint32_t> warm = warm_options(color->options);
  // Checking the first warm preset settles it for all of them: each is known to be warm and
  // offered, and the remaining checks do not depend on the kelvin asked for.
  if (warm.empty()) {
    row.error = kNoWarmPresetText;
  } else if (auto checked = check_warm_preset(*color, original, warm.front()); !checked) {
    row.error = std::move(checked.error());
  } else {
    row.options = warm;
  }
  return row;
}

}  // namespace sorivane
