#include "tests/support/screen_checks.h"

#include <sstream>

namespace {
std::string Hex(std::uint32_t v) {
  std::ostringstream s;
  s << std::hex << v;
  return s.str();
}
}  // namespace

::testing::AssertionResult ShowsPlain(const Surface& screen, int x, int y, const Surface& sheet, const Rect& from) {
  for (int dy = 0; dy < from.Height(); ++dy) {
    for (int dx = 0; dx < from.Width(); ++dx) {
      const int sx = x + dx, sy = y + dy;
      if (sx >= screen.Width() || sy >= screen.Height()) continue;
      const auto want = sheet.Pixel(from.left + dx, from.top + dy);
      const auto got = screen.Pixel(sx, sy);
      if (want != got) {
        return ::testing::AssertionFailure() << "screen (" << sx << "," << sy << ") is " << Hex(got)
                                             << ", sheet (" << from.left + dx << "," << from.top + dy << ") is "
                                             << Hex(want);
      }
    }
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult ShowsMasked(const Surface& screen, int x, int y, const Surface& parts, int picture_x,
                                       int picture_y, int mask_x, int mask_y, int width, int height,
                                       const Surface& background, int background_x, int background_y) {
  for (int dy = 0; dy < height; ++dy) {
    for (int dx = 0; dx < width; ++dx) {
      const bool opaque = parts.Pixel(mask_x + dx, mask_y + dy) == kBlack;
      const auto want = opaque ? parts.Pixel(picture_x + dx, picture_y + dy)
                               : background.Pixel(background_x + dx, background_y + dy);
      const auto got = screen.Pixel(x + dx, y + dy);
      if (want != got) {
        return ::testing::AssertionFailure() << "screen (" << x + dx << "," << y + dy << ") is " << Hex(got)
                                             << ", expected " << Hex(want) << (opaque ? " (picture)" : " (background)");
      }
    }
  }
  return ::testing::AssertionSuccess();
}
