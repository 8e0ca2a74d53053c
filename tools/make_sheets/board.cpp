// The board picture without its figure: a theatre curtain behind two score boxes, the miss
// meter, the title plate with HELP and the wooden card rack; plus the meter and the buttons,
// which are drawn here because they must line up with the board pixel for pixel.
#include <QPainter>
#include <cmath>

#include "tools/make_sheets/paint_kit.h"
#include "tools/make_sheets/parts_art.h"

namespace sheets {
namespace {

// One fold of the curtain: a deep crease, the dark side, the lit side with a shine.
QColor CurtainAt(int x) {
  const int m = x % 22;
  if (m < 2) return Rgb(pal::kCurtainDeep);
  if (m < 10) return Rgb(pal::kCurtainDark);
  if (m < 12) return Rgb(pal::kCurtainLight);
  if (m < 15) return Rgb(pal::kCurtainShine);
  return Rgb(pal::kCurtainLight);
}

void Curtain(QImage& img, int bottom) {
  for (int y = 0; y < bottom; ++y) {
    for (int x = 0; x < img.width(); ++x) img.setPixel(x, y, CurtainAt(x).rgb());
  }
  // A row of swags along the top, trimmed with gold, so the stage reads as a stage.
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing, true);
  for (int x0 = -10; x0 < img.width(); x0 += 44) {
    QPainterPath swag;
    swag.moveTo(x0, -1);
    swag.lineTo(x0 + 44, -1);
    swag.lineTo(x0 + 44, 3);
    swag.quadTo(x0 + 22, 19, x0, 3);
    swag.closeSubpath();
    p.strokePath(swag, QPen(Rgb(pal::kGoldShade), 3.5));
    p.strokePath(swag, QPen(Rgb(pal::kGold), 1.6));
    p.fillPath(swag, Rgb(pal::kCurtainDeep));
    QPainterPath fold;
    fold.moveTo(x0 + 6, 3);
    fold.quadTo(x0 + 22, 12, x0 + 38, 3);
    p.strokePath(fold, QPen(Rgb(pal::kCurtainDark), 1.5));
  }
  for (int x0 = -10; x0 < img.width(); x0 += 44) {
    // A gold knot where two swags meet.
    p.setPen(QPen(Rgb(pal::kInk), 1));
    p.setBrush(Rgb(pal::kGold));
    p.drawEllipse(QPointF(x0, 3.5), 3, 3);
  }
}

// A score box: dark outline, gold rim, navy inside.
void ScoreBox(QPainter& p, const QRectF& r) {
  QPainterPath outer;
  outer.addRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
  p.fillPath(outer, Rgb(pal::kInk));
  QPainterPath rim;
  rim.addRoundedRect(r.adjusted(1, 1, -1, -1), 3.5, 3.5);
  p.fillPath(rim, Rgb(pal::kGoldShade));
  QPainterPath rim_lit;
  rim_lit.addRoundedRect(r.adjusted(1, 1, -2, -2), 3, 3);
  p.fillPath(rim_lit, Rgb(pal::kGoldLight));
  QPainterPath rim_body;
  rim_body.addRoundedRect(r.adjusted(2, 2, -2, -2), 2.5, 2.5);
  p.fillPath(rim_body, Rgb(pal::kGold));
  p.fillRect(r.adjusted(3, 3, -3, -3), Rgb(pal::kInk));
  p.fillRect(r.adjusted(4, 4, -4, -4), Rgb(pal::kPanel));
  // A lit line along the top edge of the navy, as if light falls from above.
  const QRectF in = r.adjusted(4, 4, -4, -4);
  p.fillRect(QRectF(in.left(), in.top(), in.width(), 1), Rgb(pal::kPanelLight));
}

// A sunken field for numbers: darker than the box, lit on its lower and right edge.
void Field(QPainter& p, const QRect& r) {
  p.fillRect(r, Rgb(pal::kPanelLight));
  p.fillRect(r.adjusted(0, 0, -1, -1), Rgb(0x0a1030));
  p.fillRect(r.adjusted(1, 1, -1, -1), Rgb(pal::kPanelInset));
}

void ScoreBoxes(QImage& img) {
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing, true);
  ScoreBox(p, QRectF(3, 0, 211, 46));    // HI-SCORE and its date
  ScoreBox(p, QRectF(3, 70, 186, 65));   // BONUS and the meter
  ScoreBox(p, QRectF(345, 0, 187, 78));  // SCORE, word number, level
  p.setRenderHint(QPainter::Antialiasing, false);
  Field(p, QRect(104, 4, 105, 20));   // high score
  Field(p, QRect(104, 24, 105, 17));  // its date
  Field(p, QRect(102, 75, 61, 20));   // word value
  Field(p, QRect(424, 4, 103, 20));   // score
  Field(p, QRect(424, 29, 61, 20));   // word number
  Field(p, QRect(422, 54, 49, 19));   // level name
  Field(p, place::kMeter.adjusted(-1, -1, 1, 1));
}

