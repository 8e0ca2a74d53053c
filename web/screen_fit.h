// How the game screen fills a browser window: a pure rule the page asks for, kept apart from
// the page so it can be tested without a browser.
#pragma once

namespace screen_fit {

inline constexpr int kGameWidth = 544;
inline constexpr int kGameHeight = 450;

/// The smallest scale the rule gives, so a collapsed window does not divide by zero.
inline constexpr double kSmallest = 0.01;

/// How the game is drawn in a window.
struct Fit {
  /// Device pixels per game pixel: the largest that fits the window.
  double scale = 1;
  /// The picture's size on the screen, in whole device pixels.
  int width = kGameWidth;
  int height = kGameHeight;
  /// The whole multiple the game is first drawn at, nearest-neighbour (every game pixel an
  /// exact square of sharp x sharp): the scale itself where that fills the picture, else the
  /// next whole multiple above, smoothed down to the picture's size.
  int sharp = 1;
  /// True when the picture is the sharp drawing as it is, with no smoothing.
  bool Exact() const { return width == sharp * kGameWidth && height == sharp * kGameHeight; }
};

/// The fit of the game in a window of `width` x `height` device pixels: the largest scale that
/// fits. A whole scale whose picture is as large as the fraction's, to the device pixel, is
/// drawn as it is; any larger fraction is drawn at the next whole multiple and smoothed down,
/// so every game pixel is equally wide and an edge is soft by at most one device pixel.
Fit FitWindow(double width, double height);

}  // namespace screen_fit
