// The game's icon, drawn separately for every size so that each one is sharp: a word being
// uncovered, as on the card rack, with a turned card and a face-down one. The smallest sizes
// keep only the face-down card, its question mark set pixel by pixel.
#include <QPainter>
#include <cmath>

#include "tools/make_sheets/paint_kit.h"
#include "tools/make_sheets/sheets.h"

namespace sheets {
namespace {

// The card sheet's colours.
constexpr unsigned kCardRim = 0x4a0a14;
constexpr unsigned kCardRed = 0xe4373c;
constexpr unsigned kCardLine = 0xff9a94;
constexpr unsigned kCardShadow = 0x9a1a24;
constexpr unsigned kBackRed = 0x7a1428;
constexpr unsigned kBackLattice = 0x68101f;
constexpr unsigned kBackLine = 0xc0404c;
constexpr unsigned kMarkShadow = 0x3a0810;

// Question marks for the sizes where a glyph outline would blur.
const std::vector<std::string> kMark16 = {
    ".####.", "##..##", "....##", "...##.", "..##..", "..##..", "......", "..##..", "..##..",
};
const std::vector<std::string> kMark24 = {
    ".######.", "###..###", "##....##", "......##", ".....###", "....###.",
    "...###..", "...##...", "...##...", "........", "...##...", "...##...",
};

void FillRows(QImage& img, const std::vector<std::string>& rows, int x, int y, QColor colour) {
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (std::size_t c = 0; c < rows[r].size(); ++c) {
      if (rows[r][c] == '#') img.setPixelColor(x + static_cast<int>(c), y + static_cast<int>(r), colour);
    }
  }
}

// A small card on whole pixels: rim, body, the corners cut.
void PixelCard(QImage& img, const QRect& card, QColor body) {
  QPainter p(&img);
  p.fillRect(card, Rgb(kCardRim));
  p.fillRect(card.adjusted(1, 1, -1, -1), body);
  p.end();
  for (const QPoint corner : {card.topLeft(), card.topRight(), card.bottomLeft(), card.bottomRight()}) {
    img.setPixelColor(corner, Qt::transparent);
  }
}

void SmallIcon(QImage& img, int size) {
  const bool tiny = size < 20;
  const int w = tiny ? 12 : 18;
  const QRect card((size - w) / 2, 0, w, size);
  PixelCard(img, card, Rgb(kBackRed));
  if (!tiny) {
    QPainter p(&img);
    p.setPen(Rgb(kBackLine));
    p.drawRect(card.adjusted(2, 2, -3, -3));
  }
  const auto& mark = tiny ? kMark16 : kMark24;
  const int mx = card.x() + (w - static_cast<int>(mark[0].size())) / 2;
  const int my = (size - static_cast<int>(mark.size())) / 2;
  FillRows(img, mark, mx + 1, my + 1, Rgb(kMarkShadow));
  FillRows(img, mark, mx, my, Qt::white);
}

// A card at any larger size, the outline on the pixel grid.
void Card(QPainter& p, const QRect& card, int size, bool face_down) {
  const qreal rim = size >= 96 ? 2 : 1;
  const qreal radius = std::max<qreal>(2, card.width() / 9.0);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(card), radius, radius);
  p.fillPath(shape, Rgb(kCardRim));
  QPainterPath body;
  body.addRoundedRect(QRectF(card).adjusted(rim, rim, -rim, -rim), radius - rim / 2, radius - rim / 2);
  p.fillPath(body, Rgb(face_down ? kBackRed : kCardRed));
  const qreal inset = std::round(card.width() / 10.0) + 0.5;
  const QRectF inner = QRectF(card).adjusted(inset, inset, -inset, -inset);
  if (face_down && size >= 64) {
    p.save();
    p.setClipPath(body);
    p.setPen(QPen(Rgb(kBackLattice), std::max(2, size / 48)));
    const int step = std::max(6, card.width() / 6);
    for (int d = -card.height(); d < card.width() + card.height(); d += step) {
      p.drawLine(QPointF(card.x() + d, card.y()), QPointF(card.x() + d + card.height(), card.bottom() + 1));
      p.drawLine(QPointF(card.x() + d + card.height(), card.y()), QPointF(card.x() + d, card.bottom() + 1));
    }
    p.restore();
  }
  if (size >= 48) {
    p.setPen(QPen(Rgb(face_down ? kBackLine : kCardLine), std::max(1, size / 96)));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(inner, radius / 2, radius / 2);
  }
  const qreal shadow = std::max(1, size / 40);
  QPainterPath mark;
  if (face_down) {
    mark = FitPath(
        TextPath(Font(Face::kBlack, 4.0 * size), "?"),
        QRectF(card).adjusted(card.width() * 0.24, card.height() * 0.2, -card.width() * 0.24, -card.height() * 0.2));
  } else {
    const QRawFont font = Font(Face::kRounded, 4.0 * size);
    mark = FitPath(TextPath(font, "か"), QRectF(card).adjusted(card.width() * 0.14, card.height() * 0.22,
                                                               -card.width() * 0.14, -card.height() * 0.22));
    // The rounded face is thin at small sizes: a round pen makes it bold, as on the cards.
    mark = mark.united(QPainterPathStroker(QPen(Qt::white, std::max<qreal>(1.0, size / 28.0), Qt::SolidLine,
                                                Qt::RoundCap, Qt::RoundJoin))
                           .createStroke(mark));
  }
  p.fillPath(mark.translated(shadow, shadow), Rgb(face_down ? kMarkShadow : kCardShadow));
  p.fillPath(mark, Qt::white);
}

void LargeIcon(QImage& img, int size) {
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing, true);
  const int margin = std::max(1, size / 32);
  const int gap = std::max(1, size / 24);
  const int w = (size - 2 * margin - gap) / 2;
  const int h = std::min(size - 2 * margin, static_cast<int>(std::lround(w * 54.0 / 40.0)));
  const int top = (size - h) / 2;
  Card(p, QRect(margin, top, w, h), size, false);
  Card(p, QRect(size - margin - w, top, w, h), size, true);
}

}  // namespace

const std::vector<int>& IconSizes() {
  static const std::vector<int> sizes = {16, 24, 32, 48, 64, 128, 192, 256, 512};
  return sizes;
}

QImage DrawIcon(int size) {
  QImage img(size, size, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  if (size < 32) {
    SmallIcon(img, size);
  } else {
    LargeIcon(img, size);
  }
  return img;
}

}  // namespace sheets
