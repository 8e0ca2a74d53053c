// platform/sheet_loader.h in a browser: the sheets packed at build time (tools/pack_sheets)
// lie in the module's file system, /data/sheets/, and are read once into pixels the surfaces
// borrow; the rows the title screen never draws come after the first frame (web/sheet_band.h).
#include "platform/sheet_loader.h"

#include <algorithm>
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

// A sheet packed for the module (tools/pack_sheets): its width and height, then its pixels row
// by row, but for the rows `band_top` to `band_bottom`, which the file leaves out and which are
// zero here (none left out when the two are equal). No pixels where the file is not such a sheet.
struct Pixels {
  std::unique_ptr<std::uint32_t[]> data;
  int width = 0;
  int height = 0;
};
Pixels ReadSheet(const std::string& path, int band_top = 0, int band_bottom = 0) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return {};
  unsigned char header[8] = {};
  long size = -1;
  if (std::fread(header, 1, sizeof header, file) == sizeof header && std::fseek(file, 0, SEEK_END) == 0) {
    size = std::ftell(file);
  }
  const std::uint32_t width = LittleEndianWord(header);
  const std::uint32_t height = LittleEndianWord(header + 4);
  const std::size_t left_out = static_cast<std::size_t>(band_bottom - band_top);
  if (size < 8 || width == 0 || height == 0 || width > 4096 || height > 4096 ||
      static_cast<std::uint32_t>(band_bottom) > height ||
      static_cast<unsigned long long>(size) != 8 + 4ull * width * (height - left_out) ||
      std::fseek(file, 8, SEEK_SET) != 0) {
    std::fclose(file);
    return {};
  }
  // The module's memory is little-endian, as the file: the pixels are read whole.
  static_assert(std::endian::native == std::endian::little);
  const std::size_t above = static_cast<std::size_t>(width) * static_cast<std::size_t>(band_top);
  const std::size_t band = static_cast<std::size_t>(width) * left_out;
  const std::size_t below = static_cast<std::size_t>(width) * height - above - band;
  std::unique_ptr<std::uint32_t[]> pixels(new std::uint32_t[above + band + below]);
  std::fill(pixels.get() + above, pixels.get() + above + band, 0u);
  const bool whole = std::fread(pixels.get(), 4, above, file) == above &&
                     std::fread(pixels.get() + above + band, 4, below, file) == below;
  std::fclose(file);
  if (!whole) return {};
  return {std::move(pixels), static_cast<int>(width), static_cast<int>(height)};
}

// A sheet read once, straight into pixels the run keeps, which the surface borrows as the
// desktop's borrow the sheets compiled into its executable: the sheets are megabytes, and every
// copy of them on the way (a surface filled first, the form's copies of the sheets) is time before
// the first picture. A surface copies them only if something draws on it.
Surface LoadSheet(const std::string& path, int band_top = 0, int band_bottom = 0) {
  static std::vector<std::unique_ptr<std::uint32_t[]>> kept;
  Pixels sheet = ReadSheet(path, band_top, band_bottom);
  if (!sheet.data) return {};
  kept.push_back(std::move(sheet.data));
  return Surface::Borrow(kept.back().get(), sheet.width, sheet.height);
}

// A sheet's late rows, top to bottom, once their file is in /data/: copied into `sheet`; false
// while the file is not there. The band's own pixels go once copied.
bool FillBand(Surface& sheet, const char* file, int top, int bottom) {
  const Pixels band = ReadSheet(DataFolderFor(ExecutablePath()) + "sheets/" + file);
  const int rows = bottom - top;
  if (!band.data || band.width != sheet.Width() || band.height != rows || sheet.Height() < bottom) return false;
  sheet.copy_mode = CopyMode::kSrcCopy;
  sheet.CopyRect({0, top, sheet.Width(), bottom}, Surface::Borrow(band.data.get(), band.width, rows),
                 {0, 0, band.width, rows});
  sheet.TakeChanged();
  return true;
}

}  // namespace

Surface LoadSurface(const std::string& path) { return LoadSheet(path); }

namespace web {

bool FillLateBands(Surface& key, Surface& parts) {
  const bool key_filled = FillBand(key, "Image_Key_band.px", sheet_band::kKeyLateTop, sheet_band::kKeyLateBottom);
  const bool parts_filled =
      FillBand(parts, "Image_parts_band.px", sheet_band::kPartsLateTop, sheet_band::kPartsLateBottom);
  return key_filled && parts_filled;
}

}  // namespace web

// The card sheet and the sheets' late rows come after the first frame (web/main.cpp): until then
// the card sheet is empty here, and those rows are zero.
SpriteSheets LoadSpriteSheets() {
  const std::string folder = DataFolderFor(ExecutablePath()) + "sheets/";
  SpriteSheets sheets{LoadSheet(folder + "Image_Key.px", sheet_band::kKeyLateTop, sheet_band::kKeyLateBottom),
                      LoadSurface(folder + "Image_card.px"),
                      LoadSheet(folder + "Image_parts.px", sheet_band::kPartsLateTop, sheet_band::kPartsLateBottom)};
  web::FillLateBands(sheets.key, sheets.parts);
  return sheets;
}
