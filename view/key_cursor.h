// The key cursor both windows draw over the keyboard (the desktop's and the browser's): a ring
// just inside the key's edge, each pixel dark blue or white, whichever stands out more from the
// game pixel it covers. Every pixel the cursor changes then differs from what was there by a
// contrast of at least 3.4 : 1 (dark blue's luminance is low enough that one of the two always
// does), so it is seen on a bright key, a used dark one, a hinted column and the board alike.
#pragma once

#include <array>
#include <cstdint>

#include "platform/surface.h"

namespace key_cursor {

/// The cursor covers a key's 32 x 32 game pixels.
inline constexpr int kSize = 32;
/// How many pixels wide the ring is.
inline constexpr int kRing = 3;
inline constexpr std::uint32_t kDark = 0xFF0028A0u;   // rgb(0, 40, 160)
inline constexpr std::uint32_t kLight = 0xFFFFFFFFu;  // white

/// WCAG contrast ratio of two opaque 0xAARRGGBB colours (1 to 21).
double Contrast(std::uint32_t a, std::uint32_t b);

/// The cursor over the key whose top left game pixel is (left, top), row by row, 0xAARRGGBB:
/// transparent inside the ring and wherever the ring runs off the screen.
std::array<std::uint32_t, kSize * kSize> Ring(const Surface& screen, int left, int top);

}  // namespace key_cursor
