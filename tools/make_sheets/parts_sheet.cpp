// The parts sheet, assembled: every piece at the place the game cuts it from.
#include <QGlyphRun>
#include <QPainter>
#include <vector>

#include "tools/make_sheets/paint_kit.h"
#include "tools/make_sheets/parts_art.h"
#include "tools/make_sheets/sheets.h"

namespace sheets {
namespace {

// Digits are drawn as pixel patterns rather than from a font: at 14 × 16 and 10 × 12 a font
// loses its shape once the edges are made hard, and these must stay crisp over any background.
const std::vector<std::vector<std::string>> kBigDigits = {
    {"..######..", ".########.", "###....###", "###....###", "###....###", "###....###", "###....###", "###....###",
     "###....###", "###....###", "###....###", "###....###", ".########.", "..######.."},
    {"....###...", "..#####...", ".######...", "....###...", "....###...", "....###...", "....###...", "....###...",
     "....###...", "....###...", "....###...", "....###...", ".########.", ".########."},
    {"..######..", ".########.", "###....###", ".......###", ".......###", "......###.", ".....###..", "....###...",
     "...###....", "..###.....", ".###......", "###.......", "##########", "##########"},
    {"..######..", ".########.", "###....###", ".......###", ".......###", "....#####.", "....#####.", ".......###",
     ".......###", ".......###", ".......###", "###....###", ".########.", "..######.."},
    {".....####.", "....#####.", "...######.", "..###.###.", ".###..###.", "###...###.", "###...###.", "##########",
     "##########", "......###.", "......###.", "......###.", "......###.", "......###."},
    {"##########", "##########", "###.......", "###.......", "###.......", "########..", "#########.", ".......###",
     ".......###", ".......###", ".......###", "###....###", ".########.", "..######.."},
    {"..######..", ".########.", "###....###", "###.......", "###.......", "########..", "#########.", "###....###",
     "###....###", "###....###", "###....###", "###....###", ".########.", "..######.."},
    {"##########", "##########", "###....###", ".......###", "......###.", "......###.", ".....###..", ".....###..",
     "....###...", "....###...", "....###...", "....###...", "....###...", "....###..."},
    {"..######..", ".########.", "###....###", "###....###", "###....###", ".########.", ".########.", "###....###",
     "###....###", "###....###", "###....###", "###....###", ".########.", "..######.."},
    {"..######..", ".########.", "###....###", "###....###", "###....###", "###....###", ".#########", "..########",
     ".......###", ".......###", ".......###", "###....###", ".########.", "..######.."},
};

// Indexed by digit value. Six columns by ten rows, set at (2, 1) of a 10 × 12 cell, leave room for
// the outline, which reaches columns 1..8 and rows 0..11. Columns 0 and 9 stay clear, so
// neighbouring digits keep two clear columns between them.
const std::vector<std::vector<std::string>> kSmallDigits = {
    {".####.", "##..##", "##..##", "##..##", "##..##", "##..##", "##..##", "##..##", "##..##", ".####."},
    {"..##..", ".###..", "####..", "..##..", "..##..", "..##..", "..##..", "..##..", "..##..", "######"},
    {".####.", "##..##", "....##", "....##", "...##.", "..##..", ".##...", "##....", "##....", "######"},
    {".####.", "##..##", "....##", "....##", "..###.", "....##", "....##", "....##", "##..##", ".####."},
    {"...##.", "..###.", ".####.", "##.##.", "##.##.", "######", "...##.", "...##.", "...##.", "...##."},
    {"######", "##....", "##....", "#####.", "....##", "....##", "....##", "....##", "##..##", ".####."},
    {".####.", "##..##", "##....", "#####.", "##..##", "##..##", "##..##", "##..##", "##..##", ".####."},
    {"######", "##..##", "....##", "...##.", "...##.", "..##..", "..##..", "..##..", "..##..", "..##.."},
    {".####.", "##..##", "##..##", "##..##", ".####.", "##..##", "##..##", "##..##", "##..##", ".####."},
    {".####.", "##..##", "##..##", "##..##", "##..##", ".#####", "....##", "....##", "##..##", ".####."},
};

// Five by twelve, set at (1, 1) of a 7 × 14 cell. The outline then takes columns 0 and 6 and rows
// 0 and 13, so a larger pattern would need a larger cell.
const std::vector<std::string> kOpenBracket = {"...##", "..##.", ".##..", ".##..", "##...", "##...",
                                               "##...", "##...", ".##..", ".##..", "..##.", "...##"};
const std::vector<std::string> kCloseBracket = {"##...", ".##..", "..##.", "..##.", "...##", "...##",
                                                "...##", "...##", "..##.", "..##.", ".##..", "##..."};

// Light on the upper rows, the full colour below: the one soft shade of every label and digit.
std::function<QColor(int, int)> TwoTone(unsigned light, unsigned body, int split) {
  // Captured by value, since the returned function outlives these parameters. The split counts
  // rows of the whole piece, not of the ink: a pattern placed at y = 1 with split 5 gets four
  // light rows.
  return [=](int, int y) { return Rgb(y < split ? light : body); };
}

// Picture and mask both live on the one sheet, so each piece needs two free areas of the same
// size. A masked copy must read them from exactly these two corners.
void PutMasked(QImage& sheet, const Masked& m, QPoint picture, QPoint mask) {
  Put(sheet, m.picture, picture.x(), picture.y());
  Put(sheet, m.mask, mask.x(), mask.y());
}

Masked LatinLabel(const QString& text, QSize size, unsigned light, unsigned body) {
  // The size of 40 is only a working size: FitPath scales the outline to the box, and the letter
  // spacing of 1.5 shrinks with it. The box stays one pixel inside the piece on each side, which
  // is where OutlinedPiece puts its ring.
  const QPainterPath path =
      FitPath(TextPath(Font(Face::kBlack, 40), text, {}, 1.5), QRectF(1, 1, size.width() - 2, size.height() - 2));
  return OutlinedPiece(Coverage(size, path), TwoTone(light, body, size.height() / 2), Rgb(pal::kInk), 110);
}

// Small Japanese labels are set with the font's own hinting at a whole pixel size, which keeps
// the strokes of 難 and 題 apart far better than scaling an outline does.
Masked KanjiLabel(const QString& text, QSize size, unsigned light, unsigned body, qreal px) {
  // The size must be a whole number of pixels for the hinting to pay off, and the outline is then
  // used unscaled as long as it fits.
  const QRawFont font = Font(Face::kBold, px, true);
  QPainterPath path = TextPath(font, text);
  const QRectF ink = path.boundingRect();
  // Only whole-pixel moves keep the hinted strokes on the pixel grid. With a width of 43 and ink
  // 36 wide starting at 1, the exact centre asks for 2.5, which is rounded to 3; half a pixel
  // would blur every upright stroke.
  const QPointF shift(std::round((size.width() - ink.width()) / 2.0 - ink.left()),
                      std::round((size.height() - ink.height()) / 2.0 - ink.top()));
  path.translate(shift);
  // Text too wide to leave a pixel for the outline at both sides (more than 41 in a 43-wide label)
  // is scaled down after all, giving up the hinted grid for a complete outline.
  if (path.boundingRect().width() > size.width() - 2) {
    path = FitPath(path, QRectF(1, 1, size.width() - 2, size.height() - 2));
  }
  return OutlinedPiece(Coverage(size, path), TwoTone(light, body, size.height() / 2), Rgb(pal::kInk), 120);
}

Masked Pattern(const std::vector<std::string>& rows, QSize size, int x, int y, unsigned light, unsigned body,
               int split) {
  // The map holds only full or empty pixels, so the default threshold cuts nothing off and the
  // pattern comes out exactly as typed. Its offset must leave a free pixel on each side for the
  // outline.
  return OutlinedPiece(CoverageFromRows(size, rows, x, y), TwoTone(light, body, split), Rgb(pal::kInk));
}

// A key-sized frame with an open middle. The band is four pixels wide, from 1 to 5, with an
// outline pixel outside it and another inside the hole; the rest of the hole stays white in the
// mask, so the key beneath shows through.
Masked HintFrame() {
  QPainterPath ring;
  ring.addRoundedRect(QRectF(1, 1, 30, 30), 5, 5);
  QPainterPath inner;
  inner.addRoundedRect(QRectF(5, 5, 22, 22), 2, 2);
  ring = ring.subtracted(inner);
  // Pixels with x + y under 30 are light, which lights the upper left corner. Without the diagonal
  // ring the outline grows only sideways, up and down, so it stays thin at the rounded corners.
  return OutlinedPiece(
      Coverage({32, 32}, ring), [](int x, int y) { return Rgb(x + y < 30 ? 0xffb6de : 0xff4fae); }, Rgb(pal::kInk), 128,
      false);
}

// Built like HintFrame but at card size, 40 × 54, so it can be laid over a card face and leave the
// letter visible.
Masked MissedFrame() {
  QPainterPath ring;
  ring.addRoundedRect(QRectF(1, 1, 38, 52), 4, 4);
  QPainterPath inner;
  inner.addRoundedRect(QRectF(5, 5, 30, 44), 2, 2);
  ring = ring.subtracted(inner);
  return OutlinedPiece(
      Coverage({40, 54}, ring), [](int x, int y) { return Rgb(x + y < 38 ? 0x9fd2ff : 0x2f7dff); }, Rgb(pal::kInk), 128,
      false);
}

Masked GameOverCaption() {
  QImage cov(47, 31, QImage::Format_Grayscale8);
  cov.fill(0);
  // The two words get boxes of rows 1..13 and 16..28. With their outlines they fill rows 0..14 and
  // 15..29, so the rings touch but do not run into each other's letters.
  QPainterPath game = FitPath(TextPath(Font(Face::kBlack, 30), "GAME", {}, 1), QRectF(2, 1, 43, 13));
  QPainterPath over = FitPath(TextPath(Font(Face::kBlack, 30), "OVER", {}, 1), QRectF(2, 16, 43, 13));
  game.addPath(over);
  // The remainder by 15 restarts the light band for the second word: row 16 counts as row 1, so
  // the tops of both words are shaded alike.
  return OutlinedPiece(
      Coverage({47, 31}, game), [](int, int y) { return Rgb((y % 15) < 6 ? 0xff9a8a : 0xff3b3b); }, Rgb(pal::kInk));
}

Masked ScreamCaption() {
  QImage layer(47, 31, QImage::Format_ARGB32_Premultiplied);
  layer.fill(Qt::transparent);
  QPainter p(&layer);
  p.setRenderHint(QPainter::Antialiasing, true);
  // A jagged shout bubble.
  QPainterPath burst;
  const QPointF c(23.5, 15.5);
  // Eighteen points, 20 degrees apart, switch between a long and a short radius and so give nine
  // spikes. The long radii of 22.5 and 15 keep the tips inside the 47 × 31 layer.
  for (int i = 0; i < 18; ++i) {
    const double a = i * M_PI / 9;
    const double rx = (i % 2 == 0) ? 22.5 : 17.0;
    const double ry = (i % 2 == 0) ? 15.0 : 11.0;
    const QPointF pt = c + QPointF(rx * std::cos(a), ry * std::sin(a));
    if (i == 0)
      burst.moveTo(pt);
    else
      burst.lineTo(pt);
  }
  burst.closeSubpath();
  p.fillPath(burst, Rgb(pal::kInk));
  // The transform applies last call first: the shape is moved to the origin, scaled, then moved
  // back, so it shrinks about its own centre. The two factors differ to keep the dark rim even:
  // 22.5 × 0.1 is 2.25 pixels across and 15 × 0.14 is 2.1 down.
  p.fillPath(QTransform().translate(c.x(), c.y()).scale(0.9, 0.86).translate(-c.x(), -c.y()).map(burst), Rgb(0xfff6b0));
  const QPainterPath text = FitPath(TextPath(Font(Face::kDisplay, 20), "ギャー!"), QRectF(10, 9, 27, 13));
  // Stroked before it is filled: the fill covers the inner half of the pen, leaving about 0.6
  // pixel of ink around the letters without thinning them.
  p.strokePath(text, QPen(Rgb(pal::kInk), 1.2));
  p.fillPath(text, Rgb(0xe8202c));
  // The painter must be finished before the layer's pixels are read.
  p.end();
  // The soft edges are cut at half alpha, since a masked copy can only show a pixel or leave it
  // out.
  return PieceFromLayer(layer, 128);
}

QImage EmptySlotPanel() {
  QImage img = Canvas(40, 54, Rgb(pal::kWood));
  QPainter p(&img);
  // Each rectangle leaves a rim of the one before it, so the order matters. Dark stays along the
  // top and left and light along the bottom and right, which makes the slot look sunken.
  p.fillRect(QRect(0, 0, 40, 54), Rgb(pal::kWoodDeep));
  p.fillRect(QRect(1, 1, 39, 53), Rgb(pal::kWoodLight));
  p.fillRect(QRect(1, 1, 38, 52), Rgb(pal::kWoodShade));
  p.fillRect(QRect(2, 2, 36, 50), Rgb(pal::kWood));
  // Vertical grain, as on a plank set upright.
  for (const int x : {8, 15, 23, 31}) p.fillRect(QRect(x, 5, 1, 44), Rgb(0xc08449));
  p.fillRect(QRect(19, 3, 1, 20), Rgb(0xc08449));
  return img;
}

// The card seen from its side: four columns, 18..21, centred in a card-sized cell. It is opaque,
// with the hole's colour around it, so it needs no mask.
QImage CardOnEdge() {
  QImage img = Canvas(40, 54, Rgb(pal::kHole));
  QPainter p(&img);
  p.fillRect(QRect(19, 2, 2, 50), Qt::white);
  p.fillRect(QRect(18, 4, 1, 46), Rgb(0x8a8a9a));
  p.fillRect(QRect(21, 4, 1, 46), Rgb(0x5a5a6a));
  return img;
}

}  // namespace

// Opaque and without a mask, so it blends in only on a background of the same brown.
QImage DrawHelpPanel() {
  QImage img = Canvas(127, 148, Rgb(pal::kHelpBrown));
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing, true);
  // The title on a little marquee plate, as on the board.
  const QRectF plate(4, 2, 119, 19);
  QPainterPath outer;
  outer.addRoundedRect(plate.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
  p.fillPath(outer, Rgb(pal::kInk));
  QPainterPath rim;
  rim.addRoundedRect(plate.adjusted(1, 1, -1, -1), 3.5, 3.5);
  p.fillPath(rim, Rgb(pal::kGold));
  // Two pixels further in than the gold, which leaves the gold as a rim. The title is then stroked
  // before it is filled, so that its outline does not eat into the letters.
  p.fillRect(plate.adjusted(3, 3, -3, -3), Rgb(pal::kCurtainDeep));
  const QPainterPath title = FitPath(TextPath(Font(Face::kDisplay, 20), "VOLKARIN", {}, 0.5), QRectF(10, 5, 107, 13));
  p.strokePath(title, QPen(Rgb(pal::kInk), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.fillPath(title, Rgb(pal::kGold));

  // Four numbered lines; the space under the title is left bare for the version text.
  const QString lines[4][2] = {
      {"「はじめ」をおして", "ゲームスタート！"},
      {"かくれた もじを", "キーで あてよう！"},
      {"16かい ミスで", "ヒントが ピンクに！"},
      {"20かい ミスで", "おちて さけぶ！"},
  };
  const QRawFont font = Font(Face::kMedium, 11, true);
  const QRawFont digit = Font(Face::kBlack, 10, true);
  for (int i = 0; i < 4; ++i) {
    // Entries are 27 pixels apart, and the two rows within one are 13 apart. The last starts at
    // 119 and has its lower baseline at 119 + 10 + 13 = 142, which just fits the height of 148.
    const int top = 38 + 27 * i;
    // Number badge.
    QPainterPath badge;
    badge.addEllipse(QPointF(8.5, top + 6.5), 5.5, 5.5);
    p.fillPath(badge, Rgb(pal::kInk));
    QPainterPath badge_in;
    badge_in.addEllipse(QPointF(8.5, top + 6.5), 4.5, 4.5);
    p.fillPath(badge_in, Rgb(pal::kGold));
    const QPainterPath num = FitPath(TextPath(digit, QString::number(i + 1)), QRectF(6, top + 3, 5, 7.5));
    p.fillPath(num, Rgb(pal::kInk));
    for (int row = 0; row < 2; ++row) {
      // Hinted glyphs at a whole pixel size and a whole pixel baseline stay sharp at this size.
      QGlyphRun run;
      run.setRawFont(font);
      // Glyphs also notes characters the font lacks, so text drawn as a glyph run is checked like
      // text drawn as an outline.
      const QList<quint32> glyphs = Glyphs(font, lines[i][row]);
      QList<QPointF> positions;
      qreal x = 0;
      const QList<QPointF> advances = font.advancesForGlyphIndexes(glyphs);
      for (qsizetype g = 0; g < glyphs.size(); ++g) {
        positions.push_back({x, 0});
        // Each advance is rounded on its own, so every glyph starts on a whole pixel; summing the
        // exact widths would let later glyphs drift between pixels and blur.
        x += std::round(advances[g].x());
      }
      run.setGlyphIndexes(glyphs);
      run.setPositions(positions);
      const QPointF origin(row == 0 ? 17 : 19, top + 10 + 13 * row);
      p.setPen(Rgb(0x3d1a00));
      // The dark copy goes first, one pixel right and down, so that the light text lies on top of
      // its shadow.
      p.drawGlyphRun(origin + QPointF(1, 1), run);
      p.setPen(Rgb(0xfff3d2));
      p.drawGlyphRun(origin, run);
    }
  }
  return img;
}

// Has to be called, and has to return an empty string, before DrawPartsSheet, because the labels,
// captions and help panel ask for faces that must already be loaded.
std::string PrepareFonts() { return LoadFonts(); }

QImage DrawPartsSheet() {
  QImage sheet = Canvas(kPartsWidth, kPartsHeight);

  // The board and the figure at rest on it.
  const QImage backdrop = DrawBackdrop();
  // A separate copy, so the backdrop stays free of ropes and figure. Each pose is painted over
  // that bare backdrop; cutting the frames from the finished board would leave the resting figure
  // behind them.
  QImage board = backdrop;
  DrawRopesAboveFrame(board);
  Put(board, DrawFigureFrame(backdrop, Pose::kRest), place::kFigure.x(), place::kFigure.y());
  Put(sheet, board, 0, 0);

  // The other seven frames.
  const struct {
    Pose pose;
    int x, y;
  } frames[] = {
      {Pose::kCalm, 0, 290},        {Pose::kWorried, 108, 290}, {Pose::kStruggleA, 216, 290},
      {Pose::kStruggleB, 324, 290}, {Pose::kFallenA, 432, 290}, {Pose::kFallenB, 0, 438},
      {Pose::kCheer, 108, 438},
  };
  // Every frame is an opaque 108 × 148 block, five to a row. The resting pose has no block here,
  // because it is cut from the board itself at (219, 5).
  for (const auto& f : frames) Put(sheet, DrawFigureFrame(backdrop, f.pose), f.x, f.y);

  Put(sheet, DrawHelpPanel(), 324, 438);
  // The captions are 47 wide, so the picture fills columns 451..497 and the mask 498..544, up to
  // the edge of the 545-wide board above.
  PutMasked(sheet, GameOverCaption(), {451, 438}, {498, 438});
  PutMasked(sheet, ScreamCaption(), {451, 469}, {498, 469});
  PutMasked(sheet, HintFrame(), {481, 500}, {513, 500});
  PutMasked(sheet, MissedFrame(), {465, 532}, {505, 532});

  // Buttons are drawn over copies of the board at the places they are shown, so they sit on
  // the curtain without a seam.
  QImage strip = board.copy(place::kStrip);
  const ButtonColour colours[5] = {ButtonColour::kYellow, ButtonColour::kBlue, ButtonColour::kGreen,
                                   ButtonColour::kOrange, ButtonColour::kPink};
  const QString captions[5] = {"はじめ", "設定", "応募", "ホームページ", "おわり"};
  for (int i = 0; i < 5; ++i) {
    // Zones are given in screen coordinates, and the strip's corner is passed as origin to convert
    // them: the first button, at screen column 376, lands in column 2 of the strip.
    DrawButton(strip, place::kStrip.topLeft(), place::kZones[i][0], place::kZones[i][1], colours[i], captions[i]);
  }
  Put(sheet, strip, 0, 586);  // its right end, (132, 586)-(171, 653), is also the quit button
  // Both next buttons use the first button's zone and differ only in caption. Each is drawn on its
  // own fresh copy of the board, so neither shows traces of the other.
  QImage next_q = board.copy(place::kNextButton);
  DrawButton(next_q, place::kNextButton.topLeft(), place::kZones[0][0], place::kZones[0][1], ButtonColour::kYellow,
             "次問題");
  Put(sheet, next_q, 171, 586);
  QImage next = board.copy(place::kNextButton);
  DrawButton(next, place::kNextButton.topLeft(), place::kZones[0][0], place::kZones[0][1], ButtonColour::kYellow,
             "つぎ");
  Put(sheet, next, 201, 586);
  QImage settings = board.copy(place::kPlaySettings);
  DrawButton(settings, place::kPlaySettings.topLeft(), place::kZones[3][0], place::kZones[3][1], ButtonColour::kBlue,
             "設定");
  Put(sheet, settings, 231, 586);
  // The lit meter goes on after the settings button: they share a column, which on screen the
  // quit button always covers.
  Put(sheet, DrawMeter(true), 263, 586);
  // Card-sized and plain: a straight copy replaces whatever card stood in the slot.
  Put(sheet, EmptySlotPanel(), 465, 586);
  Put(sheet, CardOnEdge(), 505, 586);

  // Labels of the level and the date.
  PutMasked(sheet, KanjiLabel("こども", {43, 15}, 0xd9ffc9, 0x7cf06a, 13), {263, 614}, {263, 629});
  // Each of these labels has its mask directly below it, 15 rows down. The pictures start at row
  // 614, right under the meter, which ends at 586 + 27 = 613.
  PutMasked(sheet, KanjiLabel("おとな", {43, 15}, 0xffe0b3, 0xffa040, 13), {306, 614}, {306, 629});
  PutMasked(sheet, KanjiLabel("年月日", {43, 15}, pal::kLabelLight, pal::kLabel, 13), {349, 614}, {349, 629});
  PutMasked(sheet, KanjiLabel("難易度", {43, 15}, pal::kLabelLight, pal::kLabel, 13), {396, 614}, {396, 629});
  PutMasked(sheet, Pattern(kOpenBracket, {7, 14}, 1, 1, pal::kMagentaLight, pal::kMagenta, 5), {439, 615}, {439, 630});
  PutMasked(sheet, Pattern(kCloseBracket, {7, 14}, 1, 1, pal::kMagentaLight, pal::kMagenta, 5), {446, 615}, {446, 630});

  // Score labels and both digit sets.
  PutMasked(sheet, LatinLabel("HI-SCORE", {91, 16}, pal::kLabelLight, pal::kLabel), {0, 653}, {0, 669});
  PutMasked(sheet, LatinLabel("SCORE", {67, 16}, pal::kLabelLight, pal::kLabel), {91, 653}, {91, 669});
  PutMasked(sheet, LatinLabel("BONUS", {69, 16}, pal::kLabelLight, pal::kLabel), {158, 653}, {158, 669});
  for (int d = 0; d < 10; ++d) {
    // A digit is found by its value alone: 7 lies at 227 + 14 × 7 = 325. The ten cells end at
    // column 366, and the question label starts at 367.
    PutMasked(sheet, Pattern(kBigDigits[d], {14, 16}, 2, 1, pal::kMagentaLight, pal::kMagenta, 5), {227 + 14 * d, 653},
              {227 + 14 * d, 669});
    // The small digits begin one row lower than the big ones, at 654, with their masks at 670;
    // whoever reads them must use these rows.
    PutMasked(sheet, Pattern(kSmallDigits[d], {10, 12}, 2, 1, pal::kMagentaLight, pal::kMagenta, 4),
              {418 + 10 * d, 654}, {418 + 10 * d, 670});
  }
  PutMasked(sheet, KanjiLabel("問題No.", {50, 14}, pal::kLabelLight, pal::kLabel, 12), {367, 653}, {367, 669});
  return sheet;
}

}  // namespace sheets
