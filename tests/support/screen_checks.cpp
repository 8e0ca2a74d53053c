/*
 * Compares screen pixels with the sheets they should have come from and reports the first
 * difference with its position and both colours. ShowsPlain checks an unmasked copy and
 * ShowsMasked a picture laid over a background. The digit checks reduce each character to one
 * ShowsMasked call on its own cell, so a failure there carries the pixel as well as the cell.
 */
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
  // Without this an empty rectangle would skip both loops below and count as a success.
  if (from.Width() <= 0 || from.Height() <= 0 || from.left < 0 || from.top < 0 || from.right > sheet.Width() ||
      from.bottom > sheet.Height()) {
    return ::testing::AssertionFailure() << "the sheet rectangle is empty or not on the sheet";
  }
  // The screen's right and bottom edges cut a copy off, as they cut the game's own copies;
  // everything else must be on the screen, and there must be something to compare.
  if (x < 0 || y < 0 || x >= screen.Width() || y >= screen.Height()) {
    return ::testing::AssertionFailure() << "(" << x << "," << y << ") is not on the " << screen.Width() << " x "
                                         << screen.Height() << " screen";
  }
  for (int dy = 0; dy < from.Height(); ++dy) {
    for (int dx = 0; dx < from.Width(); ++dx) {
      const int sx = x + dx, sy = y + dy;
      // Pixels beyond the edge are skipped, not failed. The corner (x, y) is known to be on the
      // screen, so at least one pixel is compared.
      if (sx >= screen.Width() || sy >= screen.Height()) continue;
      const auto want = sheet.Pixel(from.left + dx, from.top + dy);
      const auto got = screen.Pixel(sx, sy);
      if (want != got) {
        return ::testing::AssertionFailure() << "screen (" << sx << "," << sy << ") is " << Hex(got) << ", sheet ("
                                             << from.left + dx << "," << from.top + dy << ") is " << Hex(want);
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
      // Only exact black selects the picture; any other mask colour selects the background.
      const bool opaque = parts.Pixel(mask_x + dx, mask_y + dy) == kBlack;
      const auto want =
          opaque ? parts.Pixel(picture_x + dx, picture_y + dy) : background.Pixel(background_x + dx, background_y + dy);
      const auto got = screen.Pixel(x + dx, y + dy);
      if (want != got) {
        return ::testing::AssertionFailure() << "screen (" << x + dx << "," << y + dy << ") is " << Hex(got)
                                             << ", expected " << Hex(want) << (opaque ? " (picture)" : " (background)");
      }
    }
  }
  return ::testing::AssertionSuccess();
}

namespace {
::testing::AssertionResult ShowsDigits(const Surface& screen, const Surface& parts, int x, int y,
                                       const std::string& digits, int width, int height, int sheet_x, int picture_y,
                                       int mask_y) {
  // An empty string would run no cell check and so pass, for instance when the expected number was
  // never filled in.
  if (digits.empty()) return ::testing::AssertionFailure() << "no digits to look for";
  for (std::size_t i = 0; i < digits.size(); ++i) {
    const char c = digits[i];
    if (c < '0' || c > '9') return ::testing::AssertionFailure() << "'" << c << "' is not a digit";
    const int d = c - '0';
    const int cx = x + width * static_cast<int>(i);
    // The parts sheet is also the background, read at the screen's own coordinates. For big digits
    // "07" at x = 100, the second cell starts at 114 and its picture at 227 + 14 * 7 = 325.
    auto shown = ShowsMasked(screen, cx, y, parts, sheet_x + width * d, picture_y, sheet_x + width * d, mask_y, width,
                             height, parts, cx, y);
    // Adds the cell to the pixel message that ShowsMasked already wrote.
    if (!shown) return shown << " (cell " << i << " of \"" << digits << "\")";
  }
  return ::testing::AssertionSuccess();
}
}  // namespace

::testing::AssertionResult ShowsBigDigits(const Surface& screen, const Surface& parts, int x, int y,
                                          const std::string& digits) {
  // The mask row starts right below the 16-pixel picture row, 653 + 16 = 669.
  return ShowsDigits(screen, parts, x, y, digits, 14, 16, 227, 653, 669);
}

::testing::AssertionResult ShowsSmallDigits(const Surface& screen, const Surface& parts, int x, int y,
                                            const std::string& digits) {
  // The mask row is again 16 pixels lower, although these digits are only 12 high.
  return ShowsDigits(screen, parts, x, y, digits, 10, 12, 418, 654, 670);
}
