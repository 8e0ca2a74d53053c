/*
 * Builds the cursor as a separate image, leaving the screen untouched: Ring reads the pixels under
 * the key and Contrast, through Luminance, settles each colour. The result is a snapshot, stale
 * once those pixels change.
 */
#include "view/key_cursor.h"

#include <algorithm>
#include <cmath>

namespace key_cursor {
namespace {

// Relative luminance of an sRGB colour, as the accessibility guidelines define it.
double Luminance(std::uint32_t c) {
  // The mask drops the higher channels the shift leaves, so alpha never counts.
  const auto linear = [](std::uint32_t v) {
    const double s = static_cast<double>(v & 0xFF) / 255.0;
    return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(c >> 16) + 0.7152 * linear(c >> 8) + 0.0722 * linear(c);
}

}  // namespace

double Contrast(std::uint32_t a, std::uint32_t b) {
  const double la = Luminance(a), lb = Luminance(b);
  // The 0.05 keeps black from dividing by zero: white against black gives 1.05 / 0.05 = 21.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

std::array<std::uint32_t, kSize * kSize> Ring(const Surface& screen, int left, int top) {
  std::array<std::uint32_t, kSize * kSize> ring{};
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      // Where x and y are both in 3..28 the entry keeps its initial zero, fully transparent.
      if (x >= kRing && x < kSize - kRing && y >= kRing && y < kSize - kRing) continue;
      const int sx = left + x, sy = top + y;
      if (sx < 0 || sy < 0 || sx >= screen.Width() || sy >= screen.Height()) continue;
      const std::uint32_t under = screen.Pixel(sx, sy) | 0xFF000000u;
      ring[static_cast<std::size_t>(y * kSize + x)] = Contrast(kDark, under) >= Contrast(kLight, under) ? kDark : kLight;
    }
  }
  return ring;
}

}  // namespace key_cursor
