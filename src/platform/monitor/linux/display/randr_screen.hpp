#pragma once
// What the X server says of its screen's outputs and CRTCs (RandR 1.3), as plain data.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sorivane {

struct RandrMode {
  std::uint32_t id = 0;
  std::uint32_t dot_clock = 0;
  std::uint16_t htotal = 0;
  std::uint16_t vtotal = 0;
  std::uint32_t flags = 0;
};

inline constexpr std::uint32_t kRandrInterlace = 0x10;
inline constexpr std::uint32_t kRandrDoubleScan = 0x20;

struct RandrCrtc {
  std::uint32_t id = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;  // as the screen shows it, so rotated
  std::uint32_t height = 0;
  std::uint32_t mode = 0;  // 0: the CRTC drives nothing
};

// In the server's own order, which names the desktop monitors.
struct RandrOutput {
  std::uint32_t id = 0;
  std::string name;
  std::uint32_t crtc = 0;  // 0: drives no CRTC
  std::vector<std::uint8_t> edid;
  // The kernel's connector id, from the CONNECTOR_ID property that the modesetting driver sets (others may).
  std::optional<std::uint32_t> connector_id;
  std::string provider;  // the name of the RandR provider (its driver) the output belongs to; empty when unknown
};

struct RandrScreen {
  std::vector<RandrOutput> outputs;
  std::vector<RandrCrtc> crtcs;
  std::vector<RandrMode> modes;
  std::uint32_t primary_output = 0;
  std::uint32_t config_timestamp = 0;  // changes whenever the server's configuration does
};

}  // namespace sorivane