// A plain-wood surface with a few grain lines; the same seed always gives the same grain.
void Wood(QPainter& p, const QRect& r, unsigned seed) {
  p.fillRect(r, Rgb(pal::kWood));
  unsigned s = seed;
  auto next = [&s] {
    s = s * 1103515245u + 12345u;
    return (s >> 16) & 0x7fff;
  };
  for (int y = r.top() + 2; y < r.bottom() - 1; y += 3 + static_cast<int>(next() % 4)) {
    int x = r.left() + static_cast<int>(next() % 12);
    while (x < r.right()) {
      const int len = 10 + static_cast<int>(next() % 40);
      p.fillRect(QRect(x, y, std::min(len, r.right() - x), 1),
                 Rgb(next() % 3 == 0 ? pal::kWoodLight : pal::kWoodShade));
      x += len + 6 + static_cast<int>(next() % 20);
    }
  }
}

void Rack(QImage& img) {
  QPainter p(&img);
  const int top = 196;
  p.fillRect(QRect(0, top, img.width(), 290 - top), Rgb(pal::kInk));
  Wood(p, QRect(0, top + 1, img.width(), 289 - top - 1), 7);
  // The lip along the top and the rail along the bottom catch the light differently.
  p.fillRect(QRect(0, top + 1, img.width(), 2), Rgb(pal::kWoodLight));
  p.fillRect(QRect(0, top + 5, img.width(), 1), Rgb(pal::kWoodShade));
  p.fillRect(QRect(0, 267, img.width(), 1), Rgb(pal::kWoodDeep));
  p.fillRect(QRect(0, 268, img.width(), 1), Rgb(pal::kWoodLight));
  p.fillRect(QRect(0, 287, img.width(), 2), Rgb(pal::kWoodDeep));
  p.fillRect(QRect(0, 289, img.width(), 1), Rgb(pal::kInk));
  for (int s = 0; s < 10; ++s) {
    const QRect hole(place::kHoleX + place::kHolePitch * s, place::kHoleY, place::kHoleW, place::kHoleH);
    // A bevel cut into the wood around each hole: shaded above, lit below.
    p.fillRect(hole.adjusted(-2, -2, 2, 2), Rgb(pal::kWoodLight));
    p.fillRect(hole.adjusted(-2, -2, 1, 1), Rgb(pal::kWoodDeep));
    p.fillRect(hole.adjusted(-1, -1, 1, 1), Rgb(pal::kWoodShade));
    p.fillRect(hole, Rgb(pal::kHole));
  }
  p.setRenderHint(QPainter::Antialiasing, true);
  for (const int x : {5, 539}) {
    // Brass pins at the rack's ends.
    p.setPen(QPen(Rgb(pal::kInk), 1));
    p.setBrush(Rgb(pal::kGold));
    p.drawEllipse(QPointF(x + 0.5, 235.5), 2.5, 2.5);
  }
}

// "HELP" in a square 6 × 8 letter face, so the word fills the place that reacts to a click exactly.
const std::vector<std::string> kHelpRows = {
    "##..##.######.##.....#####.", "##..##.######.##.....######", "##..##.##.....##.....##..##",
    "######.#####..##.....##..##", "######.#####..##.....######", "##..##.##.....##.....#####.",
    "##..##.######.######.##....", "##..##.######.######.##....",
};

