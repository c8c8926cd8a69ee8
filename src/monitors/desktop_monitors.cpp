/*
 * Puts readable error texts and handle ownership around the raw monitor API. Listing gives monitor
 * handles; open_physical_monitors turns one of them into a PhysicalMonitors, which owns the
 * physical handles and gives them back to the API when it is destroyed or assigned over.
 * Brightness and input source reads take one such physical handle, so the owning object has to
 * outlive them.
 */
#include "monitors/desktop_monitors.hpp"

#include "base/message.hpp"
#include "base/text.hpp"
#include "monitors/brightness_scale.hpp"
#include "monitors/monitor_texts.hpp"

namespace sorivane {

std::string system_error_text(MonitorApi& api, const OsError& error) {
  return os_error_text(api.system_error_message(error.code), error.code);
}

Result<std::vector<MonitorHandle>> list_monitor_handles(MonitorApi& api) {
  auto handles = api.enum_display_monitors();
  if (!handles) return fail(format_message(monitor_texts::kEnumFailed, system_error_text(api, handles.error())));
  return std::move(*handles);
}

Result<MonitorInfo> monitor_info(MonitorApi& api, MonitorHandle monitor) {
  auto info = api.get_monitor_info(monitor);
  if (!info) return fail(std::string(monitor_texts::kMonitorInfoFailed));
  return *info;
}

std::string device_name_of(const MonitorInfo& info) {
  return utf16_to_utf8_lossy(info.device.data(), info.device.size());
}

Result<std::string> monitor_device_name(MonitorApi& api, MonitorHandle monitor) {
  const auto info = monitor_info(api, monitor);
  if (!info) return fail(info.error());
  return device_name_of(*info);
}

PhysicalMonitors::PhysicalMonitors(MonitorApi& api, std::vector<PhysicalMonitorRecord> records)
    : api_(&api), records_(std::move(records)) {}

PhysicalMonitors::PhysicalMonitors(PhysicalMonitors&& other) noexcept
    : api_(other.api_), records_(std::move(other.records_)) {
  other.records_.clear();
}

PhysicalMonitors& PhysicalMonitors::operator=(PhysicalMonitors&& other) noexcept {
  if (this != &other) {
    // The old records go back through the API they came from, so this must run before api_ is
    // replaced.
    drop();
    api_ = other.api_;
    records_ = std::move(other.records_);
    // A moved-from vector is not guaranteed to be empty after assignment; clearing it keeps the
    // source's destructor from destroying the same handles again.
    other.records_.clear();
  }
  return *this;
}

PhysicalMonitors::~PhysicalMonitors() { drop(); }

std::string PhysicalMonitors::description(std::size_t index) const {
  // An index past the end throws std::out_of_range.
  const auto& units = records_.at(index).description;
  return utf16_to_utf8_lossy(units.data(), units.size());
}

void PhysicalMonitors::drop() noexcept {
  if (records_.empty()) return;
  api_->destroy_physical_monitors(records_);
  records_.clear();
}

Result<PhysicalMonitors> open_physical_monitors(MonitorApi& api, MonitorHandle monitor) {
  const auto count = api.get_number_of_physical_monitors(monitor);
  if (!count) {
    return fail(format_message(monitor_texts::kPhysicalCountFailed, system_error_text(api, count.error())));
  }
  // Zero is a successful answer from the API, but it is turned into an error here, before any
  // records are requested.
  if (*count == 0) return fail(std::string(monitor_texts::kNoPhysicalMonitor));
  auto records = api.get_physical_monitors(monitor, *count);
  if (!records) {
    return fail(format_message(monitor_texts::kPhysicalOpenFailed, system_error_text(api, records.error())));
  }
  return PhysicalMonitors(api, std::move(*records));
}

// Gives a refusal text only when the id is just the device name and the API keeps unopened
// monitors; otherwise nothing. It tries the open again: if that fails, its error is the text, and
// if it now works, the text is `gone`. Handles opened for the trial are released on return.
std::optional<std::string> unopened_monitor_refusal(MonitorApi& api, MonitorHandle monitor, std::string_view device,
                                                    std::string_view id, std::string_view gone) {
  if (id != device || !api.keeps_unopened_monitors()) return std::nullopt;
  auto physical = open_physical_monitors(api, monitor);
  return physical ? std::string(gone) : std::move(physical.error());
}

Result<BrightnessReading> read_ddc_brightness(MonitorApi& api, PhysicalMonitorHandle monitor) {
  const auto reading = api.get_monitor_brightness(monitor);
  if (!reading) return fail(std::string(monitor_texts::kBrightnessReadFailed));
  // Equal limits, such as 0 and 0, are refused here because percent_from_raw divides by their
  // difference.
  if (!is_valid_reading(*reading)) return fail(std::string(monitor_texts::kInvalidBrightnessRange));
  return *reading;
}

InputSourceReading read_input_source(MonitorApi& api, PhysicalMonitorHandle monitor) {
  const auto reading = api.get_vcp_feature(monitor, kVcpInputSource);
  // A failed read becomes an empty reading without an error text, unlike a failed brightness read.
  if (!reading) return std::nullopt;
  return reading->current;
}

}  // namespace sorivane
