// How the game screen fills a browser window: a pure rule the page asks for, kept apart from
// the page so it can be tested without a browser.
#pragma once

namespace screen_fit {

inline constexpr int kGameWidth = 544;
inline constexpr int kGameHeight = 450;

/// How much of the window a whole-number scale must fill to be taken over a larger fraction.
inline constexpr double kWholeEnough = 0.8;

/// Device pixels per game pixel for a window of `width` x `height` device pixels: the largest
/// whole number that fits (each game pixel an exact square) where it fills at least
/// kWholeEnough of the largest scale that fits, or where that largest scale is below 2; else
/// (a window smaller than the game, a tablet held upright) the largest scale that fits. Never
/// below a tiny positive value, so a collapsed window does not divide by zero.
double Scale(double width, double height);

}  // namespace screen_fit
