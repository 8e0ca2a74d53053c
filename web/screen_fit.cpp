#include "web/screen_fit.h"

#include <algorithm>
#include <cmath>

namespace screen_fit {

namespace {
// A device pixel's share lost to rounding in a division that should come out whole (1088 / 544).
constexpr double kRoundingSlack = 1e-9;
}  // namespace

Fit FitWindow(double width, double height) {
  double scale = std::min(width / kGameWidth, height / kGameHeight);
  if (!(scale > kSmallest)) scale = kSmallest;
  Fit fit;
  fit.width = std::max(1, static_cast<int>(std::floor(kGameWidth * scale + kRoundingSlack)));
  fit.height = std::max(1, static_cast<int>(std::floor(kGameHeight * scale + kRoundingSlack)));
  const int whole = static_cast<int>(std::floor(scale + kRoundingSlack));
  if (whole >= 1 && fit.width == whole * kGameWidth && fit.height == whole * kGameHeight) {
    // The fraction above the whole scale would not add one device pixel either way: the whole
    // scale is as large, and exact.
    fit.scale = whole;
    fit.sharp = whole;
    return fit;
  }
  fit.scale = scale;
  // Below the game's own size the game's pixels are smoothed down from themselves.
  fit.sharp = std::max(1, whole + 1);
  return fit;
}

}  // namespace screen_fit
