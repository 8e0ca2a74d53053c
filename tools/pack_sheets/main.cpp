// Turns a sprite sheet PNG into the form the game carries in its executable: a header of two
// little-endian 32-bit words (width, height), then every pixel as a little-endian 0xFFRRGGBB
// word, row by row. The game then draws straight from those bytes, with nothing to decode.
// With --alpha the picture keeps its transparency: each pixel is a 0xAARRGGBB word, alpha not
// premultiplied (the window icon, which Qt takes as it lies).
//
//   pack_sheets [--alpha] <input.png> <output>
#include <QFile>
#include <QImage>

#include <cstdio>
#include <cstring>

namespace {

void PutWord(QByteArray& out, quint32 word) {
  for (int shift = 0; shift < 32; shift += 8) out.append(static_cast<char>((word >> shift) & 0xFF));
}

}  // namespace

int main(int argc, char* argv[]) {
  const bool alpha = argc == 4 && std::strcmp(argv[1], "--alpha") == 0;
  if (argc != 3 && !alpha) {
    std::fprintf(stderr, "usage: pack_sheets [--alpha] <input.png> <output>\n");
    return 2;
  }
  const char* input = argv[argc - 2];
  const char* output = argv[argc - 1];
  QImage image(QString::fromLocal8Bit(input));
  if (image.isNull()) {
    std::fprintf(stderr, "pack_sheets: cannot read %s\n", input);
    return 1;
  }
  image = image.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  const quint32 opaque = alpha ? 0u : 0xFF000000u;
  QByteArray out;
  out.reserve(8 + image.width() * image.height() * 4);
  PutWord(out, static_cast<quint32>(image.width()));
  PutWord(out, static_cast<quint32>(image.height()));
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) PutWord(out, row[x] | opaque);
  }
  QFile file(QString::fromLocal8Bit(output));
  if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size()) {
    std::fprintf(stderr, "pack_sheets: cannot write %s\n", output);
    return 1;
  }
  return 0;
}
