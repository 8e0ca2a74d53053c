#include "platform/sheet_loader.h"

#include <QImage>
#include <QString>

#include <cstring>

Surface LoadSurface(const std::string& path) {
  QImage image(QString::fromStdString(path));
  if (image.isNull()) return {};
  image = image.convertToFormat(QImage::Format_RGB32);
  Surface surface(image.width(), image.height());
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) surface.SetPixel(x, y, row[x]);
  }
  return surface;
}

SpriteSheets LoadSpriteSheets() {
  // The sheets live in the executable's resources (see the top-level CMakeLists.txt).
  Q_INIT_RESOURCE(sheets);
  return {LoadSurface(":/assets/sheets/Image_Key.png"), LoadSurface(":/assets/sheets/Image_card.png"),
          LoadSurface(":/assets/sheets/Image_parts.png")};
}
