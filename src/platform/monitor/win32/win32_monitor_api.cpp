/*
 * Carries out the MonitorApi calls on Windows, translating between portable types and the system's
 * structures. For display paths, get_display_config_buffer_sizes gives the counts for
 * query_display_config, whose adapter and id pairs go to the two name calls. For brightness and
 * colour, enum_display_monitors gives desktop handles, get_number_of_physical_monitors and
 * get_physical_monitors open the devices behind one of them, and destroy_physical_monitors must
 * close these after use. The methods keep no state between calls; the handles held by the caller
 * are the link. Failures come back as a status code, an OsError or an empty result.
 */
#include "platform/monitor/win32/win32_monitor_api.hpp"

#include <windows.h>

#include <highlevelmonitorconfigurationapi.h>
#include <physicalmonitorenumerationapi.h>

#include <algorithm>
#include <cstring>
#include <new>

#if __has_include(<lowlevelmonitorconfigurationapi.h>)
#include <lowlevelmonitorconfigurationapi.h>
#else
// MinGW-w64 ships no header for the low-level API; libdxva2.a exports the function.
extern "C" {
typedef enum _MC_VCP_CODE_TYPE { MC_MOMENTARY, MC_SET_PARAMETER } MC_VCP_CODE_TYPE, *LPMC_VCP_CODE_TYPE;
// C linkage and the WINAPI convention must stay as they are, or the linker will not match the name
// exported by the library.
BOOL WINAPI GetVCPFeatureAndVCPFeatureReply(HANDLE hMonitor, BYTE bVCPCode, LPMC_VCP_CODE_TYPE pvct,
                                            LPDWORD pdwCurrentValue, LPDWORD pdwMaximumValue);
}
#endif

namespace sorivane {
namespace {

// These sizes pin the structure layouts that the system expects, so headers with other packing
// stop the build. PHYSICAL_MONITOR is an 8-byte handle plus 128 two-byte units, 264 in all, which
// also limits the build to 64-bit targets.
static_assert(sizeof(DISPLAYCONFIG_PATH_INFO) == 72);
static_assert(sizeof(DISPLAYCONFIG_MODE_INFO) == 64);
static_assert(sizeof(DISPLAYCONFIG_SOURCE_DEVICE_NAME) == 84);
static_assert(sizeof(DISPLAYCONFIG_TARGET_DEVICE_NAME) == 420);
static_assert(sizeof(MONITORINFOEXW) == 104);
static_assert(sizeof(PHYSICAL_MONITOR) == 264);
static_assert(sizeof(wchar_t) == sizeof(char16_t));

// N is deduced from both arrays, so a buffer of another capacity does not compile. The whole array
// is copied without looking for a NUL, which keeps a name that fills it completely; this needs
// both unit types to be of one size.
template <std::size_t N>
void copy_units(const WCHAR (&from)[N], std::array<char16_t, N>& to) {
  std::memcpy(to.data(), from, sizeof from);
}

LUID to_luid(DisplayAdapterId adapter) { return LUID{adapter.low, adapter.high}; }
DisplayAdapterId from_luid(LUID luid) { return {luid.LowPart, luid.HighPart}; }

// Must be called directly after the failed call, because a further system call may overwrite the
// thread's error code.
OsError last_error() { return OsError{static_cast<std::int32_t>(GetLastError())}; }

// The portable handles are the system's pointers carried as integers; this undoes the casts made
// in push_monitor_handle and get_physical_monitors.
HMONITOR to_native(MonitorHandle monitor) { return reinterpret_cast<HMONITOR>(static_cast<std::uintptr_t>(monitor)); }
HANDLE to_native(PhysicalMonitorHandle monitor) {
  return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(monitor));
}

// The mode index points into the mode array of the same query, so paths and modes from different
// queries must not be mixed.
DisplayPath from_native(const DISPLAYCONFIG_PATH_INFO& path) {
  return {
      .source_adapter = from_luid(path.sourceInfo.adapterId),
      .source_id = path.sourceInfo.id,
      .source_mode_index = path.sourceInfo.modeInfoIdx,
      .target_adapter = from_luid(path.targetInfo.adapterId),
      .target_id = path.targetInfo.id,
      .output_technology = static_cast<std::uint32_t>(path.targetInfo.outputTechnology),
      .refresh_numerator = path.targetInfo.refreshRate.Numerator,
      .refresh_denominator = path.targetInfo.refreshRate.Denominator,
  };
}

// Fills the request's header and asks for it; the status code as Win32 gives it.
template <class Request>
LONG get_device_info(DISPLAYCONFIG_DEVICE_INFO_TYPE type, DisplayAdapterId adapter, std::uint32_t id,
                     Request& request) {
  request.header.type = type;
  // The system receives only a pointer to the header and learns the extent of the whole request
  // from this size, so it has to be that of the full structure.
  request.header.size = sizeof request;
  request.header.adapterId = to_luid(adapter);
  request.header.id = id;
  return DisplayConfigGetDeviceInfo(&request.header);
}

DisplayMode from_native(const DISPLAYCONFIG_MODE_INFO& mode) {
  DisplayMode result{.info_type = static_cast<std::uint32_t>(mode.infoType)};
  // The mode data is a union, and sourceMode is valid only under this type. Other modes keep the
  // default size but still get an entry, so the indexes stored in the paths stay right.
  if (mode.infoType == DISPLAYCONFIG_MODE_INFO_TYPE_SOURCE) {
    result.source_width = mode.sourceMode.width;
    result.source_height = mode.sourceMode.height;
  }
  return result;
}

// Passed through the LPARAM of EnumDisplayMonitors, the only way for the callback to hand back its
// handles and its failure.
struct EnumState {
  std::vector<MonitorHandle> handles;
  bool out_of_memory = false;
};

// Runs inside EnumDisplayMonitors: no exception may cross back into the system.
BOOL CALLBACK push_monitor_handle(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
  auto& state = *reinterpret_cast<EnumState*>(data);
  try {
    state.handles.push_back(static_cast<MonitorHandle>(reinterpret_cast<std::uintptr_t>(monitor)));
    return TRUE;
  } catch (const std::bad_alloc&) {
    state.out_of_memory = true;
    // FALSE ends the enumeration; the flag tells enum_display_monitors why.
    return FALSE;
  }
}

}  // namespace

