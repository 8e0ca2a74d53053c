// platform/sheet_loader.h in a browser: the sheets packed at build time (tools/pack_sheets)
// lie in the module's file system, /data/sheets/, and are copied into surfaces once.
#include "platform/sheet_loader.h"

#include <bit>
#include <cstdint>
#include <cstdio>

#include "platform/files.h"

namespace {

std::uint32_t LittleEndianWord(const unsigned char* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

}  // namespace

Surface LoadSurface(const std::string& path) {
  // Read straight into the surface: the sheets are megabytes, and every copy of them on the way
  // is time before the first picture.
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return {};
  unsigned char header[8] = {};
  long size = -1;
  if (std::fread(header, 1, sizeof header, file) == sizeof header && std::fseek(file, 0, SEEK_END) == 0) {
    size = std::ftell(file);
  }
  const std::uint32_t width = LittleEndianWord(header);
  const std::uint32_t height = LittleEndianWord(header + 4);
  if (size < 8 || width == 0 || height == 0 || width > 4096 || height > 4096 ||
      static_cast<unsigned long long>(size) != 8 + 4ull * width * height || std::fseek(file, 8, SEEK_SET) != 0) {
    std::fclose(file);
    return {};
  }
  Surface surface(static_cast<int>(width), static_cast<int>(height));
  // The module's memory is little-endian, as the file: the pixels are read whole.
  static_assert(std::endian::native == std::endian::little);
  const std::size_t count = static_cast<std::size_t>(width) * height;
  const bool whole = std::fread(surface.Data(), 4, count, file) == count;
  std::fclose(file);
  if (!whole) return {};
  surface.TakeChanged();
  return surface;
}

// The card sheet comes after the first frame (web/main.cpp): until then it is empty here.
SpriteSheets LoadSpriteSheets() {
  const std::string folder = DataFolderFor(ExecutablePath()) + "sheets/";
  return {LoadSurface(folder + "Image_Key.px"), LoadSurface(folder + "Image_card.px"),
          LoadSurface(folder + "Image_parts.px")};
}
