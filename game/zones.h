// Where the game screen answers a mouse release: the five button places, the help spot, and
// what lies inside them. The mouse and the keys that stand for buttons both read them here,
// so moving a button moves its key with it.
#pragma once

namespace zones {

/// A rectangle of game pixels, bounds inclusive.
struct Zone {
  int left, top, right, bottom;
  constexpr bool Contains(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
  /// A point well inside: where a key that stands for this button clicks.
  constexpr int CentreX() const { return (left + right) / 2; }
  constexpr int CentreY() const { return (top + bottom) / 2; }
};

/// The button places left to right; which command each runs depends on the phase.
inline constexpr Zone kZone1{376, 103, 401, 165};  // start (idle), next word (solved)
inline constexpr Zone kZone2{409, 103, 435, 165};  // settings (idle)
inline constexpr Zone kZone3{443, 103, 470, 165};  // contest entry (idle)
inline constexpr Zone kZone4{477, 103, 504, 165};  // home page (idle), settings (playing, solved)
inline constexpr Zone kZone5{510, 103, 538, 165};  // quit
/// The word HELP on the title line: the about dialog, in every phase.
inline constexpr Zone kHelpZone{511, 173, 539, 180};

}  // namespace zones
