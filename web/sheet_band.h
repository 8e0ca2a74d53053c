// The rows of the parts sheet that the title screen never draws from (the figure's poses, its
// fall and its win, the help panel, the game-over sign, the hint frames). The browser carries
// them after the first frame (in late.bin, with the card sheet): the sheet the module starts
// with has these rows zero, which costs next to nothing on the wire, and the band is copied into
// place before the game takes any input. tests/unit/sheet_band_test.cpp holds every start's first
// frame to it.
#pragma once

namespace sheet_band {

inline constexpr int kPartsLateTop = 290;
inline constexpr int kPartsLateBottom = 585;

}  // namespace sheet_band
