#include "web/screen_fit.h"

#include <algorithm>
#include <cmath>

namespace screen_fit {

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

}  // namespace screen_fit