DisplayBufferSizes Win32MonitorApi::get_display_config_buffer_sizes() {
  UINT32 paths = 0;
  UINT32 modes = 0;
  // The flag must be the same as in query_display_config, or the counts describe a different set.
  // They hold only for the moment: a display change before the query can make the buffers too
  // small.
  const LONG status = GetDisplayConfigBufferSizes(QDC_ONLY_ACTIVE_PATHS, &paths, &modes);
  return {static_cast<std::int32_t>(status), paths, modes};
}

// The system fills native scratch arrays, which are then converted into the caller's spans; when
// the call fails, the spans stay untouched.
DisplayConfigQuery Win32MonitorApi::query_display_config(std::span<DisplayPath> paths, std::span<DisplayMode> modes) {
  // Never hand the system a null array, even when it asked for none.
  std::vector<DISPLAYCONFIG_PATH_INFO> native_paths(std::max<std::size_t>(paths.size(), 1));
  std::vector<DISPLAYCONFIG_MODE_INFO> native_modes(std::max<std::size_t>(modes.size(), 1));
  // These go in as capacities and come back as the numbers filled in. They use the caller's sizes,
  // so for an empty span the system is told 0 although the scratch array has one element.
  UINT32 path_count = static_cast<UINT32>(paths.size());
  UINT32 mode_count = static_cast<UINT32>(modes.size());
  const LONG status = QueryDisplayConfig(QDC_ONLY_ACTIVE_PATHS, &path_count, native_paths.data(), &mode_count,
                                         native_modes.data(), nullptr);
  if (status == ERROR_SUCCESS) {
    // Keeps the copy inside the caller's span whatever count comes back.
    const auto copied_paths = std::min<std::size_t>(path_count, paths.size());
    const auto copied_modes = std::min<std::size_t>(mode_count, modes.size());
    for (std::size_t i = 0; i < copied_paths; ++i) paths[i] = from_native(native_paths[i]);
    for (std::size_t i = 0; i < copied_modes; ++i) modes[i] = from_native(native_modes[i]);
  }
  // The counts are returned as the system gave them, without the limit used for copying.
  return {static_cast<std::int32_t>(status), path_count, mode_count};
}

