/*
 * Answers monitor calls from a rig held in memory, with scripted answers and errors taking
 * precedence over the rig's steady state. Each override first goes through begin(), which logs the
 * call, runs the observer, sleeps the latency and returns the lock, and only then looks up its
 * handle and acts. Desktop handles are positions in the rig, while physical handles come from a
 * counter and are mapped to positions until destroyed. Misuse of physical handles is collected as
 * violations and does not stop the run. One mutex guards the rig, log, handles and violations.
 */
#include "platform/monitor/sim/sim_monitor_api.hpp"

#include <algorithm>

#include "base/message.hpp"

namespace sorivane {
namespace {

constexpr std::int32_t kErrorInvalidHandle = 6;
constexpr std::int32_t kErrorInvalidParameter = 87;
constexpr std::int32_t kErrorInsufficientBuffer = 122;
// A desktop monitor's handle is this base plus its index, so the third monitor is 0x10003 and zero
// names none.
constexpr std::uintptr_t kFirstMonitorHandle = 0x10001;

// Clears the whole array first, so no units of an earlier, longer name remain. Text of N units or
// more is cut to N and then has no terminator: 40 units into a 32-unit name keep the first 32.
template <std::size_t N>
void copy_units(const std::u16string& text, std::array<char16_t, N>& to) {
  to.fill(0);
  std::copy_n(text.begin(), std::min(text.size(), N), to.begin());
}

// The next scripted answer, or the steady state once the script is used up.
template <class T>
std::optional<T> next_answer(SimScript<T>& script, const std::optional<T>& state) {
  // The script is consumed one entry per read, and the state is not touched by it. With 70 as the
  // state and a script of 10, 20, three reads give 10, 20, 70.
  if (script.empty()) return state;
  auto answer = script.front();
  script.pop_front();
  return answer;
}

bool same_adapter(DisplayAdapterId a, DisplayAdapterId b) { return a.low == b.low && a.high == b.high; }

std::uint64_t handle_value(PhysicalMonitorHandle handle) { return static_cast<std::uint64_t>(handle); }
std::uint64_t handle_value(MonitorHandle handle) { return static_cast<std::uint64_t>(handle); }

}  // namespace

// Decides both which calls sleep a latency and which ddc_call_count() counts. A new MonitorCall
// falls into the default and gets neither until it is listed here.
bool is_ddc_call(MonitorCall call) {
  switch (call) {
    case MonitorCall::get_monitor_brightness:
    case MonitorCall::set_monitor_brightness:
    case MonitorCall::get_vcp_feature:
    case MonitorCall::get_monitor_capabilities:
    case MonitorCall::get_monitor_color_temperature:
    case MonitorCall::set_monitor_color_temperature:
      return true;
    default:
      return false;
  }
}

bool is_ddc_write(MonitorCall call) {
  return call == MonitorCall::set_monitor_brightness || call == MonitorCall::set_monitor_color_temperature;
}

namespace {

std::chrono::milliseconds latency_of(const SimLatency& latency, MonitorCall call) {
  if (!is_ddc_call(call)) return std::chrono::milliseconds{0};
  return is_ddc_write(call) ? latency.write : latency.read;
}

}  // namespace

// Hand changes are timed from this reading of the clock. The clock is kept by reference and must
// outlive the simulator.
SimMonitorApi::SimMonitorApi(SimRig rig, Clock& clock) : rig_(std::move(rig)), clock_(clock), started_(clock.now()) {}

// Plays the changes a person would make at the monitor's own buttons. It is called with the lock
// held and runs only as part of a call, so a change that falls due between calls shows at the next
// one.
void SimMonitorApi::apply_due_hand_changes() {
  const auto elapsed = clock_.now() - started_;
  for (auto& desktop : rig_.desktop_monitors) {
    for (auto& physical : desktop.physical) {
      auto& change = physical.hand_change;
      if (!change || elapsed < change->after) continue;
      // A monitor without a brightness has nothing to change, yet its change is still used up
      // below, so each one takes effect at most once.
      if (physical.brightness) physical.brightness->current = change->current;
      change.reset();
    }
  }
}

// The change runs under the lock, so it must not call back into this object, which would lock the
// same mutex again.
void SimMonitorApi::edit(const std::function<void(SimRig&)>& change) {
  std::lock_guard lock(mutex_);
  change(rig_);
}

// Returns a copy as the calls so far left it: written values are in it and used script entries are
// gone.
SimRig SimMonitorApi::rig() const {
  std::lock_guard lock(mutex_);
  return rig_;
}

void SimMonitorApi::set_call_observer(std::function<void(const Call&)> observer) {
  std::lock_guard lock(mutex_);
  observer_ = std::move(observer);
}

// Turning the log off also drops what it held, so count(), ddc_call_count() and waits() then find
// nothing. Open handles and violations are tracked regardless.
void SimMonitorApi::keep_call_log(bool keep) {
  std::lock_guard lock(mutex_);
  keep_log_ = keep;
  if (!keep) calls_.clear();
}

std::vector<SimMonitorApi::Call> SimMonitorApi::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

void SimMonitorApi::clear_calls() {
  std::lock_guard lock(mutex_);
  calls_.clear();
}

std::size_t SimMonitorApi::count(MonitorCall op) const {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(std::ranges::count(calls_, op, &Call::op));
}

std::size_t SimMonitorApi::ddc_call_count() const {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(std::ranges::count_if(calls_, [](const Call& c) { return is_ddc_call(c.op); }));
}

// Gives the requested waits in call order, which lets a caller check the pauses without any time
// having passed.
std::vector<std::uint32_t> SimMonitorApi::waits() const {
  std::lock_guard lock(mutex_);
  std::vector<std::uint32_t> result;
  for (const auto& call : calls_) {
    if (call.op == MonitorCall::wait_ms) result.push_back(static_cast<std::uint32_t>(call.value));
  }
  return result;
}

std::size_t SimMonitorApi::open_handle_count() const {
  std::lock_guard lock(mutex_);
  return open_handles_.size();
}

std::vector<std::string> SimMonitorApi::violations() const {
  std::lock_guard lock(mutex_);
  return violations_;
}

// The caller must keep the returned lock until it has finished with the rig. Other threads may
// change the rig while the lock is released in the middle, which is why handles are looked up only
// after this returns.
std::unique_lock<std::mutex> SimMonitorApi::begin(Call call) {
  std::unique_lock lock(mutex_);
  if (keep_log_) calls_.push_back(call);
  // Copied under the lock, so another thread may replace the observer while this one runs. The
  // latency is also read now, so an observer that edits it affects the next call and not this one.
  const auto observer = observer_;
  const auto latency = latency_of(rig_.latency, call.op);
  lock.unlock();
  // Runs unlocked so that the observer can use edit() or calls(); its own call is already in the
  // log.
  if (observer) observer(call);
  // Outside the lock, as a bus of its own per monitor would be.
  if (latency.count() > 0) clock_.sleep_for(latency);
  lock.lock();
  // Comes after the sleep, so a hand change that fell due during the latency is seen by this very
  // call.
  apply_due_hand_changes();
  return lock;
}

// Needs the lock held, and the pointer is good only as long as it is. Handles are plain positions,
// so after an edit removes a monitor the same handle means whichever one moved into its place.
SimDesktopMonitor* SimMonitorApi::desktop_monitor(MonitorHandle monitor) {
  const auto value = static_cast<std::uintptr_t>(monitor);
  if (value < kFirstMonitorHandle || value - kFirstMonitorHandle >= rig_.desktop_monitors.size()) return nullptr;
  return &rig_.desktop_monitors[value - kFirstMonitorHandle];
}

SimPhysicalMonitor* SimMonitorApi::physical_monitor(PhysicalMonitorHandle monitor) {
  const auto found = open_handles_.find(handle_value(monitor));
  if (found == open_handles_.end()) {
    violations_.push_back(format_message("call on a physical handle that is not open: {}", handle_value(monitor)));
    return nullptr;
  }
  const auto [desktop, physical] = found->second;
  // The positions were stored at open time and an edit may have shortened the lists since. That is
  // no misuse by the caller, so no violation is recorded.
  if (desktop >= rig_.desktop_monitors.size() || physical >= rig_.desktop_monitors[desktop].physical.size()) {
    return nullptr;  // unplugged while open: the monitor no longer answers
  }
  return &rig_.desktop_monitors[desktop].physical[physical];
}

DisplayBufferSizes SimMonitorApi::get_display_config_buffer_sizes() {
  auto lock = begin({MonitorCall::get_display_config_buffer_sizes});
  const auto& config = rig_.display_config;
  // A scripted failure reports zero counts. Otherwise these are the true sizes, not the reported
  // counts that the query below can be told to give.
  if (config.buffer_sizes_status != 0) return {config.buffer_sizes_status, 0, 0};
  return {0, static_cast<std::uint32_t>(config.paths.size()), static_cast<std::uint32_t>(config.modes.size())};
}

DisplayConfigQuery SimMonitorApi::query_display_config(std::span<DisplayPath> paths, std::span<DisplayMode> modes) {
  auto lock = begin({MonitorCall::query_display_config, 0, static_cast<std::int64_t>(paths.size())});
  auto& config = rig_.display_config;
  const auto path_capacity = static_cast<std::uint32_t>(paths.size());
  const auto mode_capacity = static_cast<std::uint32_t>(modes.size());
  // A scripted status replaces the size check. A scripted 0 therefore succeeds even with buffers
  // that are too small, which plays a configuration that grew between the size request and the
  // query.
  if (!config.query_statuses.empty()) {
    const std::int32_t status = config.query_statuses.front();
    config.query_statuses.pop_front();
    if (status != 0) return {status, path_capacity, mode_capacity};
  } else if (config.paths.size() > paths.size() || config.modes.size() > modes.size()) {
    return {kErrorInsufficientBuffer, path_capacity, mode_capacity};
  }
  // Copies only what fits, but the counts returned below are not cut down. Three paths into room
  // for two fill two records and still report 3, so the caller must bound its reading by its own
  // buffer.
  const auto copied_paths = std::min(config.paths.size(), paths.size());
  for (std::size_t i = 0; i < copied_paths; ++i) paths[i] = config.paths[i].path;
  std::copy_n(config.modes.begin(), std::min(config.modes.size(), modes.size()), modes.begin());
  return {0, config.reported_path_count.value_or(static_cast<std::uint32_t>(config.paths.size())),
          config.reported_mode_count.value_or(static_cast<std::uint32_t>(config.modes.size()))};
}

// The first path with this adapter and id decides. On a failure status the name is left as the
// caller passed it.
std::int32_t SimMonitorApi::get_source_name(DisplayAdapterId adapter, std::uint32_t id, GdiDeviceNameUnits& name) {
  auto lock = begin({MonitorCall::get_source_name, 0, id});
  for (const auto& path : rig_.display_config.paths) {
    if (!same_adapter(path.path.source_adapter, adapter) || path.path.source_id != id) continue;
    if (path.source_name_status == 0) copy_units(path.gdi_name, name);
    return path.source_name_status;
  }
  return kErrorInvalidParameter;
}

std::int32_t SimMonitorApi::get_target_name(DisplayAdapterId adapter, std::uint32_t id, TargetDeviceName& name) {
  auto lock = begin({MonitorCall::get_target_name, 0, id});
  for (const auto& path : rig_.display_config.paths) {
    if (!same_adapter(path.path.target_adapter, adapter) || path.path.target_id != id) continue;
    if (path.target_name_status == 0) {
      copy_units(path.friendly_name, name.friendly_name);
      copy_units(path.device_path, name.device_path);
    }
    return path.target_name_status;
  }
  return kErrorInvalidParameter;
}

OsCallResult<std::vector<MonitorHandle>> SimMonitorApi::enum_display_monitors() {
  auto lock = begin({MonitorCall::enum_display_monitors});
  if (rig_.enum_error) return std::unexpected(OsError{*rig_.enum_error});
  std::vector<MonitorHandle> handles;
  for (std::size_t i = 0; i < rig_.desktop_monitors.size(); ++i) {
    handles.push_back(static_cast<MonitorHandle>(kFirstMonitorHandle + i));
  }
  return handles;
}

std::optional<MonitorInfo> SimMonitorApi::get_monitor_info(MonitorHandle monitor) {
  auto lock = begin({MonitorCall::get_monitor_info, handle_value(monitor)});
  const auto* desktop = desktop_monitor(monitor);
  if (!desktop || desktop->info_fails) return std::nullopt;
  MonitorInfo info{desktop->left, desktop->top, desktop->right, desktop->bottom, desktop->primary, {}};
  copy_units(desktop->device, info.device);
  return info;
}

OsCallResult<std::uint32_t> SimMonitorApi::get_number_of_physical_monitors(MonitorHandle monitor) {
  auto lock = begin({MonitorCall::get_number_of_physical_monitors, handle_value(monitor)});
  const auto* desktop = desktop_monitor(monitor);
  if (!desktop) return std::unexpected(OsError{kErrorInvalidHandle});
  // Listing a monitor and counting its physical monitors fail independently, so a rig can show a
  // desktop monitor that cannot be opened.
  if (desktop->count_error) return std::unexpected(OsError{*desktop->count_error});
  return desktop->reported_count.value_or(static_cast<std::uint32_t>(desktop->physical.size()));
}

OsCallResult<std::vector<PhysicalMonitorRecord>> SimMonitorApi::get_physical_monitors(MonitorHandle monitor,
                                                                                      std::uint32_t count) {
  auto lock = begin({MonitorCall::get_physical_monitors, handle_value(monitor), count});
  // Callers are expected to destroy one monitor's handles before opening the next. Breaking this
  // is recorded and the open still goes ahead.
  if (!open_handles_.empty()) {
    violations_.push_back(
        format_message("opened physical monitors while {} handles were still open", open_handles_.size()));
  }
  const auto* desktop = desktop_monitor(monitor);
  if (!desktop) return std::unexpected(OsError{kErrorInvalidHandle});
  if (desktop->open_error) return std::unexpected(OsError{*desktop->open_error});
  // Compared with the true number, not the reported one: a rig that reports 2 for a monitor with
  // one physical monitor makes the open fail.
  if (count != desktop->physical.size()) return std::unexpected(OsError{kErrorInvalidParameter});
  // Positions are stored instead of pointers because an edit may move the vectors' elements while
  // handles are open.
  const auto desktop_index = static_cast<std::size_t>(desktop - rig_.desktop_monitors.data());
  std::vector<PhysicalMonitorRecord> records(count);
  for (std::size_t j = 0; j < records.size(); ++j) {
    // Numbers are not reused, so a handle kept past its destruction is recognised as closed. The
    // first open of one monitor gets 0x5000 and the next 0x5001.
    const auto handle = next_handle_++;
    records[j].handle = static_cast<PhysicalMonitorHandle>(handle);
    copy_units(desktop->physical[j].description, records[j].description);
    open_handles_[handle] = {desktop_index, j};
  }
  return records;
}

void SimMonitorApi::destroy_physical_monitors(std::span<const PhysicalMonitorRecord> monitors) noexcept {
  auto lock = begin({MonitorCall::destroy_physical_monitors, 0, static_cast<std::int64_t>(monitors.size())});
  for (const auto& monitor : monitors) {
    // A handle listed twice is erased the first time and recorded as a violation the second. The
    // other handles are still closed.
    if (open_handles_.erase(handle_value(monitor.handle)) == 0) {
      violations_.push_back(
          format_message("destroyed a physical handle that is not open: {}", handle_value(monitor.handle)));
    }
  }
}

std::optional<BrightnessReading> SimMonitorApi::get_monitor_brightness(PhysicalMonitorHandle monitor) {
  auto lock = begin({MonitorCall::get_monitor_brightness, handle_value(monitor)});
  auto* physical = physical_monitor(monitor);
  if (!physical) return std::nullopt;
  return next_answer(physical->brightness_reads, physical->brightness);
}

OsCallResult<void> SimMonitorApi::set_monitor_brightness(PhysicalMonitorHandle monitor, std::uint32_t raw) {
  auto lock = begin({MonitorCall::set_monitor_brightness, handle_value(monitor), raw});
  auto* physical = physical_monitor(monitor);
  if (!physical) return std::unexpected(OsError{kErrorInvalidHandle});
  if (physical->set_brightness_error) return std::unexpected(OsError{*physical->set_brightness_error});
  // Without apply_brightness_writes the write succeeds and changes nothing, like a monitor that
  // ignores it. The raw value is stored without a check against the range, and scripted reads
  // still come before it.
  if (physical->apply_brightness_writes && physical->brightness) physical->brightness->current = raw;
  return {};
}

std::optional<VcpReading> SimMonitorApi::get_vcp_feature(PhysicalMonitorHandle monitor, std::uint8_t code) {
  auto lock = begin({MonitorCall::get_vcp_feature, handle_value(monitor), code});
  auto* physical = physical_monitor(monitor);
  // Only the input source is simulated. Another code is refused before the script is touched, so
  // it uses up no entry.
  if (!physical || code != kVcpInputSource) return std::nullopt;
  const auto value = next_answer(physical->input_source_reads, physical->input_source);
  if (!value) return std::nullopt;
  return VcpReading{*value, 0xFF};
}

std::optional<MonitorCapabilities> SimMonitorApi::get_monitor_capabilities(PhysicalMonitorHandle monitor) {
  auto lock = begin({MonitorCall::get_monitor_capabilities, handle_value(monitor)});
  auto* physical = physical_monitor(monitor);
  if (!physical) return std::nullopt;
  return next_answer(physical->capabilities_reads, physical->capabilities);
}

std::optional<std::uint32_t> SimMonitorApi::get_monitor_color_temperature(PhysicalMonitorHandle monitor) {
  auto lock = begin({MonitorCall::get_monitor_color_temperature, handle_value(monitor)});
  auto* physical = physical_monitor(monitor);
  if (!physical) return std::nullopt;
  return next_answer(physical->color_temperature_reads, physical->color_temperature);
}

bool SimMonitorApi::set_monitor_color_temperature(PhysicalMonitorHandle monitor, std::uint32_t code) {
  auto lock = begin({MonitorCall::set_monitor_color_temperature, handle_value(monitor), code});
  auto* physical = physical_monitor(monitor);
  if (!physical || physical->set_color_fails) return false;
  // Unlike brightness, this gives a value even to a monitor that had none, so later reads answer
  // once any script is used up.
  if (physical->apply_color_writes) physical->color_temperature = code;
  return true;
}

std::string SimMonitorApi::system_error_message(std::int32_t code) {
  auto lock = begin({MonitorCall::system_error_message, 0, code});
  // A rig can supply its own text for a code; others get a fixed form, such as "simulated error
  // 6".
  const auto found = rig_.system_messages.find(code);
  if (found != rig_.system_messages.end()) return found->second;
  return format_message("simulated error {}", code);
}

// Does not sleep: the requested time is only logged, and the observer runs. Time passes here only
// if the observer advances the clock, and hand changes due by then are applied.
void SimMonitorApi::wait_ms(std::uint32_t milliseconds) { auto lock = begin({MonitorCall::wait_ms, 0, milliseconds}); }

}  // namespace sorivane
