// The rows of the sheets that the title screen never draws from: of the parts sheet, the
// figure's poses, its fall and its win, the help panel, the game-over sign and the hint frames;
// of the key sheet, the keys already tried. The browser carries them after the first frame (in
// late.bin, with the card sheet): the sheets the module starts with have these rows zero, which
// costs next to nothing on the wire, and each band is copied into place before the game takes any
// input. tests/unit/sheet_band_test.cpp holds every start's first frame to them.
#pragma once

namespace sheet_band {

inline constexpr int kPartsLateTop = 290;
inline constexpr int kPartsLateBottom = 585;
inline constexpr int kKeyLateTop = 160;
inline constexpr int kKeyLateBottom = 320;

}  // namespace sheet_band
