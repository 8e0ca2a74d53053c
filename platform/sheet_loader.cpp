/*
 * Turns image files and packed pixel resources into surfaces, and gathers the three sheets into
 * one set. A packed resource has its header checked against its length first, then is either
 * borrowed in place or copied word by word. Failure comes back as an empty surface, so callers
 * test for emptiness.
 */
#include "platform/sheet_loader.h"

#include <QByteArray>
#include <QImage>
#include <QResource>
#include <QString>

#include <bit>
#include <cstdint>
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

namespace {

// Built from single bytes, so it works at odd addresses and on either byte order: 20 02 00 00
// (hex) gives 0x220, which is 544.
std::uint32_t LittleEndianWord(const unsigned char* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

}  // namespace

Surface LoadPackedPixels(const std::string& resource_path) {
  const QResource resource(QString::fromStdString(resource_path));
  if (!resource.isValid()) return {};
  const bool in_place = resource.compressionAlgorithm() == QResource::NoCompression;
  // fromRawData copies nothing, so the pixels stay in the resource itself. The uncompressed buffer
  // dies with this function and must never be borrowed.
  const QByteArray bytes = in_place ? QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()),
                                                              static_cast<qsizetype>(resource.size()))
                                    : resource.uncompressedData();
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
  if (bytes.size() < 8) return {};
  const std::uint32_t width = LittleEndianWord(data);
  const std::uint32_t height = LittleEndianWord(data + 4);
  // The side limits keep the size sum small, and the length must match exactly: 2 x 3 pixels need
  // 8 + 24 = 32 bytes.
  if (width == 0 || height == 0 || width > 4096 || height > 4096 ||
      static_cast<qsizetype>(8 + 4ull * width * height) != bytes.size()) {
    return {};
  }
  const unsigned char* pixels = data + 8;
  const int w = static_cast<int>(width);
  const int h = static_cast<int>(height);
  // Reading the bytes directly as words needs matching byte order and alignment.
  if (in_place && std::endian::native == std::endian::little &&
      reinterpret_cast<std::uintptr_t>(pixels) % alignof(std::uint32_t) == 0) {
    return Surface::Borrow(reinterpret_cast<const std::uint32_t*>(pixels), w, h);
  }
  Surface surface(w, h);
  std::uint32_t* out = surface.Data();
  for (std::size_t i = 0; i < static_cast<std::size_t>(w) * static_cast<std::size_t>(h); ++i) {
    out[i] = LittleEndianWord(pixels + 4 * i);
  }
  surface.TakeChanged();
  return surface;
}

SpriteSheets LoadSpriteSheets() {
  // The sheets live in the executable's resources (see the top-level CMakeLists.txt).
  Q_INIT_RESOURCE(sheets);
  return {LoadPackedPixels(":/sheets/Image_Key.px"), LoadPackedPixels(":/sheets/Image_card.px"),
          LoadPackedPixels(":/sheets/Image_parts.px")};
}
