// Checks of what the screen shows, pixel by pixel, against the sheets it is cut from.
#pragma once

#include <gtest/gtest.h>

#include "platform/surface.h"

/// The screen rectangle at (x, y) equals the sheet's rectangle `from`.
::testing::AssertionResult ShowsPlain(const Surface& screen, int x, int y, const Surface& sheet, const Rect& from);

/// The screen rectangle at (x, y) shows a masked picture over `background` (a surface whose
/// same rectangle at (x, y) was there before): picture where the mask is black, background
/// where it is white.
::testing::AssertionResult ShowsMasked(const Surface& screen, int x, int y, const Surface& parts, int picture_x,
                                       int picture_y, int mask_x, int mask_y, int width, int height,
                                       const Surface& background, int background_x, int background_y);
