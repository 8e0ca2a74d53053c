// Turns a sprite sheet PNG into the form the game carries in its executable: a header of two
// little-endian 32-bit words (width, height), then every pixel as a little-endian 0xFFRRGGBB
// word, row by row. The game then draws straight from those bytes, with nothing to decode.
// With --alpha the picture keeps its transparency: each pixel is a 0xAARRGGBB word, alpha not
// premultiplied (the window icon, which Qt takes as it lies).
// With --band TOP BOTTOM BAND the rows TOP to BOTTOM (not included) go to a sheet of their own,
// BAND, and <output> leaves them out: its header still gives the whole sheet's height, and its
// rows are those above the band, then those below it (the browser's first frame needs the sheet
// without them; web/web_sheets.cpp reads such a sheet with the band zero).
//
//   pack_sheets [--alpha] [--band TOP BOTTOM BAND] <input.png> <output>
#include <QFile>
#include <QImage>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void PutWord(QByteArray& out, quint32 word) {
  for (int shift = 0; shift < 32; shift += 8) out.append(static_cast<char>((word >> shift) & 0xFF));
}

bool Write(const char* path, const QByteArray& bytes) {
  QFile file(QString::fromLocal8Bit(path));
  if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size()) return true;
  std::fprintf(stderr, "pack_sheets: cannot write %s\n", path);
  return false;
}

}  // namespace

int main(int argc, char* argv[]) {
  bool alpha = false;
  int band_top = -1, band_bottom = -1;
  const char* band = nullptr;
  int at = 1;
  for (; at < argc - 2; ++at) {
    if (std::strcmp(argv[at], "--alpha") == 0) {
      alpha = true;
    } else if (std::strcmp(argv[at], "--band") == 0 && at + 3 < argc - 2) {
      band_top = std::atoi(argv[at + 1]);
      band_bottom = std::atoi(argv[at + 2]);
      band = argv[at + 3];
      at += 3;
    } else {
      break;
    }
  }
  if (at != argc - 2) {
    std::fprintf(stderr, "usage: pack_sheets [--alpha] [--band TOP BOTTOM BAND] <input.png> <output>\n");
    return 2;
  }
  const char* input = argv[argc - 2];
  const char* output = argv[argc - 1];
  QImage image(QString::fromLocal8Bit(input));
  if (image.isNull()) {
    std::fprintf(stderr, "pack_sheets: cannot read %s\n", input);
    return 1;
  }
  if (band != nullptr && (band_top < 0 || band_bottom <= band_top || band_bottom > image.height())) {
    std::fprintf(stderr, "pack_sheets: the band %d-%d is not inside the %d rows of %s\n", band_top, band_bottom,
                 image.height(), input);
    return 1;
  }
  image = image.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  const quint32 opaque = alpha ? 0u : 0xFF000000u;
  QByteArray out, rows;
  out.reserve(8 + image.width() * image.height() * 4);
  PutWord(out, static_cast<quint32>(image.width()));
  PutWord(out, static_cast<quint32>(image.height()));
  if (band != nullptr) {
    PutWord(rows, static_cast<quint32>(image.width()));
    PutWord(rows, static_cast<quint32>(band_bottom - band_top));
  }
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    const bool in_band = band != nullptr && y >= band_top && y < band_bottom;
    for (int x = 0; x < image.width(); ++x) PutWord(in_band ? rows : out, row[x] | opaque);
  }
  if (!Write(output, out)) return 1;
  if (band != nullptr && !Write(band, rows)) return 1;
  return 0;
}