std::int32_t Win32MonitorApi::get_source_name(DisplayAdapterId adapter, std::uint32_t id, GdiDeviceNameUnits& name) {
  DISPLAYCONFIG_SOURCE_DEVICE_NAME request{};
  const LONG status = get_device_info(DISPLAYCONFIG_DEVICE_INFO_GET_SOURCE_NAME, adapter, id, request);
  // On failure the caller's name is left as it was, so the status has to be checked first.
  if (status == ERROR_SUCCESS) copy_units(request.viewGdiDeviceName, name);
  return static_cast<std::int32_t>(status);
}

std::int32_t Win32MonitorApi::get_target_name(DisplayAdapterId adapter, std::uint32_t id, TargetDeviceName& name) {
  DISPLAYCONFIG_TARGET_DEVICE_NAME request{};
  const LONG status = get_device_info(DISPLAYCONFIG_DEVICE_INFO_GET_TARGET_NAME, adapter, id, request);
  if (status == ERROR_SUCCESS) {
    copy_units(request.monitorFriendlyDeviceName, name.friendly_name);
    copy_units(request.monitorDevicePath, name.device_path);
  }
  return static_cast<std::int32_t>(status);
}

OsCallResult<std::vector<MonitorHandle>> Win32MonitorApi::enum_display_monitors() {
  EnumState state;
  const BOOL enumerated = EnumDisplayMonitors(nullptr, nullptr, push_monitor_handle, reinterpret_cast<LPARAM>(&state));
  // Fetched at once, before anything else can change it, and used only when the enumeration
  // reports failure.
  const OsError error = last_error();
  // A stopped callback may still let the call report success; a partial list must not pass as the desktop.
  if (state.out_of_memory) return std::unexpected(OsError{ERROR_NOT_ENOUGH_MEMORY});
  if (!enumerated) return std::unexpected(error);
  // The explicit move is needed because a member of a local variable is not moved on return by
  // itself.
  return std::move(state.handles);
}

std::optional<MonitorInfo> Win32MonitorApi::get_monitor_info(MonitorHandle monitor) {
  MONITORINFOEXW info{};
  // Has to be set before the call: the size of the extended structure is what makes the system
  // fill in szDevice too.
  info.cbSize = sizeof info;
  if (!GetMonitorInfoW(to_native(monitor), &info)) return std::nullopt;
  MonitorInfo result{
      .left = info.rcMonitor.left,
      .top = info.rcMonitor.top,
      .right = info.rcMonitor.right,
      .bottom = info.rcMonitor.bottom,
      .primary = (info.dwFlags & MONITORINFOF_PRIMARY) != 0,
  };
  copy_units(info.szDevice, result.device);
  return result;
}

OsCallResult<std::uint32_t> Win32MonitorApi::get_number_of_physical_monitors(MonitorHandle monitor) {
  DWORD count = 0;
  if (!GetNumberOfPhysicalMonitorsFromHMONITOR(to_native(monitor), &count)) return std::unexpected(last_error());
  return static_cast<std::uint32_t>(count);
}

// The count should come from get_number_of_physical_monitors for the same monitor. On success the
// caller owns the returned handles and must pass them to destroy_physical_monitors.
OsCallResult<std::vector<PhysicalMonitorRecord>> Win32MonitorApi::get_physical_monitors(MonitorHandle monitor,
                                                                                        std::uint32_t count) {
  std::vector<PHYSICAL_MONITOR> native(count);
  if (!GetPhysicalMonitorsFromHMONITOR(to_native(monitor), count, native.data())) {
    return std::unexpected(last_error());
  }
  std::vector<PhysicalMonitorRecord> result(count);
  for (std::size_t i = 0; i < native.size(); ++i) {
    result[i].handle = static_cast<PhysicalMonitorHandle>(reinterpret_cast<std::uintptr_t>(native[i].hPhysicalMonitor));
    copy_units(native[i].szPhysicalMonitorDescription, result[i].description);
  }
  return result;
}

