// The world the unit tests run in, set before anything starts: no display, the dummy sound
// driver, and a data home no one can create, so that a game started without its portable
// marker cannot write into the real home of the machine (the test that forgot the marker sees
// the warning box instead).
#include <cstdlib>

namespace {
const bool kEnvironmentSet = [] {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::setenv("SDL_AUDIODRIVER", "dummy", 0);
  ::setenv("XDG_DATA_HOME", "/dev/null/no-data-home", 1);
  return true;
}();
}  // namespace
