#include "platform/sheet_loader.h"

#include <QImage>
#include <QString>

#include <cstring>

Surface LoadSurface(const std::string& path) {
  QImage image(QString::fromStdString(path));
  if (image.isNull()) return {};
  image = image.convertToFormat(QImage::Format_RGB32);
  Surface surface(image.width(), image.height());
  // Format_RGB32 rows are 0xFFRRGGBB words, exactly the surface's pixels.
  for (int y = 0; y < image.height(); ++y) {
    std::memcpy(surface.Data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width()),
                image.constScanLine(y), static_cast<std::size_t>(image.width()) * 4);
  }
  surface.TakeChanged();
  return surface;
}

SpriteSheets LoadSpriteSheets() {
  // The sheets live in the executable's resources (see the top-level CMakeLists.txt).
  Q_INIT_RESOURCE(sheets);
  return {LoadSurface(":/assets/sheets/Image_Key.png"), LoadSurface(":/assets/sheets/Image_card.png"),
          LoadSurface(":/assets/sheets/Image_parts.png")};
}
