/*
 * Lists monitors with their brightness, writes a brightness and finds where a monitor lies. Each
 * operation walks a fresh list of desktop monitors and keeps nothing between calls, so an id from
 * an earlier listing may no longer match. enumerate_monitors hands out the ids, a device name with
 * an index or the bare name when the physical monitors cannot be opened, and the other two
 * operations take them back. Physical monitors are open only while their own desktop monitor is
 * being handled.
 */
#include "monitors/monitors.hpp"

#include <string>

#include "base/message.hpp"
#include "monitors/monitor_texts.hpp"

namespace sorivane {
namespace {

// The details shown for a desktop monitor, whatever reading the display configuration gave.
DisplayDetails details_for(const Result<DisplayDetailsMap>& map, const std::string& device) {
  // A failed configuration read becomes a note, so monitors are still listed and can still be
  // dimmed.
  if (!map) return details_with_note(map.error());
  const auto found = map->find(device);
  if (found == map->end()) return details_with_note(monitor_texts::kNoDetailsNote);
  return found->second.clone();
}

// An entry with the desktop monitor's own fields; the per-monitor fields are filled by the caller.
MonitorEntry desktop_entry(const MonitorInfo& info, const std::string& device, const DisplayDetails& details) {
  MonitorEntry entry;
  entry.device = device;
  entry.number = display_number(device);
  entry.primary = info.primary;
  entry.position = {info.left, info.top};
  // Subtracts in 64 bits, as the difference of two 32-bit edges can overflow. Left -1920 and right
  // 0 give a width of 1920.
  entry.desktop_size = {static_cast<std::uint32_t>(std::int64_t{info.right} - info.left),
                        static_cast<std::uint32_t>(std::int64_t{info.bottom} - info.top)};
  entry.details = details.clone();
  return entry;
}

// Takes a desktop entry by value and completes it. Brightness and range stay none, which is why
// the error must be set.
MonitorEntry unopened_entry(MonitorEntry entry, std::string error) {
  entry.id = entry.device;
  entry.name = entry.details.model.value_or(entry.device);
  entry.error = std::move(error);
  return entry;
}

DisplayDetails shared_desktop_details(const DisplayDetails& details) {
  DisplayDetails shared = details_with_note(monitor_texts::kSeveralPhysicalNote);
  // The resolution belongs to the desktop and holds for each of its physical monitors; model and
  // stable key could belong to any one of them.
  shared.resolution = details.resolution;
  return shared;
}

MonitorEntry physical_entry(MonitorApi& api, const MonitorEntry& desktop, const PhysicalMonitors& physical,
                            std::size_t index) {
  MonitorEntry entry = desktop;
  const PhysicalMonitorHandle handle = physical.handle(index);
  // Sets brightness and range together or the error alone. A failed reading does not drop the
  // entry: name and input source are still filled in.
  if (const auto reading = read_ddc_brightness(api, handle)) {
    entry.brightness = percent_from_raw(reading->minimum, reading->current, reading->maximum);
    entry.ddc_range = BrightnessRange{reading->minimum, reading->maximum};
  } else {
    entry.error = reading.error();
  }
  entry.id = format_message("{}:{}", desktop.device, index);
  const bool alone = physical.size() == 1;
  if (!alone) entry.details = shared_desktop_details(desktop.details);
  // The model comes from the desktop's details, so it names this monitor only when it is alone.
  // Otherwise the description is used, and the device name if that is empty.
  entry.name = (alone && desktop.details.model) ? *desktop.details.model : physical.description(index);
  if (entry.name.empty()) entry.name = desktop.device;
  entry.input_source = read_input_source(api, handle);
  return entry;
}

bool id_names_physical_of(std::string_view id, std::string_view device) {
  // The colon keeps "\\.\DISPLAY1" from claiming "\\.\DISPLAY10:0". The size test comes first, so
  // the index stays inside the id and a bare name does not match.
  return id.size() > device.size() && id.starts_with(device) && id[device.size()] == ':';
}

// The result of the write on a matched physical monitor.
Result<std::uint32_t> write_brightness(MonitorApi& api, PhysicalMonitorHandle handle, std::uint32_t percent,
                                       const std::optional<BrightnessRange>& given,
                                       const std::optional<BrightnessStep>& step) {
  BrightnessRange range;
  // A range passed in saves reading the monitor before the write; otherwise the current range is
  // read and a failure ends the call with nothing written.
  if (given) {
    range = *given;
  } else {
    const auto reading = read_ddc_brightness(api, handle);
    if (!reading) return fail(reading.error());
    range = {reading->minimum, reading->maximum};
  }
  const std::uint32_t raw = step ? raw_for_step(range, *step, percent) : raw_from_percent(range, percent);
  if (const auto written = api.set_monitor_brightness(handle, raw); !written) {
    return fail(format_message(monitor_texts::kBrightnessWriteFailed, system_error_text(api, written.error())));
  }
  // With a given range the answer is computed from the raw value just written, not read back from
  // the monitor.
  if (given) return percent_from_raw(range.minimum, raw, range.maximum);
  const auto fresh = read_ddc_brightness(api, handle);
  // The brightness has already been written here, so this failure means only that the result could
  // not be read.
  if (!fresh) return fail(fresh.error());
  return percent_from_raw(fresh->minimum, fresh->current, fresh->maximum);
}

}  // namespace

Result<std::vector<MonitorEntry>> enumerate_monitors(MonitorApi& api) {
  // Not checked here: details_for handles a failure for each monitor.
  const auto details = read_display_details(api);
  const auto handles = list_monitor_handles(api);
  if (!handles) return fail(handles.error());
  std::vector<MonitorEntry> entries;
  for (const MonitorHandle handle : *handles) {
    const auto info = monitor_info(api, handle);
    if (!info) return fail(info.error());
    const std::string device = device_name_of(*info);
    const MonitorEntry desktop = desktop_entry(*info, device, details_for(details, device));
    auto physical = open_physical_monitors(api, handle);
    // Costs only this desktop monitor, which stays in the list under its bare name. A failure to
    // read its info above ends the whole enumeration.
    if (!physical) {
      entries.push_back(unopened_entry(desktop, physical.error()));
      continue;
    }
    for (std::size_t j = 0; j < physical->size(); ++j) entries.push_back(physical_entry(api, desktop, *physical, j));
  }
  return entries;
}

Result<std::uint32_t> set_ddc_brightness(MonitorApi& api, std::string_view id, std::uint32_t percent,
                                         std::optional<BrightnessRange> range, std::optional<BrightnessStep> step) {
  // Refused before any call: the percent formula divides by the span and a percent above 100 writes past it.
  if (percent > 100 || (range && range->maximum <= range->minimum)) {
    return fail(std::string(monitor_texts::kBadBrightnessRequest));
  }
  const auto handles = list_monitor_handles(api);
  if (!handles) return fail(handles.error());
  for (const MonitorHandle handle : *handles) {
    const auto device = monitor_device_name(api, handle);
    if (!device) return fail(device.error());
    if (auto refusal = unopened_monitor_refusal(api, handle, *device, id, monitor_texts::kBrightnessTargetGone)) {
      return fail(std::move(*refusal));
    }
    // Comes after the refusal, which handles the bare name that this test would skip.
    if (!id_names_physical_of(id, *device)) continue;
    const auto physical = open_physical_monitors(api, handle);
    if (!physical) return fail(physical.error());
    for (std::size_t j = 0; j < physical->size(); ++j) {
      // Compares whole texts instead of parsing the index, so ":00" matches nothing, nor does ":2"
      // with two monitors. The search then runs on and ends as gone.
      if (format_message("{}:{}", *device, j) == id)
        return write_brightness(api, physical->handle(j), percent, range, step);
    }
  }
  return fail(std::string(monitor_texts::kBrightnessTargetGone));
}

Result<MonitorPlacement> locate_monitor(MonitorApi& api, std::string_view id) {
  const auto handles = list_monitor_handles(api);
  if (!handles) return fail(handles.error());
  for (const MonitorHandle handle : *handles) {
    const auto info = monitor_info(api, handle);
    if (!info) return fail(info.error());
    const std::string device = device_name_of(*info);
    // The index after the colon is not compared, since physical monitors of one desktop share its
    // rectangle. Nothing is opened, so monitors without brightness control can be located too.
    if (id != device && !id_names_physical_of(id, device)) continue;
    return MonitorPlacement{info->left, info->top, static_cast<std::int32_t>(std::int64_t{info->right} - info->left),
                            static_cast<std::int32_t>(std::int64_t{info->bottom} - info->top), display_number(device)};
  }
  return fail(std::string(monitor_texts::kLocateTargetGone));
}

}  // namespace sorivane
