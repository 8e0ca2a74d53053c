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
  // A contest server as a club would set one, and no configuration of this machine's.
  ::setenv("VOLKARIN_CONTEST_SERVER_BASE", "http://contest.example.invalid", 1);
  ::setenv("XDG_CONFIG_HOME", "/dev/null/no-config-home", 1);
  ::setenv("XDG_CONFIG_DIRS", "/dev/null/no-config-dirs", 1);
  return true;
}();
}  // namespace
