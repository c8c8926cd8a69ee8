// What a monitor sends: its EDID (from the X server, sysfs or the bus), DDC/CI replies and its capabilities
// string. The first byte says which reader gets the rest. Nothing a monitor sends may make a device path that
// does not fit the display configuration's array, or colour presets the interface does not have.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "platform/monitor/linux/ddc/capabilities.hpp"
#include "platform/monitor/linux/ddc/ddc_frames.hpp"
#include "platform/monitor/linux/display/edid.hpp"
#include "platform/monitor/linux/display/monitor_identity.hpp"

namespace {

using namespace sorivane;

void check_edid(std::span<const std::uint8_t> bytes) {
  const auto identity = read_edid_identity(bytes);
  if (!identity) return;
  const std::vector<OutputIdentity> outputs{{"DP-1", identity}, {"DP-2", identity}};
  for (const std::string& path : monitor_device_paths(outputs)) {
    if (path.size() > 127 || path.find('#') == std::string::npos) std::abort();
  }
}

void check_capabilities(std::string_view text) {
  const auto codes = read_vcp_codes(text);
  if (!codes) return;
  const MonitorCapabilities capabilities = color_capabilities(*codes);
  if (capabilities.supported_color_temperatures > 0xFF) std::abort();
  if (capabilities.supported_color_temperatures && capabilities.flags != kMonitorCapsColorTemperature) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::span<const std::uint8_t> rest(data + 2, size - 2);
  switch (data[0] % 4) {
    case 0:
      check_edid(rest);
      break;
    case 1:
      if (const auto value = ddc::read_vcp_reply(rest, data[1]); value && rest.size() < 11) std::abort();
      break;
    case 2:
      if (const auto text = ddc::read_capabilities_reply(rest, data[1]); text && text->size() > 32) std::abort();
      break;
    default:
      check_capabilities(std::string_view(reinterpret_cast<const char*>(rest.data()), rest.size()));
  }
  return 0;
}
