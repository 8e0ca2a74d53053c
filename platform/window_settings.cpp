/*
 * Keeps the zoom as one line of text and works out window sizes from it. Absent or damaged text
 * means zoom 1, and written values are clamped. Fitting relies on the logical size, which in turn
 * relies on device pixels per game pixel.
 */
#include "platform/window_settings.h"

#include <algorithm>
#include <cmath>

#include "platform/files.h"

namespace window_settings {

int ParseZoom(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    constexpr std::string_view kKey = "zoom=";
    if (line.substr(0, kKey.size()) == kKey) {
      const std::string_view value = line.substr(kKey.size());
      // Just one digit is accepted, so "zoom=12" gives 1. The first zoom line decides, even when
      // damaged.
      if (value.size() == 1 && value[0] >= '1' && value[0] <= '0' + kMaxZoom) return value[0] - '0';
      return 1;
    }
    start = end + 1;
  }
  return 1;
}

std::string ZoomText(int zoom) { return "zoom=" + std::to_string(std::clamp(zoom, 1, kMaxZoom)) + "\n"; }

int ReadZoom(const std::string& folder) {
  const auto text = ReadFileBytes(folder + kFileName, 256);
  if (!text) return 1;
  return ParseZoom(std::string_view(reinterpret_cast<const char*>(text->data()), text->size()));
}

void WriteZoom(const std::string& folder, int zoom) {
  const std::string text = ZoomText(zoom);
  WriteFileAtomically(folder + kFileName, text.data(), text.size());
}

int DevicePixelsPerGamePixel(int zoom, double dpr) { return zoom * std::max(1, static_cast<int>(std::floor(dpr))); }

int LogicalSize(int game_pixels, int zoom, double dpr) {
  // Written this way round so that NaN is caught too.
  if (!(dpr > 0)) dpr = 1;
  // Rounds up so no pixel is cut off: 202 / 1.5 gives 135. The tiny subtraction stops rounding
  // noise above a whole number from adding a pixel.
  return static_cast<int>(std::ceil(game_pixels * DevicePixelsPerGamePixel(zoom, dpr) / dpr - 1e-9));
}

int FittingZoom(int wanted, int width, int height, int frame_width, int frame_height, int area_width, int area_height,
                double dpr) {
  int zoom = std::clamp(wanted, 1, kMaxZoom);
  while (zoom > 1 && (LogicalSize(width, zoom, dpr) + frame_width > area_width ||
                      LogicalSize(height, zoom, dpr) + frame_height > area_height)) {
    --zoom;
  }
  return zoom;
}

}  // namespace window_settings
