#include "server/qr_svg.h"

#include <qrencode.h>

#include <memory>

namespace vkc {

std::optional<std::string> QrSvg(const std::string& text) {
  if (text.find('\0') != std::string::npos) return std::nullopt;
  // Level M: a camera across a classroom still reads it with a few modules lost to glare.
  std::unique_ptr<QRcode, decltype(&QRcode_free)> code(QRcode_encodeString8bit(text.c_str(), 0, QR_ECLEVEL_M),
                                                       QRcode_free);
  if (!code) return std::nullopt;
  constexpr int kQuiet = 4;
  const int width = code->width;
  const int whole = width + 2 * kQuiet;
  const std::string size = std::to_string(whole);
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + size + " " + size +
                    "\" shape-rendering=\"crispEdges\" role=\"img\" aria-label=\"QR\"><rect width=\"" + size +
                    "\" height=\"" + size + "\" fill=\"#fff\"/><path fill=\"#000\" d=\"";
  // One path: each run of dark modules in a row is one rectangle.
  for (int y = 0; y < width; ++y) {
    for (int x = 0; x < width;) {
      if ((code->data[y * width + x] & 1) == 0) {
        ++x;
        continue;
      }
      int run = 1;
      while (x + run < width && (code->data[y * width + x + run] & 1) != 0) ++run;
      for (const std::string& piece : {std::string("M"), std::to_string(x + kQuiet), std::string(" "),
                                       std::to_string(y + kQuiet), std::string("h"), std::to_string(run),
                                       std::string("v1h-"), std::to_string(run), std::string("z")}) {
        svg += piece;
      }
      x += run;
    }
  }
  svg += "\"/></svg>";
  return svg;
}

}  // namespace vkc
