#pragma once
// What a monitor's DDC/CI capabilities string says it supports, and its colour presets in the terms of the
// monitor interface (codes 1 = 4000 K ... 8 = 11500 K).
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/monitor/monitor_api.hpp"

namespace sorivane {

// Each VCP code the string lists, with the values it lists for it (empty when it lists none).
using VcpCodes = std::map<std::uint8_t, std::vector<std::uint16_t>>;

// Nothing when the string has no vcp(...) group or it does not close.
std::optional<VcpCodes> read_vcp_codes(std::string_view capabilities);

// The colour-temperature flag and preset mask that the listed values of VCP 0x14 give.
MonitorCapabilities color_capabilities(const VcpCodes& codes);

// VCP 0x14 values and the interface's colour codes: the presets 4000 K ... 11500 K are the values 3 ... 10.
std::uint32_t color_code_from_preset_value(std::uint16_t value);  // 0 (unknown) for any other value
std::optional<std::uint16_t> preset_value_from_color_code(std::uint32_t code);

}  // namespace sorivane
