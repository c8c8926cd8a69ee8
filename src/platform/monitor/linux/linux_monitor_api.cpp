/*
 * Answers display and monitor calls shaped like the Windows ones from the X server, the DRM
 * connectors and DDC/CI over I2C. Reading the layout makes a snapshot; monitor handles lead back
 * to a recent snapshot by number, while the display-config calls use the one their own thread took
 * last. Buses are searched only when a monitor's physical monitors are asked for, and opening
 * those gives tokens that the brightness, VCP and colour calls look up. mutex_ guards the snapshot
 * list, the open monitors and what is remembered of them, and is not held during bus traffic.
 */
#include "platform/monitor/linux/linux_monitor_api.hpp"

#include <algorithm>
#include <cerrno>

#include "base/text.hpp"
#include "platform/monitor/linux/ddc/ddc_reach.hpp"
#include "platform/monitor/linux/ddc/i2c_bus.hpp"
#include "platform/monitor/linux/display/edid.hpp"
#include "platform/monitor/linux/linux_error_texts.hpp"

namespace sorivane {
namespace {

// Both enumerations and display-config size calls add a snapshot, so a monitor handle stops
// working once eight newer ones of either kind have been taken. Its calls then fail as for an
// unknown handle.
constexpr std::size_t kRecentSnapshots = 8;
// A monitor handle holds its index plus one in the low 16 bits and the snapshot's generation above
// them: the first monitor of generation 3 is 0x30001. The added one keeps a handle from being zero
// even in generation 0.
constexpr int kIndexBits = 16;
// Statuses of the display-config calls. The physical monitor calls report errno values instead, so
// the two sets must not be mixed.
constexpr std::int32_t kSuccess = 0;
constexpr std::int32_t kInvalidParameter = 87;
constexpr std::int32_t kInsufficientBuffer = 122;
// A VCP value is written as 16 bits; 65536 would be cut to 0, so anything above this is refused
// beforehand.
constexpr std::uint32_t kLargestVcpValue = 0xFFFF;

template <std::size_t N>
void copy_text(std::string_view text, std::array<char16_t, N>& units) {
  const std::u16string wide = utf8_to_utf16(text);
  // The rest of the array stays zero and at most N - 1 units are copied, so the result is always
  // terminated: 40 units going into an array of 32 keep their first 31.
  units.fill(u'\0');
  std::copy_n(wide.begin(), std::min(wide.size(), N - 1), units.begin());
}

}  // namespace

// One reading of the screen. When error is set, the layout is empty. After it is published in
// recent_, the bus search still works on its layout, once for each monitor under that monitor's
// flag, so code that needs a bus must go through find_buses first.
struct LinuxMonitorApi::Snapshot {
  std::uint64_t generation = 0;
  std::optional<OsError> error;
  std::vector<DrmConnector> connectors;
  DesktopLayout layout;
  SearchConfiguration configuration;
  std::once_flag started;
  // Each desktop monitor's buses are found the first time it is opened, so a command looks for none but its own.
  std::vector<std::once_flag> buses_found;
  SearchRound round;
};

struct LinuxMonitorApi::Physical {
  // Shared with the adapter's lock while it is kept through a rest after the monitor is released. None for a
  // laptop's panel, which has no DDC/CI: every call on it fails at once.
  std::shared_ptr<I2cDevice> device;
  int bus = 0;
  std::string path;  // the device's, or the panel's output name
  // Connector and EDID together, so what is remembered outlives the handle and is found again when
  // the same monitor is reopened there. Left empty for a panel.
  CapabilitiesKey capabilities_key;
};

LinuxMonitorApi::LinuxMonitorApi(Clock& clock) : clock_(clock) {}

LinuxMonitorApi::~LinuxMonitorApi() = default;

// Never returns null: a failed reading is recorded too, with its error, and callers have to look
// at it.
std::shared_ptr<LinuxMonitorApi::Snapshot> LinuxMonitorApi::take_snapshot() {
  auto snapshot = std::make_shared<Snapshot>();
  if (auto screen = randr_.read_screen()) {
    snapshot->connectors = read_drm_connectors();
    snapshot->layout = build_desktop_layout(*screen, snapshot->connectors);
    // A once_flag can be neither copied nor moved, so the vector is built at its final size and
    // handed over whole; it cannot grow later.
    snapshot->buses_found = std::vector<std::once_flag>(snapshot->layout.monitors.size());
    // The key of the search's kept answers, where a search is to be made.
    if (needs_bus_search(snapshot->layout))
      snapshot->configuration = search_configuration(*screen, snapshot->connectors);
  } else {
    snapshot->error = screen.error();
  }
  // Taken only after the reading, so a slow server does not hold up calls on monitors already
  // open. The number is given and the snapshot stored under one lock, which keeps recent_ in order
  // of generation, oldest first.
  const std::lock_guard lock(mutex_);
  snapshot->generation = next_generation_++;
  recent_.push_back(snapshot);
  if (recent_.size() > kRecentSnapshots) recent_.pop_front();
  return snapshot;
}

// The caller shares ownership, so the snapshot stays valid even if newer ones push it out of
// recent_ meanwhile.
std::shared_ptr<LinuxMonitorApi::Snapshot> LinuxMonitorApi::snapshot_of(MonitorHandle monitor) {
  const auto generation = static_cast<std::uint64_t>(monitor) >> kIndexBits;
  const std::lock_guard lock(mutex_);
  const auto found = std::ranges::find(recent_, generation, &Snapshot::generation);
  return found == recent_.end() ? nullptr : *found;
}

namespace {

// The desktop monitor a handle names within its snapshot.
template <class Snapshot>
const LayoutMonitor* monitor_in(const Snapshot* snapshot, MonitorHandle monitor) {
  // Low bits of zero wrap around to the largest index here, and the range check below turns them
  // away like any other index that is too high.
  const std::size_t index = (static_cast<std::uintptr_t>(monitor) & ((std::uintptr_t{1} << kIndexBits) - 1)) - 1;
  if (!snapshot || index >= snapshot->layout.monitors.size()) return nullptr;
  return &snapshot->layout.monitors[index];
}

}  // namespace

// One slot for each thread, shared by all instances of the class, so the instance is stored beside
// the snapshot. Between the size call and the name calls another thread can take its own snapshot
// without changing the ids this one works with.
thread_local std::pair<const LinuxMonitorApi*, std::shared_ptr<LinuxMonitorApi::Snapshot>>
    LinuxMonitorApi::display_config_;

std::shared_ptr<LinuxMonitorApi::Snapshot> LinuxMonitorApi::display_config_snapshot() {
  return display_config_.first == this ? display_config_.second : nullptr;
}

// Must come first on a thread: the query and the name calls below read the snapshot it keeps. A
// failed reading still gives kSuccess, with both counts 0.
DisplayBufferSizes LinuxMonitorApi::get_display_config_buffer_sizes() {
  auto snapshot = take_snapshot();
  const DisplayBufferSizes sizes{.status = kSuccess,
                                 .path_count = static_cast<std::uint32_t>(snapshot->layout.targets.size()),
                                 .mode_count = static_cast<std::uint32_t>(snapshot->layout.monitors.size())};
  display_config_ = {this, std::move(snapshot)};
  return sizes;
}

DisplayConfigQuery LinuxMonitorApi::query_display_config(std::span<DisplayPath> paths, std::span<DisplayMode> modes) {
  const auto snapshot = display_config_snapshot();
  if (!snapshot) return {.status = kInvalidParameter};
  // A layout that kept changing while it was read asks the caller to start again, as a changed one does.
  if (snapshot->error && snapshot->error->code == kLayoutChanging) return {.status = kInsufficientBuffer};
  const DesktopLayout& layout = snapshot->layout;
  // Checked before anything is written, so a refused call leaves the caller's arrays untouched.
  // The path count covers the loop below as long as the layout lists no target under two monitors.
  if (layout.targets.size() > paths.size() || layout.monitors.size() > modes.size()) {
    return {.status = kInsufficientBuffer};
  }
  std::size_t next_path = 0;
  // Each monitor gives one mode and each of its targets one path, so mirrored outputs share a
  // source. If monitor 0 has targets 0 and 2 and monitor 1 has target 1, the paths are 0-0, 0-2
  // and 1-1, and the ids are plain indices that the name calls take back.
  for (std::uint32_t m = 0; m < layout.monitors.size(); ++m) {
    const LayoutMonitor& monitor = layout.monitors[m];
    modes[m] = {
        .info_type = kDisplayModeInfoTypeSource, .source_width = monitor.width, .source_height = monitor.height};
    for (const std::size_t t : monitor.targets) {
      DisplayPath& path = paths[next_path++];
      path = DisplayPath{};
      path.source_id = m;
      path.source_mode_index = m;
      path.target_id = static_cast<std::uint32_t>(t);
      path.output_technology = layout.targets[t].output_technology;
      path.refresh_numerator = monitor.refresh_numerator;
      path.refresh_denominator = monitor.refresh_denominator;
    }
  }
  return {.status = kSuccess,
          .path_count = static_cast<std::uint32_t>(next_path),
          .mode_count = static_cast<std::uint32_t>(layout.monitors.size())};
}

// The adapter is ignored, because source ids run through the whole layout. An id is valid only
// against the snapshot of this thread's last size call.
std::int32_t LinuxMonitorApi::get_source_name(DisplayAdapterId, std::uint32_t id, GdiDeviceNameUnits& name) {
  const auto snapshot = display_config_snapshot();
  if (!snapshot || id >= snapshot->layout.monitors.size()) return kInvalidParameter;
  copy_text(snapshot->layout.monitors[id].device, name);
  return kSuccess;
}

std::int32_t LinuxMonitorApi::get_target_name(DisplayAdapterId, std::uint32_t id, TargetDeviceName& name) {
  const auto snapshot = display_config_snapshot();
  if (!snapshot || id >= snapshot->layout.targets.size()) return kInvalidParameter;
  const LayoutTarget& target = snapshot->layout.targets[id];
  copy_text(target.friendly_name, name.friendly_name);
  copy_text(target.device_path, name.device_path);
  return kSuccess;
}

OsCallResult<std::vector<MonitorHandle>> LinuxMonitorApi::enum_display_monitors() {
  const auto snapshot = take_snapshot();
  if (snapshot->error) {
    // Noted before returning, so that system_error_message on this thread can name the X server.
    note_device_failure(snapshot->error->code, x_server_name());
    return std::unexpected(*snapshot->error);
  }
  std::vector<MonitorHandle> handles;
  for (std::uintptr_t i = 0; i < snapshot->layout.monitors.size(); ++i) {
    handles.push_back(static_cast<MonitorHandle>((snapshot->generation << kIndexBits) | (i + 1)));
  }
  return handles;
}

std::optional<MonitorInfo> LinuxMonitorApi::get_monitor_info(MonitorHandle monitor) {
  const auto snapshot = snapshot_of(monitor);
  const LayoutMonitor* found = monitor_in(snapshot.get(), monitor);
  if (!found) return std::nullopt;
  // The far edges are summed in 64 bits, which keeps a negative origin signed: left -1920 and
  // width 1920 give right 0.
  MonitorInfo info{.left = found->left,
                   .top = found->top,
                   .right = static_cast<std::int32_t>(std::int64_t{found->left} + found->width),
                   .bottom = static_cast<std::int32_t>(std::int64_t{found->top} + found->height),
                   .primary = found->primary};
  copy_text(found->device, info.device);
  return info;
}

// Threads that ask for the same monitor at once wait for one search. Its outcome, found or not,
// stands for the life of the snapshot; only a new enumeration leads to another search.
void LinuxMonitorApi::find_buses(Snapshot& snapshot, const LayoutMonitor& monitor) {
  // A detection or a command on the monitors starts here, once for the layout it reads: a lock held at the last
  // one is waited for again. Reading the layout alone (to place an identify overlay, say) keeps what was found.
  std::call_once(snapshot.started, [&] { buses_.forget_held_locks(); });
  // The index comes from the element's address, so monitor must be a reference into this very
  // layout, not a copy.
  const auto index = static_cast<std::size_t>(&monitor - snapshot.layout.monitors.data());
  std::call_once(snapshot.buses_found[index], [&] {
    const auto& targets = snapshot.layout.targets;
    if (std::ranges::none_of(monitor.targets, [&](std::size_t t) { return chooses_bus(targets[t]); })) return;
    search_.find_buses(snapshot.layout, monitor.targets, snapshot.connectors, snapshot.configuration, snapshot.round);
  });
}

namespace {

// The targets that stand for physical monitors: those with a bus, and a laptop's panel, which is listed as a
// monitor whose brightness cannot be read.
template <class Layout>
std::vector<const LayoutTarget*> physical_targets(const Layout& layout, const LayoutMonitor& monitor) {
  // Keeps the order of monitor.targets and points into the layout, so the snapshot must be held
  // while the result is used.
  std::vector<const LayoutTarget*> found;
  for (const std::size_t t : monitor.targets) {
    if (layout.targets[t].bus || layout.targets[t].internal) found.push_back(&layout.targets[t]);
  }
  return found;
}

}  // namespace

// The count given here is the one get_physical_monitors expects back for the same handle.
OsCallResult<std::uint32_t> LinuxMonitorApi::get_number_of_physical_monitors(MonitorHandle monitor) {
  const auto snapshot = snapshot_of(monitor);
  const LayoutMonitor* found = monitor_in(snapshot.get(), monitor);
  if (!found) return std::unexpected(OsError{EINVAL});
  find_buses(*snapshot, *found);
  const auto count = static_cast<std::uint32_t>(physical_targets(snapshot->layout, *found).size());
  // Reasons are looked for only when nothing was found: if one of two mirrored outputs has its
  // bus, the answer is 1 and the other's trouble goes untold.
  if (count > 0) return count;
  const auto& targets = snapshot->layout.targets;
  // A monitor whose adapter could not be told says why: another shows its identity, or its adapters could not be
  // read.
  for (const std::size_t t : found->targets) {
    if (targets[t].twin) {
      note_device_failure(kIdentityShared, targets[t].connector);
      return std::unexpected(OsError{kIdentityShared});
    }
  }
  // Runs only after no target proved to be a twin, so a shared identity is told ahead of a read
  // failure on an earlier target.
  for (const std::size_t t : found->targets) {
    if (const auto& failure = targets[t].failure) {
      (failure->edid_unread ? note_edid_read_failure : note_device_failure)(failure->code,
                                                                            i2c_device_path(failure->bus));
      return std::unexpected(OsError{failure->code});
    }
  }
  // Zero without a reason is a success: the monitor just has nothing to control.
  return count;
}

// Opens all of the monitor's targets or none. The records come in the order of its targets.
OsCallResult<std::vector<PhysicalMonitorRecord>> LinuxMonitorApi::get_physical_monitors(MonitorHandle monitor,
                                                                                        std::uint32_t count) {
  const auto snapshot = snapshot_of(monitor);
  const LayoutMonitor* found = monitor_in(snapshot.get(), monitor);
  if (!found) return std::unexpected(OsError{EINVAL});
  find_buses(*snapshot, *found);
  const auto targets = physical_targets(snapshot->layout, *found);
  if (count != targets.size()) return std::unexpected(OsError{EINVAL});
  std::vector<std::shared_ptr<Physical>> opened;
  for (const LayoutTarget* target : targets) {
    // Without a bus, only a panel gets past physical_targets. It is given a record but no device.
    if (!target->bus) {
      opened.push_back(std::make_shared<Physical>(Physical{nullptr, 0, target->connector, {}}));
      continue;
    }
    const std::string path = i2c_device_path(*target->bus);
    auto device = open_reachable(*target->bus, path);
    if (!device) {
      // What was opened so far closes with `opened`.
      note_device_failure(device.error(), path);
      return std::unexpected(OsError{device.error()});
    }
    opened.push_back(std::make_shared<Physical>(
        Physical{std::move(*device), *target->bus, path, {target->connector, target->edid}}));
    remembered(*opened.back()).answers.begin_look();
  }
  std::vector<PhysicalMonitorRecord> records;
  // The devices are opened before this lock, since that is slow and remembered() takes mutex_
  // itself.
  const std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < opened.size(); ++i) {
    // Tokens count up and are not handed out again, so a handle kept after its monitor was
    // destroyed finds nothing instead of a newer monitor.
    const std::uintptr_t token = next_physical_++;
    physical_[token] = std::move(opened[i]);
    PhysicalMonitorRecord record{.handle = static_cast<PhysicalMonitorHandle>(token)};
    // opened and targets run in step, because each pass of the loop above either adds one entry or
    // returns.
    copy_text(targets[i]->friendly_name.empty() ? targets[i]->connector : targets[i]->friendly_name,
              record.description);
    records.push_back(record);
  }
  return records;
}

