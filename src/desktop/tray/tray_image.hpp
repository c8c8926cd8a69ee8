#pragma once
// The 32 x 32 tray image: the product mark (a darker disc at the lower left, a bright one at the upper right
// and their pale overlap) as straight-alpha RGBA, rows top to bottom.
#include <array>
#include <cstddef>
#include <cstdint>

namespace sorivane {

inline constexpr std::uint32_t kTrayImageSide = 32;
inline constexpr std::size_t kTrayImageBytes = kTrayImageSide * kTrayImageSide * 4;

const std::array<std::uint8_t, kTrayImageBytes>& tray_image_rgba();

}  // namespace sorivane
