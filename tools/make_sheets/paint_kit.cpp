/*
 * Turns font files and text into vector paths, and paths or layers into pictures with masks.
 * LoadFonts has to run first, since Font takes its data from the table it fills. Text then passes
 * through Glyphs, which notes unsupported characters in a shared list, so MissingGlyphs is
 * complete only once the drawing is done. For outlined pieces, a coverage image goes into
 * OutlinedPiece, which returns a picture and a mask of the same size.
 */
#include "tools/make_sheets/paint_kit.h"

#include "tools/make_sheets/sheets.h"

#include <QFile>
#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>
#include <map>

namespace sheets {
namespace {

struct FaceFile {
  Face face;
  const char* path;
};

// Read by path rather than by family name so that the pictures never depend on which other
// fonts happen to be installed or how fontconfig ranks them.
constexpr std::array<FaceFile, 5> kFaceFiles = {{
    {Face::kRounded, "/usr/share/fonts/truetype/motoya-l-maruberi/MTLmr3m.ttf"},
    {Face::kBold, "/usr/share/fonts/opentype/mplus/Mplus1-Bold.otf"},
    {Face::kBlack, "/usr/share/fonts/opentype/mplus/Mplus1-Black.otf"},
    {Face::kMedium, "/usr/share/fonts/opentype/mplus/Mplus1-Medium.otf"},
    {Face::kDisplay, "/usr/share/fonts/truetype/reggae/ReggaeOne-Regular.ttf"},
}};

// Built on first use and kept until the program ends, so each Font call reuses the bytes without
// reading the disk again.
std::map<Face, QByteArray>& FontData() {
  static std::map<Face, QByteArray> data;
  return data;
}

// A t of 0 gives a and 1 gives b; values outside that range are clamped. Alpha is not mixed, so
// the result is opaque.
QColor Mix(QColor a, QColor b, qreal t) {
  t = std::clamp(t, 0.0, 1.0);
  return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * t),
                          static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * t),
                          static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * t));
}

}  // namespace

// Carries on after a failure so that one run names every bad file. An empty result means all the
// faces are loaded.
std::string LoadFonts() {
  std::string missing;
  for (const auto& f : kFaceFiles) {
    QFile file(QString::fromUtf8(f.path));
    if (!file.open(QIODevice::ReadOnly)) {
      missing += std::string(f.path) + " ";
      continue;
    }
    QByteArray bytes = file.readAll();
    // A file can open and still not be a usable font, so a trial font is built; its size plays no
    // part later.
    if (!QRawFont(bytes, 16).isValid()) {
      missing += std::string(f.path) + " (unreadable) ";
      continue;
    }
    FontData()[f.face] = std::move(bytes);
  }
  return missing;
}

// Throws std::out_of_range for a face that LoadFonts has not stored.
QRawFont Font(Face face, qreal pixel_size, bool hinted) {
  return QRawFont(FontData().at(face), pixel_size, hinted ? QFont::PreferFullHinting : QFont::PreferNoHinting);
}

// Grows over the whole run and is not cleared here; a character looked up twice is listed twice.
std::string& Missing() {
  static std::string missing;
  return missing;
}

std::string MissingGlyphs() { return Missing(); }

QList<quint32> Glyphs(const QRawFont& font, const QString& text) {
  // Going by code points checks a character stored as a surrogate pair once, as a whole. An
  // unsupported one is only noted, and drawing goes on.
  for (const uint ucs4 : text.toUcs4()) {
    if (!font.supportsCharacter(ucs4)) {
      Missing() += QString::fromUcs4(reinterpret_cast<const char32_t*>(&ucs4), 1).toStdString() + " in " +
                   font.familyName().toStdString() + "; ";
    }
  }
  return font.glyphIndexesForString(text);
}

// The origin is the baseline point of the first glyph, not a top corner. Advances of 10 with a
// tracking of -0.5 put the pens at 0, 9.5 and 19.
QPainterPath TextPath(const QRawFont& font, const QString& text, QPointF origin, qreal tracking) {
  const QList<quint32> glyphs = Glyphs(font, text);
  const QList<QPointF> advances = font.advancesForGlyphIndexes(glyphs);
  QPainterPath path;
  QPointF pen = origin;
  for (qsizetype i = 0; i < glyphs.size(); ++i) {
    path.addPath(font.pathForGlyph(glyphs[i]).translated(pen));
    pen += advances[i] + QPointF(tracking, 0);
  }
  return path;
}

QRectF EmBox(const QRawFont& font, const QString& ch, QPointF origin) {
  const QList<quint32> glyphs = Glyphs(font, ch);
  const QList<QPointF> advances = font.advancesForGlyphIndexes(glyphs);
  qreal width = 0;
  for (const QPointF& a : advances) width += a.x();
  // Y grows downwards, so the top is the baseline less the ascent: ascent 26 and descent 4 at y 0
  // span -26 to 4.
  return QRectF(origin.x(), origin.y() - font.ascent(), width, font.ascent() + font.descent());
}

QPainterPath FitPath(const QPainterPath& path, const QRectF& box, qreal max_scale) {
  const QRectF ink = path.boundingRect();
  // Blank text has no ink, and its zero size would be a divisor below.
  if (ink.isEmpty()) return path;
  // The smallest ratio keeps the proportions: ink of 10 by 20 in a box of 20 by 30 scales by 1.5,
  // not 2, unless max_scale is lower.
  const qreal scale = std::min({box.width() / ink.width(), box.height() / ink.height(), max_scale});
  QTransform t;
  // Points go through these steps last to first: ink centre to zero, scale, then out to the box
  // centre.
  t.translate(box.center().x(), box.center().y());
  t.scale(scale, scale);
  t.translate(-ink.center().x(), -ink.center().y());
  return t.map(path);
}

