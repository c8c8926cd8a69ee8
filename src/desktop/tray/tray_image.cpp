#include "desktop/tray/tray_image.hpp"

namespace sorivane {
namespace {

// The mark on its 100 x 100 view box: two discs of radius 30; the overlap is painted over both.
struct Disc {
  int cx;
  int cy;
};
constexpr Disc kLowerLeft{38, 62};
constexpr Disc kUpperRight{62, 38};
constexpr int kRadius = 30;
constexpr int kViewBox = 100;

struct Rgb {
  std::uint8_t r, g, b;
};
constexpr Rgb kLowerLeftColour{0x85, 0xad, 0x70};
constexpr Rgb kUpperRightColour{0xc4, 0xf4, 0x88};
constexpr Rgb kOverlapColour{0xe9, 0xff, 0xc3};

// Each pixel is sampled on a 4 x 4 grid; the coverage gives the alpha of its anti-aliased edge.
constexpr int kSamples = 4;

// Positions are whole multiples of a fraction of the view box, so all maths stays in integers.
constexpr bool inside(const Disc& disc, long long x, long long y, long long scale) {
  const long long dx = x - disc.cx * scale;
  const long long dy = y - disc.cy * scale;
  const long long r = kRadius * scale;
  return dx * dx + dy * dy <= r * r;
}

constexpr std::array<std::uint8_t, kTrayImageBytes> draw_mark() {
  std::array<std::uint8_t, kTrayImageBytes> pixels{};
  constexpr long long grid = static_cast<long long>(kTrayImageSide) * kSamples;  // sample steps per side
  for (std::uint32_t row = 0; row < kTrayImageSide; ++row) {
    for (std::uint32_t column = 0; column < kTrayImageSide; ++column) {
      int counts[3] = {0, 0, 0};  // lower left only, upper right only, overlap
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          // Sample centres in units of 1 / (2 * grid) of a pixel row, times the view box.
          const long long x = (static_cast<long long>(column) * kSamples + sx) * 2 + 1;
          const long long y = (static_cast<long long>(row) * kSamples + sy) * 2 + 1;
          const long long px = x * kViewBox, py = y * kViewBox;
          const bool a = inside(kLowerLeft, px, py, grid * 2), b = inside(kUpperRight, px, py, grid * 2);
          if (a && b) {
            ++counts[2];
          } else if (a) {
            ++counts[0];
          } else if (b) {
            ++counts[1];
          }
        }
      }
      const int covered = counts[0] + counts[1] + counts[2];
      std::uint8_t* out = &pixels[(row * kTrayImageSide + column) * 4];
      if (covered == 0) continue;
      const Rgb colours[3] = {kLowerLeftColour, kUpperRightColour, kOverlapColour};
      int r = 0, g = 0, b = 0;
      for (int i = 0; i < 3; ++i) {
        r += colours[i].r * counts[i];
        g += colours[i].g * counts[i];
        b += colours[i].b * counts[i];
      }
      // Straight alpha: the colour is the mean of the covered samples, the alpha their share.
      out[0] = static_cast<std::uint8_t>((r + covered / 2) / covered);
      out[1] = static_cast<std::uint8_t>((g + covered / 2) / covered);
      out[2] = static_cast<std::uint8_t>((b + covered / 2) / covered);
      out[3] = static_cast<std::uint8_t>((covered * 255 + kSamples * kSamples / 2) / (kSamples * kSamples));
    }
  }
  return pixels;
}

constexpr auto kTrayImage = draw_mark();

}  // namespace

const std::array<std::uint8_t, kTrayImageBytes>& tray_image_rgba() { return kTrayImage; }

}  // namespace sorivane