// A device that opens but fails the reach check is not handed out; the caller gets the check's
// errno and notes it with the path.
ErrnoResult<std::shared_ptr<I2cDevice>> LinuxMonitorApi::open_reachable(int bus, const std::string& path) {
  auto device = I2cDevice::open(path, clock_);
  if (!device) return std::unexpected(device.error());
  std::shared_ptr<I2cDevice> shared = std::move(*device);
  if (const auto reached = check_ddc_reach(buses_, bus, shared); !reached) return std::unexpected(reached.error());
  return shared;
}

// Unknown handles are skipped, and so is one listed twice, since its first mention has already
// erased it. A call still running on another thread keeps its monitor alive until it returns.
void LinuxMonitorApi::destroy_physical_monitors(std::span<const PhysicalMonitorRecord> monitors) noexcept {
  std::vector<std::shared_ptr<Physical>> closing;
  {
    const std::lock_guard lock(mutex_);
    for (const PhysicalMonitorRecord& record : monitors) {
      const auto found = physical_.find(static_cast<std::uintptr_t>(record.handle));
      if (found == physical_.end()) continue;
      closing.push_back(std::move(found->second));
      physical_.erase(found);
    }
  }
  // The descriptors close here, outside the lock.
}

std::shared_ptr<LinuxMonitorApi::Physical> LinuxMonitorApi::physical(PhysicalMonitorHandle monitor) {
  const std::lock_guard lock(mutex_);
  const auto found = physical_.find(static_cast<std::uintptr_t>(monitor));
  return found == physical_.end() ? nullptr : found->second;
}

