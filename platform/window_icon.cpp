#include "platform/window_icon.h"

#include <QImage>
#include <QPixmap>
#include <QResource>
#include <QString>

#include <cstdint>

namespace {

std::uint32_t LittleEndianWord(const unsigned char* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// One size of the icon as the packer wrote it: width and height, then 0xAARRGGBB words, all
// little-endian. A null image when the resource is missing or not of that form.
QImage PackedIcon(const QString& path) {
  const QResource resource(path);
  if (!resource.isValid()) return {};
  const QByteArray bytes = resource.compressionAlgorithm() == QResource::NoCompression
                               ? QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()),
                                                         static_cast<qsizetype>(resource.size()))
                               : resource.uncompressedData();
  if (bytes.size() < 8) return {};
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
  const std::uint32_t width = LittleEndianWord(data);
  const std::uint32_t height = LittleEndianWord(data + 4);
  if (width == 0 || height == 0 || width > 1024 || height > 1024 ||
      static_cast<qsizetype>(8 + 4ull * width * height) != bytes.size()) {
    return {};
  }
  // Copied into an image of its own (a few kilobytes): the pixmap made from it outlives nothing
  // it points into, whatever the byte order or alignment of the resource.
  QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_ARGB32);
  const unsigned char* pixels = data + 8;
  for (int y = 0; y < image.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x, pixels += 4) row[x] = LittleEndianWord(pixels);
  }
  return image;
}

}  // namespace

QIcon GameIcon() {
  // The icons live in the executable's resources (see the top-level CMakeLists.txt).
  Q_INIT_RESOURCE(icons);
  QIcon icon;
  for (const int size : {16, 24, 32, 48, 64}) {
    const QImage image = PackedIcon(QStringLiteral(":/icons/volkarin-%1.px").arg(size));
    if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
  }
  return icon;
}
