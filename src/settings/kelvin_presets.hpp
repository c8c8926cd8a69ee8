#pragma once
// The colour-temperature presets a monitor can report, in mask-bit order: preset i is bit i of the
// supported mask, and its Monitor Configuration API code is i + 1.
#include <array>
#include <cstdint>

namespace sorivane {

inline constexpr std::array<std::uint32_t, 8> KELVIN_PRESETS = {4000, 5000, 6500, 7500, 8200, 9300, 10000, 11500};

}  // namespace sorivane
