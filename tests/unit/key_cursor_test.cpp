// The key cursor both windows draw: each ring pixel the colour that stands out more from what
// it covers, the key itself left visible inside.
#include <gtest/gtest.h>

#include <algorithm>

#include "view/key_cursor.h"

namespace {

using key_cursor::kRing;
using key_cursor::kSize;

TEST(KeyCursor, RingStandsOutFromWhatItCoversAndLeavesTheKeyVisible) {
  Surface screen(544, 450, kWhite);
  screen.FillRect({100, 0, 544, 450}, kBlack);
  // Over white: dark blue. Over black: white. Across the edge: each pixel for what it covers.
  const auto on_white = key_cursor::Ring(screen, 10, 10);
  const auto on_black = key_cursor::Ring(screen, 200, 10);
  const auto across = key_cursor::Ring(screen, 84, 10);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const bool ring = x < kRing || x >= kSize - kRing || y < kRing || y >= kSize - kRing;
      const std::size_t i = static_cast<std::size_t>(y * kSize + x);
      if (!ring) {
        EXPECT_EQ(on_white[i] >> 24, 0u) << x << "," << y;  // the key shows through
        continue;
      }
      EXPECT_EQ(on_white[i], key_cursor::kDark);
      EXPECT_EQ(on_black[i], kWhite);
      EXPECT_EQ(across[i], 84 + x < 100 ? key_cursor::kDark : kWhite) << x << "," << y;
    }
  }
  // Off the screen's edge nothing is drawn.
  const auto corner = key_cursor::Ring(screen, -16, -16);
  EXPECT_EQ(corner[0] >> 24, 0u);
  EXPECT_EQ(corner[(kSize - 1) * kSize + kSize - 1], key_cursor::kDark);
}

TEST(KeyCursor, OneOfItsTwoColoursStandsOutFromAnyColourAtLeastThreeToOne) {
  // The pair is chosen so that no key, board or hint colour can hide the ring.
  double worst = 21;
  for (int r = 0; r < 256; r += 5) {
    for (int g = 0; g < 256; g += 5) {
      for (int b = 0; b < 256; b += 5) {
        const Surface screen(1, 1, Rgb(r, g, b));  // the ring's corner covers its one pixel
        const std::uint32_t chosen = key_cursor::Ring(screen, 0, 0)[0];
        worst = std::min(worst, key_cursor::Contrast(chosen, Rgb(r, g, b)));
      }
    }
  }
  EXPECT_GE(worst, 3.4);
}

}  // namespace
