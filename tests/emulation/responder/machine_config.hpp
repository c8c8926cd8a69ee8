#pragma once
// The emulated machine's buses as the file named by SORIVANE_I2C_EMULATION describes them.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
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
  // Get VCP Feature requests for these codes get no reply: every read after one is a null message.
  std::set<std::uint8_t> unanswered_vcp = {};
  // Faults that pass, VCP code -> count: the first this many Get VCP Feature requests of the code in the
  // process are answered unsupported (a monitor waking, or in a picture mode that locks the feature), or get
  // no reply at all; later ones are answered from `vcp`. A request within both counts gets no reply.
  std::map<std::uint8_t, int> unsupported_first = {};
  std::map<std::uint8_t, int> unanswered_first = {};
  // 1 to 32: every Capabilities Request gets a fragment of this many bytes, never the empty one that ends
  // the string; 0: the string as it is.
  int endless_capabilities = 0;
};

enum class Access { ok, denied, absent };
// Only a display adapter may be opened by the monitor layer: an SMBus controller's, an internal panel's
// (its EDID may answer at 0x50) and one serving the card's own chips (its EEPROM answers at 0x50) never.
enum class BusKind { display, smbus, panel, board };

// The kind's name in the config, "smbus", and what such an adapter serves, for the traffic log.
const char* bus_kind_name(BusKind kind);
const char* bus_kind_serves(BusKind kind);

struct BusConfig {
  Access access = Access::ok;
  BusKind kind = BusKind::display;
  // A transfer at an address where nothing acknowledges fails only after this long, as the adapters of
  // some drivers do on an empty port.
  int nack_ms = 0;
  std::optional<Bytes> edid;     // the EEPROM at 0x50 (a board's own one too); none: nothing acknowledges there
  std::optional<DdcConfig> ddc;  // none: nothing acknowledges at 0x37
  // The errno every transfer fails with, whatever its address: amdgpu's hw bus of a native DisplayPort port
  // fails each with EIO (amdgpu_dm.c, amdgpu_dm_i2c_xfer); 0: transfers go to what answers.
  int fails_with = 0;
  // With fails_with, a fault that passes: only the process's first this many transfers fail, as a DisplayPort
  // monitor waking from standby NACKs or defers its AUX transactions for a while; none: every one fails.
  std::optional<int> failing_transfers;
  // The addresses a kernel driver has bound on the adapter (the ddcci module binds 0x37): i2c-dev refuses
  // I2C_SLAVE at them with EBUSY.
  std::set<std::uint16_t> bound;
};

struct MachineConfig {
  std::string log_path;
  std::string state_path;
  std::map<int, BusConfig> buses;
};

Result<MachineConfig> parse_machine_config(std::string_view json_text);

}  // namespace sorivane::emulation
