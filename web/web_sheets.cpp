// platform/sheet_loader.h in a browser: the sheets packed at build time (tools/pack_sheets)
// lie in the module's file system, /data/sheets/, and are copied into surfaces once.
#include "platform/sheet_loader.h"

#include <bit>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/files.h"
#include "web/sheet_band.h"
#include "web/web_host.h"

namespace {

std::uint32_t LittleEndianWord(const unsigned char* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

}  // namespace

Surface LoadSurface(const std::string& path) {
  // Read once, straight into pixels the run keeps, which the surfaces borrow as the desktop's
  // borrow the sheets compiled into its executable: the sheets are megabytes, and every copy of
  // them on the way (a surface filled first, the form's copies of the sheets) is time before the
  // first picture. A surface copies them only if something draws on it.
  static std::vector<std::unique_ptr<std::uint32_t[]>> kept;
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
  // The module's memory is little-endian, as the file: the pixels are read whole.
  static_assert(std::endian::native == std::endian::little);
  const std::size_t count = static_cast<std::size_t>(width) * height;
  std::unique_ptr<std::uint32_t[]> pixels(new std::uint32_t[count]);
  const bool whole = std::fread(pixels.get(), 4, count, file) == count;
  std::fclose(file);
  if (!whole) return {};
  kept.push_back(std::move(pixels));
  return Surface::Borrow(kept.back().get(), static_cast<int>(width), static_cast<int>(height));
}

namespace {

// A sheet's late rows, top to bottom, once their file is in /data/: copied into `sheet`; false
// while the file is not there.
bool FillBand(Surface& sheet, const char* file, int top, int bottom) {
  const Surface band = LoadSurface(DataFolderFor(ExecutablePath()) + "sheets/" + file);
  const int rows = bottom - top;
  if (band.Empty() || band.Width() != sheet.Width() || band.Height() != rows || sheet.Height() < bottom) {
    return false;
  }
  sheet.copy_mode = CopyMode::kSrcCopy;
  sheet.CopyRect({0, top, sheet.Width(), bottom}, band, {0, 0, band.Width(), rows});
  sheet.TakeChanged();
  return true;
}

}  // namespace

namespace web {

bool FillLateBands(Surface& key, Surface& parts) {
  const bool key_filled =
      FillBand(key, "Image_Key_band.px", sheet_band::kKeyLateTop, sheet_band::kKeyLateBottom);
  const bool parts_filled =
      FillBand(parts, "Image_parts_band.px", sheet_band::kPartsLateTop, sheet_band::kPartsLateBottom);
  return key_filled && parts_filled;
}

}  // namespace web

// The card sheet and the sheets' late rows come after the first frame (web/main.cpp): until then
// the card sheet is empty here, and those rows are zero.
SpriteSheets LoadSpriteSheets() {
  const std::string folder = DataFolderFor(ExecutablePath()) + "sheets/";
  SpriteSheets sheets{LoadSurface(folder + "Image_Key.px"), LoadSurface(folder + "Image_card.px"),
                      LoadSurface(folder + "Image_parts.px")};
  web::FillLateBands(sheets.key, sheets.parts);
  return sheets;
}