void Win32MonitorApi::destroy_physical_monitors(std::span<const PhysicalMonitorRecord> monitors) noexcept {
  // Only the handles matter to DestroyPhysicalMonitors; rebuilt in chunks on the stack so release never allocates.
  constexpr std::size_t kChunk = 16;
  PHYSICAL_MONITOR native[kChunk];
  for (std::size_t start = 0; start < monitors.size(); start += kChunk) {
    // The last chunk may be shorter: 20 monitors are released as 16 and then 4, and an empty span
    // makes no call.
    const std::size_t count = std::min(kChunk, monitors.size() - start);
    for (std::size_t i = 0; i < count; ++i) {
      native[i] = PHYSICAL_MONITOR{};
      native[i].hPhysicalMonitor = to_native(monitors[start + i].handle);
    }
    // The result is dropped, since a release that returns nothing has no way to report it.
    DestroyPhysicalMonitors(static_cast<DWORD>(count), native);
  }
}

std::optional<BrightnessReading> Win32MonitorApi::get_monitor_brightness(PhysicalMonitorHandle monitor) {
  DWORD minimum = 0;
  DWORD current = 0;
  DWORD maximum = 0;
  if (!GetMonitorBrightness(to_native(monitor), &minimum, &current, &maximum)) return std::nullopt;
  return BrightnessReading{minimum, current, maximum};
}

// The level is in the monitor's own units, between the minimum and maximum that
// get_monitor_brightness reads, and not a percentage.
OsCallResult<void> Win32MonitorApi::set_monitor_brightness(PhysicalMonitorHandle monitor, std::uint32_t raw) {
  if (!SetMonitorBrightness(to_native(monitor), raw)) return std::unexpected(last_error());
  return {};
}

// The code type is received from the system but not passed on; only the current and maximum values
// are.
std::optional<VcpReading> Win32MonitorApi::get_vcp_feature(PhysicalMonitorHandle monitor, std::uint8_t code) {
  MC_VCP_CODE_TYPE type{};
  DWORD current = 0;
  DWORD maximum = 0;
  if (!GetVCPFeatureAndVCPFeatureReply(to_native(monitor), code, &type, &current, &maximum)) return std::nullopt;
  return VcpReading{current, maximum};
}

// The temperatures are a bit set, unlike the codes of the two colour temperature calls: 6500 K is
// bit value 4 here but code 3 there.
std::optional<MonitorCapabilities> Win32MonitorApi::get_monitor_capabilities(PhysicalMonitorHandle monitor) {
  DWORD flags = 0;
  DWORD temperatures = 0;
  if (!GetMonitorCapabilities(to_native(monitor), &flags, &temperatures)) return std::nullopt;
  return MonitorCapabilities{flags, temperatures};
}

// The result is an enumeration code and not a number of kelvins.
std::optional<std::uint32_t> Win32MonitorApi::get_monitor_color_temperature(PhysicalMonitorHandle monitor) {
  MC_COLOR_TEMPERATURE code = MC_COLOR_TEMPERATURE_UNKNOWN;
  if (!GetMonitorColorTemperature(to_native(monitor), &code)) return std::nullopt;
  return static_cast<std::uint32_t>(code);
}

// The code is cast without a range check, so an unsupported one is left for the system to refuse;
// the caller learns only that the call failed, not why.
bool Win32MonitorApi::set_monitor_color_temperature(PhysicalMonitorHandle monitor, std::uint32_t code) {
  return SetMonitorColorTemperature(to_native(monitor), static_cast<MC_COLOR_TEMPERATURE>(code)) != FALSE;
}

std::string Win32MonitorApi::system_error_message(std::int32_t code) { return os_error_message(code); }

// Blocks the calling thread for the whole time.
void Win32MonitorApi::wait_ms(std::uint32_t milliseconds) { Sleep(milliseconds); }

}  // namespace sorivane