// Null for an unknown handle and for a panel alike. set_monitor_brightness uses physical()
// instead, because it tells the two apart.
std::shared_ptr<LinuxMonitorApi::Physical> LinuxMonitorApi::reachable(PhysicalMonitorHandle monitor) {
  auto found = physical(monitor);
  return found && found->device ? found : nullptr;
}

// The reference is used after the lock is released, so entries must stay in place when others are
// added, and none may be erased while a call can hold one. Two handles with the same connector and
// EDID share an entry.
LinuxMonitorApi::Remembered& LinuxMonitorApi::remembered(const Physical& physical) {
  const std::lock_guard lock(mutex_);
  return remembered_.try_emplace(physical.capabilities_key, clock_).first->second;
}

// Needs a device, which the callers have checked for. A channel is made for each call, while the
// pace comes from the remembered entry and so belongs to the monitor.
DdcChannel LinuxMonitorApi::channel_of(Physical& physical) {
  return DdcChannel(physical.device, physical.bus, buses_, remembered(physical).pace, clock_);
}

// The errno ends with the public getters, which return an empty optional and note no device.
ErrnoResult<ddc::VcpValue> LinuxMonitorApi::read_vcp(Physical& physical, std::uint8_t code) {
  auto channel = channel_of(physical);
  return remembered(physical).answers.get_vcp(channel, code);
}

