// The window's own settings, kept in a small text file of their own in the folder the game
// writes to (never in the records or the kept game): for now only the zoom.
#pragma once

#include <string>
#include <string_view>

namespace window_settings {

inline constexpr const char* kFileName = "volkarin_window.txt";
inline constexpr int kMaxZoom = 8;

/// The zoom a settings text asks for: a line "zoom=N", 1 <= N <= kMaxZoom. Anything else
/// (no such line, a damaged value) is 1.
int ParseZoom(std::string_view text);
/// The settings text for a zoom.
std::string ZoomText(int zoom);

/// The zoom kept in `folder` (with its trailing separator); 1 when there is none or it is damaged.
int ReadZoom(const std::string& folder);
/// Keeps the zoom in `folder`; a write that fails is skipped.
void WriteZoom(const std::string& folder, int zoom);

/// The largest zoom up to `wanted` whose window (client `width` x `height` game pixels, each
/// drawn as `zoom * max(1, floor(dpr))` device pixels, plus the window frame) fits the
/// screen's free area; never below 1.
int FittingZoom(int wanted, int width, int height, int frame_width, int frame_height, int area_width, int area_height,
                double dpr);
/// Device pixels per game pixel at a zoom: zoom * max(1, floor(dpr)).
int DevicePixelsPerGamePixel(int zoom, double dpr);
/// The window's client size in logical pixels for `game_pixels` at a zoom.
int LogicalSize(int game_pixels, int zoom, double dpr);

}  // namespace window_settings
