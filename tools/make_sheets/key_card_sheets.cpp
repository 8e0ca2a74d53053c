// The keyboard sheet and the card sheet: one cell per kana code, laid out column by column from
// the right-hand edge, exactly as the keyboard and the card row use them.
#include <QPainter>

#include "game/kana.h"
#include "tools/make_sheets/paint_kit.h"
#include "tools/make_sheets/sheets.h"

namespace sheets {
namespace {

// Cell sizes in pixels; both sheet functions multiply them by a code's column and row to find the
// cell's top left corner.
constexpr int kKey = 32;
constexpr int kCardW = 40;
constexpr int kCardH = 54;

constexpr unsigned kKeyBed = 0x241b3d;  // between the keys
constexpr unsigned kKeyRim = 0x6a4204;
constexpr unsigned kKeyFace = 0xffd83a;
constexpr unsigned kKeyShine = 0xfff4a6;
constexpr unsigned kKeySide = 0xe09a18;
constexpr unsigned kKeyKana = 0x1b4fd8;
constexpr unsigned kUsedRim = 0x4f3a18;
constexpr unsigned kUsedFace = 0xc4b073;
constexpr unsigned kUsedShadow = 0x8e7b44;
constexpr unsigned kUsedKana = 0x1c2b63;

constexpr unsigned kCardRim = 0x4a0a14;
constexpr unsigned kCardRed = 0xe4373c;
constexpr unsigned kCardLine = 0xff9a94;
constexpr unsigned kCardShadow = 0x9a1a24;
constexpr unsigned kBackRed = 0x7a1428;
constexpr unsigned kBackLattice = 0x68101f;
constexpr unsigned kBackLine = 0xc0404c;

// The length is passed with the pointer, so the kana bytes need no terminating zero. A code
// without a kana gives an empty string, which DrawKey tests for.
QString KanaText(int code) {
  return QString::fromUtf8(kana::KanaOf(code).data(), static_cast<qsizetype>(kana::KanaOf(code).size()));
}

// A kana centred by its design box (not its ink), so small kana stay small and sit low as
// they do in print; the rounded face is thickened with a round pen to read as bold.
QPainterPath KanaPath(const QString& kana, qreal size, QPointF centre) {
  const QRawFont font = Font(Face::kRounded, size);
  const QRectF em = EmBox(font, kana, {0, 0});
  // The box is measured with the pen at 0,0, so its centre is the offset from pen to middle. With
  // a box centre of (15, -11) and a target of (20, 27.5), the pen starts at (5, 38.5).
  return TextPath(font, kana, centre - em.center());
}

void FillBold(QPainter& p, const QPainterPath& path, QColor colour, qreal weight) {
  p.fillPath(path, colour);
  QPen pen(colour, weight, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.strokePath(path, pen);
}

// Paints back to front, each opaque layer leaving a strip of the one below. The bed fills the
// whole cell and shows as a one-pixel border around the 30-pixel body.
void DrawKey(QPainter& p, int x0, int y0, int code, bool used) {
  p.fillRect(QRect(x0, y0, kKey, kKey), Rgb(kKeyBed));
  const QRectF body(x0 + 1, y0 + 1, kKey - 2, kKey - 2);
  QPainterPath outer;
  outer.addRoundedRect(body, 5, 5);
  const QString kana = KanaText(code);
  if (!used) {
    p.fillPath(outer, Rgb(kKeyRim));
    QPainterPath side;
    side.addRoundedRect(body.adjusted(1, 1, -1, -1), 4, 4);
    p.fillPath(side, Rgb(kKeySide));
    QPainterPath shine;
    // Stopping 4 pixels above the body's bottom, against 1 for the side, leaves 3 pixels of side
    // colour as the key's thickness.
    shine.addRoundedRect(body.adjusted(1, 1, -1, -4), 4, 4);
    p.fillPath(shine, Rgb(kKeyShine));
    QPainterPath face;
    face.addRoundedRect(body.adjusted(2, 2, -1.5, -4), 3.5, 3.5);
    p.fillPath(face, Rgb(kKeyFace));
    if (!kana.isEmpty()) FillBold(p, KanaPath(kana, 21, QPointF(x0 + 16.25, y0 + 14.5)), Rgb(kKeyKana), 1.3);
  } else {
    p.fillPath(outer, Rgb(kUsedRim));
    QPainterPath well;
    well.addRoundedRect(body.adjusted(1, 1, -1, -1), 4, 4);
    p.fillPath(well, Rgb(kUsedShadow));
    QPainterPath face;
    // The larger inset at the top and left lets the shadow show there, 2 pixels high and 1.5 wide,
    // so the key looks sunk. Its kana sits 2 pixels lower than on an unused key to match.
    face.addRoundedRect(body.adjusted(2.5, 3, -1, -1), 3.5, 3.5);
    p.fillPath(face, Rgb(kUsedFace));
    if (!kana.isEmpty()) FillBold(p, KanaPath(kana, 21, QPointF(x0 + 17.0, y0 + 16.5)), Rgb(kUsedKana), 1.3);
  }
}

QPainterPath CardShape(int x0, int y0) {
  QPainterPath shape;
  // The half-pixel offset puts the one-pixel rim pen on whole pixels; on whole coordinates it
  // would smear over two.
  shape.addRoundedRect(QRectF(x0 + 0.5, y0 + 0.5, kCardW - 1, kCardH - 1), 4.5, 4.5);
  return shape;
}

void CardBlank(QPainter& p, int x0, int y0, QColor body, QColor line) {
  // The corners outside the rounded shape keep this colour, so the cell must be filled before the
  // card is drawn.
  p.fillRect(QRect(x0, y0, kCardW, kCardH), Rgb(pal::kHole));
  const QPainterPath shape = CardShape(x0, y0);
  p.fillPath(shape, body);
  p.setPen(QPen(Rgb(kCardRim), 1));
  p.drawPath(shape);
  p.setPen(QPen(line, 1));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(QRectF(x0 + 3.5, y0 + 3.5, kCardW - 7, kCardH - 7), 2.5, 2.5);
}

void DrawCardFace(QPainter& p, int x0, int y0, int code) {
  CardBlank(p, x0, y0, Rgb(kCardRed), Rgb(kCardLine));
  const QPainterPath kana = KanaPath(KanaText(code), 30, {x0 + 20.0, y0 + 27.5});
  // The shadow goes down first, shifted right and down, with the same weight as the white kana so
  // that the two shapes match.
  FillBold(p, kana.translated(1.2, 1.5), Rgb(kCardShadow), 1.7);
  FillBold(p, kana, Qt::white, 1.7);
}

void Lattice(QPainter& p, int x0, int y0) {
  // The clip and pen are undone at the end; otherwise whatever is drawn next on the shared painter
  // would be cut to this card's inner area.
  p.save();
  QPainterPath inner;
  inner.addRoundedRect(QRectF(x0 + 4, y0 + 4, kCardW - 8, kCardH - 8), 2, 2);
  p.setClipPath(inner);
  p.setPen(QPen(Rgb(kBackLattice), 2));
  // Both line families run at 45 degrees, as they move kCardH across and down. Starting at -60 and
  // ending at 92 overshoots the 40-pixel card on both sides, so no corner is left bare; the clip
  // trims the rest.
  for (int d = -60; d < 100; d += 8) {
    p.drawLine(QPointF(x0 + d, y0), QPointF(x0 + d + kCardH, y0 + kCardH));
    p.drawLine(QPointF(x0 + d + kCardH, y0), QPointF(x0 + d, y0 + kCardH));
  }
  p.restore();
}

void QuestionMark(QPainter& p, const QRectF& box) {
  const QPainterPath q = FitPath(TextPath(Font(Face::kBlack, 40), "?"), box);
  p.fillPath(q.translated(1.2, 1.5), Rgb(0x3a0810));
  p.fillPath(q, Qt::white);
}

void DrawFaceDown(QPainter& p, int x0, int y0) {
  CardBlank(p, x0, y0, Rgb(kBackRed), Rgb(kBackLine));
  Lattice(p, x0, y0);
  QuestionMark(p, QRectF(x0 + 10, y0 + 12, 20, 30));
}

void DrawBonus(QPainter& p, int x0, int y0, const QString& mark) {
  CardBlank(p, x0, y0, Rgb(kBackRed), Rgb(pal::kGold));
  Lattice(p, x0, y0);
  // The pen origin does not matter because FitPath centres the ink in the box. The negative
  // tracking pulls the characters together before the fit, so the mark can be scaled larger when
  // width is the limit.
  const QPainterPath text = FitPath(TextPath(Font(Face::kBlack, 20), mark, {}, -0.5), QRectF(x0 + 5, y0 + 8, 30, 11));
  p.fillPath(text.translated(1, 1), Rgb(0x3a0810));
  p.fillPath(text, Rgb(pal::kGold));
  QuestionMark(p, QRectF(x0 + 12, y0 + 23, 16, 24));
}

}  // namespace

QImage DrawKeySheet() {
  QImage sheet = Canvas(kKeyWidth, kKeyHeight);
  QPainter p(&sheet);
  p.setRenderHint(QPainter::Antialiasing, true);
  for (int code = 0; code < kana::kCodeCount; ++code) {
    const int x = kKey * kana::FromLeft(kana::Column(code));
    const int y = kKey * kana::Row(code);
    DrawKey(p, x, y, code, false);
    // The used copy lies 160 pixels below the plain one: a code in row 2 has them at y 64 and y
    // 224. A code in row 5 would overwrite the used key of row 0.
    DrawKey(p, x, y + 5 * kKey, code, true);
  }
  return sheet;
}

QImage DrawCardSheet() {
  QImage sheet = Canvas(kCardWidth, kCardHeight);
  QPainter p(&sheet);
  p.setRenderHint(QPainter::Antialiasing, true);
  for (int code = 0; code < kana::kCodeCount; ++code) {
    const int x = kCardW * kana::FromLeft(kana::Column(code));
    const int y = kCardH * kana::Row(code);
    // These special codes get a dark back instead of a kana, so they must be caught before the
    // last branch, which draws the code's kana on a red card.
    if (code == kana::kFaceDownCode) {
      DrawFaceDown(p, x, y);
    } else if (code == 38) {
      DrawBonus(p, x, y, "+300");
    } else if (code == 46) {
      DrawBonus(p, x, y, "+200");
    } else if (code == 47) {
      DrawBonus(p, x, y, "+100");
    } else {
      DrawCardFace(p, x, y, code);
    }
  }
  return sheet;
}

}  // namespace sheets