std::optional<BrightnessReading> LinuxMonitorApi::get_monitor_brightness(PhysicalMonitorHandle monitor) {
  const auto target = reachable(monitor);
  if (!target) return std::nullopt;
  const auto value = read_vcp(*target, ddc::kVcpBrightness);
  if (!value) return std::nullopt;
  return BrightnessReading{.minimum = 0, .current = value->current, .maximum = value->maximum};
}

OsCallResult<void> LinuxMonitorApi::set_monitor_brightness(PhysicalMonitorHandle monitor, std::uint32_t raw) {
  const auto target = physical(monitor);
  if (!target) return std::unexpected(OsError{EINVAL});
  // A panel is refused as unsupported whatever the value; only then does the range count. The
  // monitor's own maximum is not consulted here.
  const int refused = !target->device ? EOPNOTSUPP : raw > kLargestVcpValue ? EINVAL : 0;
  if (refused) {
    note_device_failure(refused, target->path);
    return std::unexpected(OsError{refused});
  }
  auto channel = channel_of(*target);
  const auto written =
      remembered(*target).answers.set_vcp(channel, ddc::kVcpBrightness, static_cast<std::uint16_t>(raw));
  if (!written) {
    note_device_failure(written.error(), target->path);
    return std::unexpected(OsError{written.error()});
  }
  return {};
}

