/*
 * Reads and writes a monitor's colour temperature preset, translating between kelvin and codes
 * that count the presets from 1. Both entry points first call pair_monitor, which ties an id to
 * one open physical monitor, its stable key and its input source, and then pass these to the read
 * or write step. The handle stays valid because the paired value lives until the entry point
 * returns. A write checks identity, input source and offered presets in that order, sets the code,
 * waits for the monitor to report it and checks the input source again.
 */
#include "monitors/monitor_color.hpp"

#include <algorithm>

#include "monitors/display_details.hpp"
#include "monitors/monitor_texts.hpp"
#include "settings/kelvin_presets.hpp"

namespace sorivane {
namespace {

constexpr int kConfirmReads = 3;
// With three reads there are two waits, so confirming sleeps for at most 160 ms.
constexpr std::uint32_t kConfirmWaitMs = 80;

struct PairedMonitor {
  std::string identity;
  PhysicalMonitors physical;  // exactly one, released when the call ends
  InputSourceReading input;
};

struct DesktopMatch {
  MonitorHandle handle;
  std::string device;
};

// Only the first physical monitor of a desktop monitor ever pairs.
Result<DesktopMatch> find_first_physical_of(MonitorApi& api, std::string_view id) {
  const auto handles = list_monitor_handles(api);
  if (!handles) return fail(handles.error());
  for (const MonitorHandle handle : *handles) {
    const auto device = monitor_device_name(api, handle);
    // The search stops at the first monitor whose name cannot be read, even if a later one would
    // match.
    if (!device) return fail(device.error());
    if (auto refusal = unopened_monitor_refusal(api, handle, *device, id, monitor_texts::kColorTargetGone)) {
      return fail(std::move(*refusal));
    }
    // "\\.\DISPLAY1:0" matches here; an id ending in ":1" matches no monitor and ends as gone.
    if (*device + ":0" == id) return DesktopMatch{handle, *device};
  }
  return fail(std::string(monitor_texts::kColorTargetGone));
}

Result<PairedMonitor> pair_monitor(MonitorApi& api, std::string_view id) {
  const auto details = read_display_details(api);
  // Enumeration turns this failure into a note, but here it is final, since without details there
  // is no stable key to pair with.
  if (!details) return fail(details.error());
  const auto match = find_first_physical_of(api, id);
  if (!match) return fail(match.error());
  const auto record = details->find(match->device);
  // Checked before opening, so no physical monitor is opened for a display without a key, such as
  // a mirrored one.
  if (record == details->end() || !record->second.persistent_id) return fail(std::string(monitor_texts::kNoIdentity));
  auto physical = open_physical_monitors(api, match->handle);
  if (!physical) return fail(physical.error());
  // The stable key describes the desktop monitor and cannot be assigned to one of several physical
  // ones. Returning releases them all.
  if (physical->size() > 1) return fail(std::string(monitor_texts::kSeveralPhysicalColor));
  const InputSourceReading input = read_input_source(api, physical->handle(0));
  return PairedMonitor{*record->second.persistent_id, std::move(*physical), input};
}

// Code 1 is the first preset. Code 0 or one past the table gives none, so a successful read can
// still have no current kelvin.
std::optional<std::uint32_t> kelvin_of_code(std::uint32_t code) {
  if (code < 1 || code > KELVIN_PRESETS.size()) return std::nullopt;
  return KELVIN_PRESETS[code - 1];
}

std::optional<std::uint32_t> code_of_kelvin(std::uint32_t kelvin) {
  const auto found = std::ranges::find(KELVIN_PRESETS, kelvin);
  if (found == KELVIN_PRESETS.end()) return std::nullopt;
  return static_cast<std::uint32_t>(found - KELVIN_PRESETS.begin()) + 1;
}

// At most three reads, with a wait after each unconfirmed read but the last.
bool confirm_color_temperature(MonitorApi& api, PhysicalMonitorHandle monitor, std::uint32_t code) {
  for (int read = 1; read <= kConfirmReads; ++read) {
    // A failed read holds no value and compares unequal to the code, so it counts as unconfirmed
    // and is retried.
    if (api.get_monitor_color_temperature(monitor) == code) return true;
    if (read < kConfirmReads) api.wait_ms(kConfirmWaitMs);
  }
  return false;
}

}  // namespace

Result<std::vector<std::uint32_t>> read_color_presets(MonitorApi& api, PhysicalMonitorHandle monitor) {
  const auto caps = api.get_monitor_capabilities(monitor);
  if (!caps || (caps->flags & kMonitorCapsColorTemperature) == 0) {
    return fail(std::string(monitor_texts::kNoColorCapability));
  }
  std::vector<std::uint32_t> presets;
  for (std::size_t bit = 0; bit < KELVIN_PRESETS.size(); ++bit) {
    // Bit n stands for code n + 1: a mask of binary 1010 offers the second and fourth presets. An
    // empty mask gives an empty list, not a failure.
    if (caps->supported_color_temperatures & (1u << bit)) presets.push_back(KELVIN_PRESETS[bit]);
  }
  return presets;
}

Result<MonitorColorState> read_color_temperature(MonitorApi& api, std::string_view id, PhysicalMonitorHandle monitor,
                                                 std::string_view identity, InputSourceReading input) {
  auto options = read_color_presets(api, monitor);
  if (!options) return fail(options.error());
  const auto code = api.get_monitor_color_temperature(monitor);
  if (!code) return fail(std::string(monitor_texts::kColorReadFailed));
  return MonitorColorState{std::string(id), std::string(identity), std::move(*options), kelvin_of_code(*code), input};
}

Status write_color_temperature(MonitorApi& api, const ColorWriteRequest& request, PhysicalMonitorHandle monitor,
                               std::string_view actual_identity, InputSourceReading input) {
  // An id is only a device name and an index, which another monitor can take over after a
  // reconnection; the stable key tells them apart.
  if (actual_identity != request.identity) return fail(std::string(monitor_texts::kIdentityChanged));
  if (const auto same_input = check_input_source_unchanged(request.expected_input_source, input); !same_input) {
    return same_input;
  }
  const auto options = read_color_presets(api, monitor);
  if (!options) return fail(options.error());
  // Checks the kelvin, while the code is what gets written. The two must name the same preset,
  // which write_monitor_color ensures by deriving one from the other.
  if (std::ranges::find(*options, request.kelvin) == options->end()) {
    return fail(std::string(monitor_texts::kPresetNotOffered));
  }
  if (!api.set_monitor_color_temperature(monitor, request.code)) {
    return fail(std::string(monitor_texts::kColorWriteFailed));
  }
  if (!confirm_color_temperature(api, monitor, request.code)) {
    return fail(std::string(monitor_texts::kColorNotConfirmed));
  }
  // The input may have been switched during the write and its waits. The preset is already set by
  // now, so this failure means unconfirmed, not undone.
  if (!check_input_source_unchanged(request.expected_input_source, read_input_source(api, monitor))) {
    return fail(std::string(monitor_texts::kInputChangedAfterWrite));
  }
  return {};
}

Status check_input_source_unchanged(std::optional<std::uint32_t> expected, InputSourceReading input) {
  // With an expected source, a failed reading holds no value, differs from it and is refused like
  // a different input.
  if (!expected || input == expected) return {};
  return fail(std::string(monitor_texts::kInputSourceMismatch));
}

Result<MonitorColorState> read_monitor_color(MonitorApi& api, std::string_view id) {
  const auto paired = pair_monitor(api, id);
  if (!paired) return fail(paired.error());
  return read_color_temperature(api, id, paired->physical.handle(0), paired->identity, paired->input);
}

Status write_monitor_color(MonitorApi& api, std::string_view id, std::string_view identity,
                           std::optional<std::uint32_t> expected_input_source, std::uint32_t kelvin) {
  // Looked up first, so an unknown kelvin is refused before any monitor is listed or opened.
  const auto code = code_of_kelvin(kelvin);
  if (!code) return fail(std::string(monitor_texts::kInvalidKelvin));
  const auto paired = pair_monitor(api, id);
  if (!paired) return fail(paired.error());
  const ColorWriteRequest request{identity, expected_input_source, kelvin, *code};
  return write_color_temperature(api, request, paired->physical.handle(0), paired->identity, paired->input);
}

}  // namespace sorivane
