#pragma once
// The emulated machine's buses as the file named by SORIVANE_I2C_EMULATION describes them.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "ddc_frame.hpp"

namespace sorivane::emulation {

struct VcpFeature {
  std::uint16_t current = 0;
  std::uint16_t maximum = 0;
};

// What answers at 0x37.
struct DdcConfig {
  std::map<std::uint8_t, VcpFeature> vcp;
  std::string capabilities;
  int null_replies = 0;
  int bad_checksums = 0;
  int reply_ms = 0;
  bool answers = true;
};

enum class Access { ok, denied, absent };
// An SMBus controller is no display adapter: the monitor layer must never open it.
enum class BusKind { display, smbus };

struct BusConfig {
  Access access = Access::ok;
  BusKind kind = BusKind::display;
  std::optional<Bytes> edid;     // none: nothing acknowledges at 0x50
  std::optional<DdcConfig> ddc;  // none: nothing acknowledges at 0x37
};

struct MachineConfig {
  std::string log_path;
  std::string state_path;
  std::map<int, BusConfig> buses;
};

Result<MachineConfig> parse_machine_config(std::string_view json_text);

}  // namespace sorivane::emulation