std::optional<VcpReading> LinuxMonitorApi::get_vcp_feature(PhysicalMonitorHandle monitor, std::uint8_t code) {
  const auto target = reachable(monitor);
  if (!target) return std::nullopt;
  const auto value = read_vcp(*target, code);
  if (!value) return std::nullopt;
  return VcpReading{.current = value->current, .maximum = value->maximum};
}

// The capabilities string is read over the bus once and then kept with the monitor, across
// handles. Both a string and kCapabilitiesTooLong are kept; after other errors the next call reads
// again.
ErrnoResult<VcpCodes> LinuxMonitorApi::vcp_codes(Physical& physical) {
  Remembered& monitor = remembered(physical);
  std::optional<ErrnoResult<std::string>> kept;
  {
    const std::lock_guard lock(mutex_);
    // Copied under the lock so that the reading below can go on without it. Two threads that both
    // find nothing kept will both read, and the later result stays.
    kept = monitor.capabilities;
  }
  auto channel = channel_of(physical);
  const ErrnoResult<std::string> text = kept ? std::move(*kept) : monitor.answers.read_capabilities(channel);
  // A monitor that did not answer or a busy bus may do better next time; an endless string will not.
  if (!kept && (text || text.error() == kCapabilitiesTooLong)) {
    const std::lock_guard lock(mutex_);
    monitor.capabilities = text;
  }
  if (!text) return std::unexpected(text.error());
  // A string without a readable vcp() list promises nothing.
  return read_vcp_codes(*text).value_or(VcpCodes{});
}

