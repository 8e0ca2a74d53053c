// Checks of what the screen shows, pixel by pixel, against the sheets it is cut from.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/surface.h"

/// The screen rectangle at (x, y) equals the sheet's rectangle `from`, as far as the screen's
/// right and bottom edges let it show. Fails when (x, y) is off the screen or `from` is empty
/// or not on the sheet, so it never passes on an empty picture.
::testing::AssertionResult ShowsPlain(const Surface& screen, int x, int y, const Surface& sheet, const Rect& from);

/// The screen rectangle at (x, y) shows a masked picture over `background` (a surface whose
/// same rectangle at (x, y) was there before): picture where the mask is black, background
/// where it is white.
::testing::AssertionResult ShowsMasked(const Surface& screen, int x, int y, const Surface& parts, int picture_x,
                                       int picture_y, int mask_x, int mask_y, int width, int height,
                                       const Surface& background, int background_x, int background_y);

/// The digits of `digits` in the big (14 x 16) or small (10 x 12) number cells from (x, y),
/// each masked over the board picture of the parts sheet, as the score panels show them.
/// Only the cells of `digits` are checked; every character must be a digit.
::testing::AssertionResult ShowsBigDigits(const Surface& screen, const Surface& parts, int x, int y,
                                          const std::string& digits);
::testing::AssertionResult ShowsSmallDigits(const Surface& screen, const Surface& parts, int x, int y,
                                            const std::string& digits);