void TitleLine(QImage& img) {
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing, true);
  // The long rail of the title line, left edge to right edge.
  const QRectF rail(3, 167, 539, 21);
  QPainterPath rp;
  rp.addRoundedRect(rail.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
  p.fillPath(rp, Rgb(pal::kInk));
  QPainterPath gold;
  gold.addRoundedRect(rail.adjusted(1, 1, -1, -1), 3.5, 3.5);
  p.fillPath(gold, Rgb(pal::kGold));
  p.fillRect(rail.adjusted(1, 1, -1, -rail.height() + 2), Rgb(pal::kGoldLight));
  p.fillRect(rail.adjusted(3, 3, -3, -3), Rgb(pal::kInk));
  p.fillRect(rail.adjusted(4, 4, -4, -4), Rgb(pal::kPanel));
  // A subtitle on the left half: what the game is.
  const QPainterPath sub =
      FitPath(TextPath(Font(Face::kBold, 13), "ひらがな あてっこ ゲーム"), QRectF(14, 172, 150, 11));
  p.fillPath(sub, Rgb(pal::kGoldLight));
  // Little stars on the right half, between the plate and HELP.
  for (const int x : {384, 414, 444, 474}) {
    QPainterPath star;
    for (int i = 0; i < 10; ++i) {
      const double a = -M_PI / 2 + i * M_PI / 5;
      const double r = (i % 2 == 0) ? 4.2 : 1.8;
      const QPointF pt(x + r * std::cos(a), 177.5 + r * std::sin(a));
      if (i == 0)
        star.moveTo(pt);
      else
        star.lineTo(pt);
    }
    star.closeSubpath();
    p.fillPath(star, Rgb(pal::kGold));
  }
  // HELP on a red tag; the letters cover x 512..538, y 173..180 of the hot spot.
  QPainterPath tag;
  tag.addRoundedRect(QRectF(508.5, 170.5, 34, 14), 3, 3);
  p.fillPath(tag, Rgb(pal::kInk));
  QPainterPath tag_in;
  tag_in.addRoundedRect(QRectF(509.5, 171.5, 32, 12), 2.5, 2.5);
  p.fillPath(tag_in, Rgb(0xe23a3f));
  p.setRenderHint(QPainter::Antialiasing, false);
  for (std::size_t r = 0; r < kHelpRows.size(); ++r) {
    for (std::size_t c = 0; c < kHelpRows[r].size(); ++c) {
      if (kHelpRows[r][c] == '#')
        img.setPixel(512 + static_cast<int>(c), 173 + static_cast<int>(r), qRgb(255, 255, 255));
    }
  }
}