// Empty only when the string could not be read. A string without a vcp() list still gives an
// answer, made from no codes.
std::optional<MonitorCapabilities> LinuxMonitorApi::get_monitor_capabilities(PhysicalMonitorHandle monitor) {
  const auto target = reachable(monitor);
  if (!target) return std::nullopt;
  const auto codes = vcp_codes(*target);
  if (!codes) return std::nullopt;
  return color_capabilities(*codes);
}

std::optional<std::uint32_t> LinuxMonitorApi::get_monitor_color_temperature(PhysicalMonitorHandle monitor) {
  const auto target = reachable(monitor);
  if (!target) return std::nullopt;
  const auto value = read_vcp(*target, ddc::kVcpColorPreset);
  if (!value) return std::nullopt;
  return color_code_from_preset_value(value->current);
}

// False covers every refusal: an unknown handle, a panel, a colour code without a preset value,
// unreadable capabilities, an unlisted preset or a failed write.
bool LinuxMonitorApi::set_monitor_color_temperature(PhysicalMonitorHandle monitor, std::uint32_t code) {
  const auto target = reachable(monitor);
  const auto value = preset_value_from_color_code(code);
  if (!target || !value) return false;
  // Only a preset the monitor lists is ever written.
  const auto codes = vcp_codes(*target);
  // The default iterator only fills the place when codes is an error; the test below checks codes
  // first and so never compares or follows it. A preset control listed without values refuses
  // every preset.
  const auto listed = codes ? codes->find(ddc::kVcpColorPreset) : VcpCodes::const_iterator{};
  if (!codes || listed == codes->end() || std::ranges::find(listed->second, *value) == listed->second.end()) {
    return false;
  }
  auto channel = channel_of(*target);
  return remembered(*target).answers.set_vcp(channel, ddc::kVcpColorPreset, *value).has_value();
}

// Has to be called on the thread whose call failed, since the device is noted for that thread
// alone.
std::string LinuxMonitorApi::system_error_message(std::int32_t code) { return device_error_message(code); }

// Uses the same clock_ that devices and channels are given, so one clock governs all waiting.
void LinuxMonitorApi::wait_ms(std::uint32_t milliseconds) { clock_.sleep_for(std::chrono::milliseconds(milliseconds)); }

}  // namespace sorivane