Masked OutlinedPiece(const QImage& coverage, const std::function<QColor(int, int)>& fill, QColor outline, int threshold,
                     bool diagonal) {
  const int w = coverage.width();
  const int h = coverage.height();
  // Out-of-range positions count as outside, so neighbours can be tested at the borders. The bytes
  // are read directly, so coverage must hold one byte per pixel.
  auto inside = [&](int x, int y) {
    if (x < 0 || y < 0 || x >= w || y >= h) return false;
    return coverage.constScanLine(y)[x] >= threshold;
  };
  // Both start white; a pixel belongs to the piece where the mask turns black.
  Masked out{Canvas(w, h, Qt::white), Canvas(w, h, Qt::white)};
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int cov = coverage.constScanLine(y)[x];
      if (inside(x, y)) {
        // The glyph's own soft edge is blended towards the outline, which is always beside it.
        const QColor c = Mix(outline, fill(x, y), std::min(1.0, cov / 200.0));
        out.picture.setPixel(x, y, c.rgb());
        out.mask.setPixel(x, y, qRgb(0, 0, 0));
        continue;
      }
      // Only pixels outside the shape get here, so the outline adds a pixel around it. A shape
      // touching the image border has no room for one there.
      bool ring = inside(x - 1, y) || inside(x + 1, y) || inside(x, y - 1) || inside(x, y + 1);
      if (diagonal) {
        ring = ring || inside(x - 1, y - 1) || inside(x + 1, y - 1) || inside(x - 1, y + 1) || inside(x + 1, y + 1);
      }
      if (ring) {
        out.picture.setPixel(x, y, outline.rgb());
        out.mask.setPixel(x, y, qRgb(0, 0, 0));
      }
    }
  }
  return out;
}

Masked PieceFromLayer(const QImage& layer, int threshold) {
  const QImage argb = layer.convertToFormat(QImage::Format_ARGB32);
  Masked out{Canvas(argb.width(), argb.height(), Qt::white), Canvas(argb.width(), argb.height(), Qt::white)};
  for (int y = 0; y < argb.height(); ++y) {
    for (int x = 0; x < argb.width(); ++x) {
      const QRgb px = argb.pixel(x, y);
      // The edge is all or nothing: at a threshold of 128, alpha 130 is kept at full colour and
      // 127 stays white and unmasked.
      if (qAlpha(px) >= threshold) {
        out.picture.setPixel(x, y, qRgb(qRed(px), qGreen(px), qBlue(px)));
        out.mask.setPixel(x, y, qRgb(0, 0, 0));
      }
    }
  }
  return out;
}

QImage Coverage(QSize size, const QPainterPath& path) {
  QImage cov(size, QImage::Format_Grayscale8);
  // A new QImage holds undefined pixels, so it must be cleared; white painted over black then
  // records how much of each pixel is covered.
  cov.fill(0);
  QPainter p(&cov);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.fillPath(path, Qt::white);
  return cov;
}

QImage CoverageFromRows(QSize size, const std::vector<std::string>& rows, int x, int y) {
  QImage cov(size, QImage::Format_Grayscale8);
  cov.fill(0);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (std::size_t c = 0; c < rows[r].size(); ++c) {
      const int px = x + static_cast<int>(c);
      const int py = y + static_cast<int>(r);
      // The write below goes straight into the scan line, so marks outside the image must be
      // dropped here.
      if (rows[r][c] == '#' && px >= 0 && py >= 0 && px < size.width() && py < size.height()) {
        cov.scanLine(py)[px] = 255;
      }
    }
  }
  return cov;
}

QImage Canvas(int width, int height, QColor fill) {
  QImage img(width, height, QImage::Format_RGB32);
  img.fill(fill);
  return img;
}

void Put(QImage& dst, const QImage& src, int x, int y) { PutPart(dst, src, src.rect(), x, y); }

void PutPart(QImage& dst, const QImage& src, const QRect& from, int x, int y) {
  QPainter p(&dst);
  // Source mode replaces the target pixels instead of blending, so the copy is exact.
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.drawImage(QPoint(x, y), src, from);
}

void RaisedBox(QPainter& p, const QRectF& box, qreal radius, QColor body, QColor light, QColor shade, QColor outline,
               qreal bevel) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  QPainterPath outer;
  outer.addRoundedRect(box, radius, radius);
  p.fillPath(outer, outline);
  const QRectF inner = box.adjusted(1, 1, -1, -1);
  QPainterPath in;
  in.addRoundedRect(inner, std::max(0.0, radius - 1), std::max(0.0, radius - 1));
  // The shade is a plain rectangle and the body is shifted, so the clip keeps both inside the
  // rounded outline.
  p.setClipPath(in);
  p.fillRect(inner, shade);
  // The lit face sits up and to the left of the shade, leaving the shade as the box's side.
  QPainterPath face;
  // A bevel of 4 leaves 4 pixels of shade below and 2 at the right. Clamping keeps small radii
  // from going negative.
  face.addRoundedRect(inner.adjusted(0, 0, -bevel * 0.5, -bevel), std::max(0.0, radius - 1.5),
                      std::max(0.0, radius - 1.5));
  p.fillPath(face, light);
  QPainterPath top;
  top.addRoundedRect(inner.adjusted(1, 1, -bevel * 0.5 - 1, -bevel), std::max(0.0, radius - 2),
                     std::max(0.0, radius - 2));
  // The inset plus this shift leaves the light colour as a thin edge at the top and left.
  p.fillPath(top.translated(0.6, 1.0), body);
  p.restore();
}

}  // namespace sheets
