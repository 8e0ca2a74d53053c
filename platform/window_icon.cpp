#include "platform/window_icon.h"

#include <QImage>
#include <QPixmap>

#include <string>

#include "platform/sheet_loader.h"

QIcon GameIcon() {
  // The icons live in the executable's resources (see the top-level CMakeLists.txt).
  Q_INIT_RESOURCE(icons);
  QIcon icon;
  for (const int size : {16, 24, 32, 48, 64}) {
    const Surface pixels = LoadPackedPixels(":/icons/volkarin-" + std::to_string(size) + ".px");
    if (pixels.Empty()) continue;
    // 0xAARRGGBB words are what an ARGB32 image holds; the pixmap takes its own copy.
    const QImage image(reinterpret_cast<const uchar*>(pixels.Data()), pixels.Width(), pixels.Height(),
                       pixels.Width() * 4, QImage::Format_ARGB32);
    icon.addPixmap(QPixmap::fromImage(image));
  }
  return icon;
}
