#include "web/screen_fit.h"

#include <algorithm>
#include <cmath>

namespace screen_fit {
namespace {

constexpr std::uint32_t kDark = 0xFF0028A0u;   // rgb(0, 40, 160)
constexpr std::uint32_t kLight = 0xFFFFFFFFu;

// Relative luminance of an sRGB colour, as the accessibility guidelines define it.
double Luminance(std::uint32_t c) {
  const auto linear = [](std::uint32_t v) {
    const double s = static_cast<double>(v & 0xFF) / 255.0;
    return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(c >> 16) + 0.7152 * linear(c >> 8) + 0.0722 * linear(c);
}

double Contrast(std::uint32_t a, std::uint32_t b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace

double Scale(double width, double height) {
  const double fit = std::min(width / kGameWidth, height / kGameHeight);
  if (!(fit > 0.01)) return 0.01;
  const double whole = std::floor(fit);
  // Every game pixel an exact square wherever that fills most of the window, and always
  // below two device pixels a game pixel, where a fraction would draw some pixels twice as
  // wide as others.
  if (whole >= 1 && (fit < 2 || whole >= kWholeEnough * fit)) return whole;
  // A window smaller than the game, or one a whole number fills badly (a tablet held
  // upright): the largest scale that fits, each game pixel 2 or 3 device pixels wide (never
  // smoothed, so never blurred).
  return fit;
}

std::array<std::uint32_t, 32 * 32> CursorRing(const Surface& screen, int left, int top) {
  std::array<std::uint32_t, 32 * 32> ring{};
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      if (x >= kRing && x < 32 - kRing && y >= kRing && y < 32 - kRing) continue;
      const int sx = left + x, sy = top + y;
      if (sx < 0 || sy < 0 || sx >= screen.Width() || sy >= screen.Height()) continue;
      const std::uint32_t under = screen.Pixel(sx, sy) | 0xFF000000u;
      ring[y * 32 + x] = Contrast(kDark, under) >= Contrast(kLight, under) ? kDark : kLight;
    }
  }
  return ring;
}

}  // namespace screen_fit
