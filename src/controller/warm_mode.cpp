// Warm colour mode: switching a monitor to a warm preset with its original saved first, listing the
// monitors' colour state, and putting every saved original back.
#include <algorithm>

#include "base/message.hpp"
#include "controller/controller.hpp"
#include "controller/controller_texts.hpp"
#include "controller/monitor_lookup.hpp"

namespace sorivane {
namespace {

constexpr const char* kStorageErrorText = "設定檔狀態異常，未啟用暖色模式：{}";
constexpr const char* kWarmAppliedText = "{} 已套用暖色 {}K";
constexpr const char* kNotDetectedText = "無法偵測螢幕，原始色溫仍保留：{}";
constexpr const char* kNotConnectedText = "未連接或身分無法確認；原始色溫仍保留";
constexpr const char* kNotStoredText = "色溫已還原但保存狀態失敗：{}";
constexpr const char* kRestoreTitle = "還原色溫";
constexpr const char* kSomeLeftText = "已還原 {} 台，{} 台未完成。請查看設定，確認前勿切換。";
constexpr const char* kAllRestoredText = "已確認還原 {} 台色溫，可手動切換電腦。";
constexpr const char* kNothingPendingText = "目前沒有待還原的色溫。";

std::string restore_summary(std::uint64_t restored, std::uint64_t failed) {
  if (failed != 0) return format_message(kSomeLeftText, restored, failed);
  if (restored != 0) return format_message(kAllRestoredText, restored);
  return kNothingPendingText;
}

// Monitors without a stable key never match.
const MonitorEntry* find_by_key(const std::vector<MonitorEntry>& list, const std::string& key) {
  const auto found =
      std::ranges::find_if(list, [&](const MonitorEntry& entry) { return entry.details.persistent_id == key; });
  return found == list.end() ? nullptr : &*found;
}

}  // namespace

Status Controller::enable_warm_mode(std::string_view id, std::uint32_t kelvin) {
  const auto lock = lock_color_originals();
  if (!lock) return fail(lock.error());
  const auto list = current_monitors();
  if (!list) return fail(list.error());
  const MonitorEntry* entry = find_monitor(*list, id);
  if (!entry) return fail(controller_texts::kMonitorGone);
  const auto color = services_.monitors.read_monitor_color(id);
  if (!color) return fail(color.error());
  if (auto reloaded = reload_color_originals(); !reloaded) return reloaded;
  auto before = snapshot();
  if (!before) return fail(std::move(before.error()));
  if (before->storage_error) return fail(format_message(kStorageErrorText, *before->storage_error));

  BaselineMap originals = std::move(before->settings.color_baselines);
  const auto saved = originals.find(color->identity);
  const Baseline* existing = saved == originals.end() ? nullptr : &saved->second;
  const auto kept = check_warm_preset(*color, existing, kelvin);
  if (!kept) return fail(kept.error());
  // An original is never replaced, also not by a switch to the other warm preset.
  const Baseline original = existing ? *existing : Baseline{entry->name, *kept, color->input_source};
  originals[color->identity] = original;
  // On disk before the monitor is touched; a failed write below leaves it there for the next restore.
  if (auto stored = save_color_originals(std::move(originals)); !stored) return stored;
  if (auto written = services_.monitors.write_monitor_color(id, color->identity, original.input_source, kelvin);
      !written) {
    return written;
  }
  auto state = lock_state();
  if (!state) return fail(state.error());
  (*state)->last_action = format_message(kWarmAppliedText, entry->name, kelvin);
  return {};
}

Result<std::vector<ColorMonitorRow>> Controller::color_monitor_status() {
  const auto lock = lock_color_originals();
  if (!lock) return fail(lock.error());
  if (auto reloaded = reload_color_originals(); !reloaded) return fail(reloaded.error());
  const auto list = current_monitors();
  if (!list) return fail(list.error());
  const auto now = snapshot();
  if (!now) return fail(now.error());
  std::vector<ColorMonitorRow> rows;
  rows.reserve(list->size());
  for (const MonitorEntry& entry : *list) {
    rows.push_back(
        color_monitor_row(entry, services_.monitors.read_monitor_color(entry.id), now->settings.color_baselines));
  }
  return rows;
}

Result<RestoreReport> Controller::restore_color_originals() {
  const auto lock = lock_color_originals();
  if (!lock) return fail(lock.error());
  if (auto reloaded = reload_color_originals(); !reloaded) return fail(reloaded.error());
  auto before = snapshot();
  if (!before) return fail(std::move(before.error()));
  const BaselineMap originals = std::move(before->settings.color_baselines);
  if (originals.empty()) {
    if (auto reported = report_color_restore(0, 0); !reported) return fail(reported.error());
    return RestoreReport{};
  }
  // The file holds every original before any monitor is touched.
  if (auto stored = save_color_originals(originals); !stored) return fail(stored.error());
  const auto list = current_monitors();
  if (!list) {
    if (auto reported = report_color_restore(0, originals.size()); !reported) return fail(reported.error());
    return RestoreReport{0, {format_message(kNotDetectedText, list.error())}};
  }
  RestoreReport report;
  for (const auto& [key, original] : originals) {
    if (auto restored = restore_color_original(*list, key, original); restored) {
      ++report.restored;
    } else {
      report.errors.push_back(format_message(controller_texts::kNamedFailure, original.name, restored.error()));
    }
  }
  if (auto reported = report_color_restore(report.restored, report.errors.size()); !reported) {
    return fail(reported.error());
  }
  return report;
}

// Any failure leaves the original in the map and the file, so the next restore tries again; only the saved
// map without it counts as restored.
Status Controller::restore_color_original(const std::vector<MonitorEntry>& list, const std::string& key,
                                          const Baseline& original) {
  const MonitorEntry* entry = find_by_key(list, key);
  if (!entry) return fail(kNotConnectedText);
  if (auto written = services_.monitors.write_monitor_color(entry->id, key, original.input_source, original.kelvin);
      !written) {
    return written;
  }
  auto now = snapshot();
  if (!now) return fail(std::move(now.error()));
  BaselineMap rest = std::move(now->settings.color_baselines);
  rest.erase(key);
  if (auto stored = save_color_originals(std::move(rest)); !stored) {
    return fail(format_message(kNotStoredText, stored.error()));
  }
  return {};
}

// The summary goes to the status line and, whether or not the OSD is on, to the notice.
Status Controller::report_color_restore(std::uint64_t restored, std::uint64_t failed) {
  std::string summary = restore_summary(restored, failed);
  auto state = lock_state();
  if (!state) return fail(state.error());
  (*state)->last_action = summary;
  (*state)->show_message_notice(services_.osd_wake, kRestoreTitle, std::move(summary));
  return {};
}

}  // namespace sorivane
