// platform/sheet_loader.h in a browser: the sheets packed at build time (tools/pack_sheets)
// lie in the module's file system, /data/sheets/, and are copied into surfaces once.
#include "platform/sheet_loader.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "platform/files.h"

namespace {

std::uint32_t LittleEndianWord(const unsigned char* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

}  // namespace

Surface LoadSurface(const std::string& path) {
  const auto bytes = ReadFileBytes(path, 8 + 4u * 4096 * 4096);
  if (!bytes || bytes->size() < 8) return {};
  const std::uint32_t width = LittleEndianWord(bytes->data());
  const std::uint32_t height = LittleEndianWord(bytes->data() + 4);
  if (width == 0 || height == 0 || width > 4096 || height > 4096 || bytes->size() != 8 + 4ull * width * height) {
    return {};
  }
  Surface surface(static_cast<int>(width), static_cast<int>(height));
  // The module's memory is little-endian, as the file: the pixels are copied whole.
  static_assert(std::endian::native == std::endian::little);
  std::memcpy(surface.Data(), bytes->data() + 8, 4ull * width * height);
  surface.TakeChanged();
  return surface;
}

// The card sheet comes after the first frame (web/main.cpp): until then it is empty here.
SpriteSheets LoadSpriteSheets() {
  const std::string folder = DataFolderFor(ExecutablePath()) + "sheets/";
  return {LoadSurface(folder + "Image_Key.px"), LoadSurface(folder + "Image_card.px"),
          LoadSurface(folder + "Image_parts.px")};
}
