// Turns a sprite sheet PNG into the form the game carries in its executable: a header of two
// little-endian 32-bit words (width, height), then every pixel as a little-endian 0xFFRRGGBB
// word, row by row. The game then draws straight from those bytes, with nothing to decode.
//
//   pack_sheets <input.png> <output>
#include <QFile>
#include <QImage>

#include <cstdio>

namespace {

void PutWord(QByteArray& out, quint32 word) {
  for (int shift = 0; shift < 32; shift += 8) out.append(static_cast<char>((word >> shift) & 0xFF));
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: pack_sheets <input.png> <output>\n");
    return 2;
  }
  QImage image(QString::fromLocal8Bit(argv[1]));
  if (image.isNull()) {
    std::fprintf(stderr, "pack_sheets: cannot read %s\n", argv[1]);
    return 1;
  }
  image = image.convertToFormat(QImage::Format_RGB32);
  QByteArray out;
  out.reserve(8 + image.width() * image.height() * 4);
  PutWord(out, static_cast<quint32>(image.width()));
  PutWord(out, static_cast<quint32>(image.height()));
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) PutWord(out, row[x] | 0xFF000000u);
  }
  QFile file(QString::fromLocal8Bit(argv[2]));
  if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size()) {
    std::fprintf(stderr, "pack_sheets: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