void TitlePlate(QImage& img) {
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing, true);
  const QRectF plate(184, 150, 178, 47);
  QPainterPath outer;
  outer.addRoundedRect(plate.adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
  p.fillPath(outer, Rgb(pal::kInk));
  QPainterPath rim;
  rim.addRoundedRect(plate.adjusted(1, 1, -1, -1), 6.5, 6.5);
  p.fillPath(rim, Rgb(pal::kGoldShade));
  QPainterPath rim_lit;
  rim_lit.addRoundedRect(plate.adjusted(1, 1, -1, -2), 6, 6);
  p.fillPath(rim_lit, Rgb(pal::kGold));
  QPainterPath face;
  face.addRoundedRect(plate.adjusted(6, 6, -6, -6), 3, 3);
  p.fillPath(face, Rgb(pal::kInk));
  QPainterPath face_in;
  face_in.addRoundedRect(plate.adjusted(7, 7, -7, -7), 2.5, 2.5);
  p.fillPath(face_in, Rgb(pal::kCurtainDeep));
  // Marquee bulbs around the rim.
  auto bulb = [&p](QPointF c, bool lit) {
    p.setPen(QPen(Rgb(pal::kGoldShade), 0.8));
    p.setBrush(Rgb(lit ? 0xfffbe0 : pal::kGoldLight));
    p.drawEllipse(c, 1.7, 1.7);
  };
  int n = 0;
  for (double x = plate.left() + 9; x < plate.right() - 6; x += 10.5) {
    bulb({x, plate.top() + 3.5}, n % 2 == 0);
    bulb({x, plate.bottom() - 3.5}, n % 2 == 1);
    ++n;
  }
  // The title, gold letters with a dark outline and a drop shadow.
  const QPainterPath title =
      FitPath(TextPath(Font(Face::kDisplay, 30), "VOLKARIN", {}, 0.5), QRectF(196, 159, 154, 28));
  p.strokePath(title.translated(1.5, 2), QPen(Rgb(0x3d0812), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.fillPath(title.translated(1.5, 2), Rgb(0x3d0812));
  p.strokePath(title, QPen(Rgb(pal::kInk), 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.fillPath(title, Rgb(pal::kGold));
  p.save();
  p.setClipPath(title);
  p.fillRect(QRectF(190, 159, 170, 12), Rgb(pal::kGoldLight));
  p.restore();
}

// Ropes are drawn as hard columns so that the pixels where they cross the edge of the figure's
// place are the same in every frame.
constexpr int kRopeX[2] = {21, 86};

}  // namespace

QImage DrawMeter(bool lit) {
  QImage m = Canvas(place::kMeter.width(), place::kMeter.height(), Rgb(pal::kPanelInset));
  const QColor body = Rgb(lit ? pal::kRed : pal::kCyan);
  const QColor light = Rgb(lit ? pal::kRedLight : pal::kCyanLight);
  const QColor shade = Rgb(lit ? pal::kRedShade : pal::kCyanShade);
  QPainter p(&m);
  int x = 0;
  for (std::size_t i = 0; i < place::kBarWidths.size(); ++i) {
    const int w = place::kBarWidths[i];
    // Bars grow from left to right, so the meter reads as rising danger. Each keeps one dark
    // column on both sides, so lighting stops cleanly between two bars.
    const int h = 9 + static_cast<int>(std::lround(15.0 * static_cast<double>(i) / 19.0));
    const QRect bar(x + 1, 25 - h, w - 2, h);
    p.fillRect(bar, body);
    p.fillRect(QRect(bar.left(), bar.top(), bar.width(), 2), light);
    p.fillRect(QRect(bar.right(), bar.top() + 2, 1, bar.height() - 2), shade);
    p.fillRect(QRect(bar.left(), bar.bottom(), bar.width(), 1), shade);
    x += w;
  }
  return m;
}

QImage DrawBackdrop() {
  QImage img = Canvas(place::kBoard.width(), place::kBoard.height());
  Curtain(img, 197);
  ScoreBoxes(img);
  Put(img, DrawMeter(false), place::kMeter.x(), place::kMeter.y());
  Rack(img);
  TitleLine(img);
  TitlePlate(img);
  return img;
}

void DrawRopesAboveFrame(QImage& board) {
  QPainter p(&board);
  for (const int rx : kRopeX) {
    const int x = place::kFigure.x() + rx;
    p.fillRect(QRect(x - 1, 0, 4, place::kFigure.y()), Rgb(pal::kInk));
    p.fillRect(QRect(x, 0, 2, place::kFigure.y()), Rgb(0xe9d3a0));
  }
}

namespace {

// ホームページ set upright, one cell a character (the long-vowel marks upright and short),
// '#' a pixel of ink; 12 pixels wide.
const std::vector<std::vector<std::string>> kHomePageGlyphs = {
    {".....##.....", "############", "############", ".....##.....", ".##..##..##.", ".##..##..##.", "##...##...##",
     "##...##...##", ".....##.....", "...####....."},
    {"............", ".....##.....", ".....##.....", ".....##.....", ".....##.....", ".....##.....", "............"},
    {"....###.....", "...###......", "...###......", "..###.......", "..###...##..", ".###.....##.", ".###......##",
     "############", "############", "............"},
    {"........##..", ".......#..#.", "...##..#..#.", "..####..##..", ".###.###....", "###...###...", "##.....###..",
     ".........###", "..........##", "............"},
    {"............", ".....##.....", ".....##.....", ".....##.....", ".....##.....", ".....##.....", "............"},
    {"##......#.#.", ".###.....#.#", "............", "##..........", ".###.....###", "........###.", ".......###..",
     ".....####...", "..#####.....", "####........"},
};

// Draws hand-set glyphs one under the other, the column centred in box.
void DrawPixelColumn(QImage& piece, const QRectF& box, const std::vector<std::vector<std::string>>& glyphs,
                     QColor ink) {
  int height = 0;
  for (const auto& g : glyphs) height += static_cast<int>(g.size());
  int y = static_cast<int>(std::round(box.center().y() - height / 2.0));
  for (const auto& g : glyphs) {
    const int x = static_cast<int>(std::round(box.center().x() - g[0].size() / 2.0));
    for (std::size_t r = 0; r < g.size(); ++r) {
      for (std::size_t c = 0; c < g[r].size(); ++c) {
        if (g[r][c] == '#') piece.setPixelColor(x + static_cast<int>(c), y + static_cast<int>(r), ink);
      }
    }
    y += static_cast<int>(g.size());
  }
}

}  // namespace

void DrawButton(QImage& piece, QPoint origin, int zone_left, int zone_right, ButtonColour colour,
                const QString& caption) {
  struct Look {
    unsigned body, light, shade, text;
  };
  static constexpr Look kLooks[] = {
      {0xffd83a, 0xfff4a6, 0xe09a18, 0x1d2a6b},  // yellow
      {0x7cc8ff, 0xd2eeff, 0x3b8bd4, 0x14245e},  // blue
      {0x8fe05e, 0xd6f8b8, 0x4ea62e, 0x173a12},  // green
      {0xffac4f, 0xffdcae, 0xd9741a, 0x4a1e05},  // orange
      {0xff8fb3, 0xffd3e1, 0xd9517c, 0x4e0c24},  // pink
  };
  const Look& look = kLooks[static_cast<int>(colour)];
  QPainter p(&piece);
  p.setRenderHint(QPainter::Antialiasing, true);
  const QRectF box(zone_left - origin.x(), place::kZoneTop - origin.y(), zone_right - zone_left + 1,
                   place::kZoneBottom - place::kZoneTop + 1);
  // A soft shadow on the curtain, one pixel right and down; no further, so that a button never
  // reaches the edge of the piece it is cut from.
  QPainterPath shadow;
  shadow.addRoundedRect(box.translated(1, 1), 5, 5);
  p.fillPath(shadow, QColor(0x4a, 0x08, 0x18, 150));
  RaisedBox(p, box, 5, Rgb(look.body), Rgb(look.light), Rgb(look.shade), Rgb(pal::kInk), 3);

  // The caption runs top to bottom, one character under the next, each centred in its em square;
  // the long-vowel mark turns upright, as in vertical writing, and takes a little less room.
  const QRectF text_box = box.adjusted(3, 3, -4, -6);
  if (caption == QStringLiteral("ホームページ")) {
    // Six characters in so little height come out as a smear from any outline font, the long
    // vowel marks running into their neighbours: they are set by hand, pixel by pixel.
    p.end();
    DrawPixelColumn(piece, text_box, kHomePageGlyphs, Rgb(look.text));
    return;
  }
  const QString bar = QStringLiteral("ー");
  qreal ems = 0;
  for (const QChar ch : caption) ems += (QString(ch) == bar) ? 0.5 : 1.0;
  qreal size = std::min({17.0, text_box.height() / ems, text_box.width()});
  // Dense kanji (題) turn into a blot when outlines are thickened: those captions use the bold
  // face with its own hinting at a whole pixel size, on whole-pixel positions, unthickened.
  const bool dense = caption == QStringLiteral("次問題");
  if (dense) size = std::floor(size);
  const QRawFont font = dense ? Font(Face::kBold, size, true) : Font(Face::kRounded, size);
  QPainterPath column;
  qreal y = text_box.center().y() - size * ems / 2.0;
  if (dense) y = std::round(y);
  for (const QChar c : caption) {
    const QString ch(c);
    const qreal step = size * ((ch == bar) ? 0.5 : 1.0);
    const QRectF em = EmBox(font, ch, {0, 0});
    const QPointF origin =
        dense ? QPointF(std::round(text_box.center().x() - em.center().x()), std::round(y - em.top())) : -em.center();
    QPainterPath glyph = TextPath(font, ch, origin);
    if (ch == bar) glyph = QTransform().rotate(90).map(glyph);
    column.addPath(dense ? glyph : glyph.translated(text_box.center().x(), y + step / 2));
    y += step;
  }
  p.fillPath(column, Rgb(look.text));
  if (!dense) {
    p.strokePath(column, QPen(Rgb(look.text), size > 12 ? 1.1 : 0.9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  }
}

}  // namespace sheets
