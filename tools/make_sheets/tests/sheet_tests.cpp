// Checks on the committed sprite sheets: the game cuts every picture from fixed rectangles, so
// a piece drawn one pixel off, a mask with a grey pixel or a frame that does not fit the board
// shows on the player's screen. The last test redraws the sheets and compares them with what
// is committed, so the pictures and the code that draws them cannot drift apart.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <array>
#include <set>
#include <string>
#include <vector>

#include "game/kana.h"
#include "tools/make_sheets/sheets.h"

namespace {

QImage Load(const char* name) {
  QImage img(QString::fromUtf8(VOLKARIN_SHEETS_DIR) + "/" + name);
  return img.convertToFormat(QImage::Format_RGB32);
}

class Sheets : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    key_ = new QImage(Load("Image_Key.png"));
    card_ = new QImage(Load("Image_card.png"));
    parts_ = new QImage(Load("Image_parts.png"));
  }
  static void TearDownTestSuite() {
    delete key_;
    delete card_;
    delete parts_;
  }
  static const QImage& key() { return *key_; }
  static const QImage& card() { return *card_; }
  static const QImage& parts() { return *parts_; }

 private:
  static inline QImage* key_ = nullptr;
  static inline QImage* card_ = nullptr;
  static inline QImage* parts_ = nullptr;
};

QRgb Px(const QImage& img, int x, int y) { return img.pixel(x, y) & 0x00ffffffu; }

bool SameRect(const QImage& a, QRect ra, const QImage& b, QPoint at_b) {
  for (int y = 0; y < ra.height(); ++y) {
    for (int x = 0; x < ra.width(); ++x) {
      if (Px(a, ra.x() + x, ra.y() + y) != Px(b, at_b.x() + x, at_b.y() + y)) return false;
    }
  }
  return true;
}

int Luma(QRgb c) { return (299 * qRed(c) + 587 * qGreen(c) + 114 * qBlue(c)) / 1000; }

constexpr QRgb kWhite = 0xffffff;
constexpr QRgb kBlack = 0x000000;

TEST_F(Sheets, HaveTheSizesTheGameCutsFrom) {
  const struct {
    const QImage& img;
    int w, h;
    const char* name;
  } cases[] = {{key(), 544, 320, "keys"}, {card(), 680, 270, "cards"}, {parts(), 545, 685, "parts"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.img.isNull()) << "sheet did not load";
    EXPECT_EQ(c.img.width(), c.w);
    EXPECT_EQ(c.img.height(), c.h);
  }
}

// Every masked picture: its mask pure black or pure white, the picture pure white under white
// mask pixels (else the masked copy would tint the background), something opaque, and for the
// frames a clear middle.
TEST_F(Sheets, MaskedPicturesKeepTheMaskRule) {
  struct Piece {
    std::string name;
    QPoint picture, mask;
    QSize size;
    bool clear_middle;
  };
  std::vector<Piece> pieces = {
      {"HI-SCORE", {0, 653}, {0, 669}, {91, 16}, false},
      {"SCORE", {91, 653}, {91, 669}, {67, 16}, false},
      {"BONUS", {158, 653}, {158, 669}, {69, 16}, false},
      {"question number", {367, 653}, {367, 669}, {50, 14}, false},
      {"kids", {263, 614}, {263, 629}, {43, 15}, false},
      {"adults", {306, 614}, {306, 629}, {43, 15}, false},
      {"date", {349, 614}, {349, 629}, {43, 15}, false},
      {"difficulty", {396, 614}, {396, 629}, {43, 15}, false},
      {"(", {439, 615}, {439, 630}, {7, 14}, false},
      {")", {446, 615}, {446, 630}, {7, 14}, false},
      {"hint frame", {481, 500}, {513, 500}, {32, 32}, true},
      {"missed-card frame", {465, 532}, {505, 532}, {40, 54}, true},
      {"game over", {451, 438}, {498, 438}, {47, 31}, false},
      {"scream", {451, 469}, {498, 469}, {47, 31}, false},
  };
  for (int d = 0; d < 10; ++d) {
    pieces.push_back({"big " + std::to_string(d), {227 + 14 * d, 653}, {227 + 14 * d, 669}, {14, 16}, false});
    pieces.push_back({"small " + std::to_string(d), {418 + 10 * d, 654}, {418 + 10 * d, 670}, {10, 12}, false});
  }
  for (const Piece& piece : pieces) {
    SCOPED_TRACE(piece.name);
    int opaque = 0, bad_mask = 0, tinted = 0;
    for (int y = 0; y < piece.size.height(); ++y) {
      for (int x = 0; x < piece.size.width(); ++x) {
        const QRgb m = Px(parts(), piece.mask.x() + x, piece.mask.y() + y);
        const QRgb p = Px(parts(), piece.picture.x() + x, piece.picture.y() + y);
        if (m == kBlack)
          ++opaque;
        else if (m != kWhite)
          ++bad_mask;
        else if (p != kWhite)
          ++tinted;
      }
    }
    EXPECT_EQ(bad_mask, 0) << "mask pixels that are neither black nor white";
    EXPECT_EQ(tinted, 0) << "picture pixels not white where the mask is white";
    EXPECT_GT(opaque, 0) << "nothing would show";
    if (piece.clear_middle) {
      const int cx = piece.size.width() / 2, cy = piece.size.height() / 2;
      EXPECT_EQ(Px(parts(), piece.mask.x() + cx, piece.mask.y() + cy), kWhite) << "frame not clear inside";
    }
  }
}

// Each frame is copied whole over the board's figure place at (219, 5); its outermost pixels must
// be the board's there, or the player sees a seam each time the figure moves. The frames must
// also all differ, one picture per mood.
TEST_F(Sheets, FigureFramesFitTheBoardWithoutSeams) {
  const QRect place(219, 5, 108, 148);
  const std::array<std::pair<const char*, QPoint>, 8> frames = {{{"rest", {219, 5}},
                                                                 {"calm", {0, 290}},
                                                                 {"worried", {108, 290}},
                                                                 {"struggle A", {216, 290}},
                                                                 {"struggle B", {324, 290}},
                                                                 {"fallen A", {432, 290}},
                                                                 {"fallen B", {0, 438}},
                                                                 {"cheer", {108, 438}}}};
  for (std::size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE(frames[i].first);
    const QPoint f = frames[i].second;
    int seam = 0;
    for (int x = 0; x < place.width(); ++x) {
      for (const int y : {0, place.height() - 1}) {
        if (Px(parts(), f.x() + x, f.y() + y) != Px(parts(), place.x() + x, place.y() + y)) ++seam;
      }
    }
    for (int y = 0; y < place.height(); ++y) {
      for (const int x : {0, place.width() - 1}) {
        if (Px(parts(), f.x() + x, f.y() + y) != Px(parts(), place.x() + x, place.y() + y)) ++seam;
      }
    }
    EXPECT_EQ(seam, 0) << "edge pixels that differ from the board";
    for (std::size_t j = 0; j < i; ++j) {
      EXPECT_FALSE(SameRect(parts(), QRect(f, place.size()), parts(), frames[j].second))
          << "same picture as " << frames[j].first;
    }
  }
}

// Lighting k bars copies the lit strip's first (sum of k widths) columns over the board's meter.
// Lit and unlit bars must cover the same pixels, and no bar may touch the edge of its own width,
// so that a cut between two bars never leaves a sliver of the wrong colour.
TEST_F(Sheets, LitMeterBarsLineUpWithTheUnlitBars) {
  constexpr std::array<int, 20> widths = {9, 9, 9, 9, 8, 9, 9, 8, 9, 9, 9, 8, 9, 9, 9, 8, 9, 9, 9, 6};
  const QPoint unlit(8, 100), lit(263, 586);
  auto cyan = [](QRgb c) { return qBlue(c) > qRed(c) + 60 && qGreen(c) > qRed(c) + 60; };
  auto red = [](QRgb c) { return qRed(c) > qGreen(c) + 80 && qRed(c) > qBlue(c) + 80; };
  int left = 0;
  for (std::size_t bar = 0; bar < widths.size(); ++bar) {
    SCOPED_TRACE("bar " + std::to_string(bar + 1));
    int cyan_px = 0, red_px = 0, mismatched = 0, on_edge = 0;
    for (int x = left; x < left + widths[bar]; ++x) {
      for (int y = 0; y < 28; ++y) {
        const QRgb u = Px(parts(), unlit.x() + x, unlit.y() + y);
        const QRgb l = Px(parts(), lit.x() + x, lit.y() + y);
        cyan_px += cyan(u);
        red_px += red(l);
        if (cyan(u) != red(l) || (!cyan(u) && u != l)) ++mismatched;
        if ((x == left || x == left + widths[bar] - 1) && (cyan(u) || red(l))) ++on_edge;
      }
    }
    EXPECT_GT(cyan_px, 0) << "no unlit bar";
    EXPECT_GT(red_px, 0) << "no lit bar";
    EXPECT_EQ(mismatched, 0) << "lit and unlit bars do not cover the same pixels";
    EXPECT_EQ(on_edge, 0) << "bar touches the edge of its width";
    left += widths[bar];
  }
  EXPECT_EQ(left, 173);
}

// The four blank codes show the same plain key; every kana key differs from it and from every
// other key (a missing glyph would make two keys alike), in both halves.
TEST_F(Sheets, KeysCarryTheirKanaAndBlankKeysStayBlank) {
  for (const int half : {0, 160}) {
    SCOPED_TRACE(half == 0 ? "raised half" : "used half");
    auto cell = [half](int code) {
      return QRect(32 * kana::FromLeft(kana::Column(code)), half + 32 * kana::Row(code), 32, 32);
    };
    const QImage blank = key().copy(cell(36));
    for (const int code : {38, 46, 47}) EXPECT_EQ(key().copy(cell(code)), blank) << "blank code " << code;
    std::set<std::vector<QRgb>> seen;
    for (int code = 0; code < kana::kCodeCount; ++code) {
      if (kana::IsBlank(code)) continue;
      const QImage k = key().copy(cell(code));
      EXPECT_NE(k, blank) << "code " << code << " looks like a blank key";
      std::vector<QRgb> px;
      for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) px.push_back(Px(k, x, y));
      EXPECT_TRUE(seen.insert(px).second) << "code " << code << " looks like another key";
    }
  }
  for (int code = 0; code < kana::kCodeCount; ++code) {
    const QPoint at(32 * kana::FromLeft(kana::Column(code)), 32 * kana::Row(code));
    EXPECT_FALSE(SameRect(key(), QRect(at, QSize(32, 32)), key(), at + QPoint(0, 160)))
        << "code " << code << " has no used look";
  }
}

// Every card cell is its own picture: the faces, the face-down card in the cell of code 36 and
// the three bonus cards.
TEST_F(Sheets, EveryCardIsDistinct) {
  std::set<std::vector<QRgb>> seen;
  for (int code = 0; code < kana::kCodeCount; ++code) {
    std::vector<QRgb> px;
    const int x0 = 40 * kana::FromLeft(kana::Column(code)), y0 = 54 * kana::Row(code);
    for (int y = 0; y < 54; ++y)
      for (int x = 0; x < 40; ++x) px.push_back(Px(card(), x0 + x, y0 + y));
    EXPECT_TRUE(seen.insert(px).second) << "card of code " << code << " repeats another";
  }
}

// The slots' pictures cover 40 × 54 inside 44 × 58 holes; the two-pixel rim left around every
// slot must be dark, and the empty-slot panel must not be.
TEST_F(Sheets, CardHolesLeaveADarkRimAroundEverySlot) {
  for (int s = 0; s < 10; ++s) {
    SCOPED_TRACE("slot " + std::to_string(s));
    const QRect hole(13 + 53 * s, 204, 44, 58);
    const QRect slot(15 + 53 * s, 206, 40, 54);
    int light = 0;
    for (int y = hole.top(); y <= hole.bottom(); ++y) {
      for (int x = hole.left(); x <= hole.right(); ++x) {
        if (!slot.contains(x, y) && Luma(Px(parts(), x, y)) > 60) ++light;
      }
    }
    EXPECT_EQ(light, 0) << "rim pixels that are not dark";
  }
  long sum = 0;
  for (int y = 0; y < 54; ++y)
    for (int x = 0; x < 40; ++x) sum += Luma(Px(parts(), 465 + x, 586 + y));
  EXPECT_GT(sum / (40 * 54), 80) << "the empty-slot panel is too dark to tell from a hole";
}

// The idle strip is copied to (374, 101); each hit zone must have a button under it, and the
// gaps between buttons must show the board, so that hiding the contest button with a piece of
// board, (440, 101)-(472, 168), hides all of it. The single buttons must meet the board at their
// edges where they are drawn.
TEST_F(Sheets, ButtonsSitOnTheirHitZonesAndBlendWithTheBoard) {
  constexpr std::array<std::array<int, 2>, 5> zones = {{{376, 401}, {409, 435}, {443, 470}, {477, 504}, {510, 538}}};
  const QPoint strip(0, 586), dest(374, 101);
  auto strip_px = [&](int sx, int sy) { return Px(parts(), strip.x() + sx - dest.x(), strip.y() + sy - dest.y()); };
  for (std::size_t z = 0; z < zones.size(); ++z) {
    SCOPED_TRACE("zone " + std::to_string(z + 1));
    const int l = zones[z][0], r = zones[z][1];
    int bare = 0;
    for (const int x : {l + 3, (l + r) / 2, r - 3}) {
      for (const int y : {106, 134, 162}) bare += strip_px(x, y) == Px(parts(), x, y);
    }
    EXPECT_EQ(bare, 0) << "points of the zone with no button under them";
    if (z + 1 < zones.size()) {
      int differ = 0;
      for (int x = r + 2; x < zones[z + 1][0]; ++x) {
        for (int y = 101; y < 168; ++y) differ += strip_px(x, y) != Px(parts(), x, y);
      }
      EXPECT_EQ(differ, 0) << "gap after the button does not show the board";
    }
  }
  // The single buttons are plain copies over the board; their edges must be the board's.
  // The settings button's last column is left out: the quit button always covers it on screen,
  // and on the sheet it belongs to the lit meter and the kids label. The column before it is the
  // button's own shadow.
  const struct {
    const char* name;
    QRect piece;
    QPoint at;
    bool check_right;
  } singles[] = {{"next question", {171, 586, 30, 67}, {374, 101}, true},
                 {"next", {201, 586, 30, 67}, {374, 101}, true},
                 {"settings", {231, 586, 32, 67}, {474, 101}, false}};
  for (const auto& s : singles) {
    SCOPED_TRACE(s.name);
    auto differs = [&](int x, int y) {
      return Px(parts(), s.piece.x() + x, s.piece.y() + y) != Px(parts(), s.at.x() + x, s.at.y() + y);
    };
    int seam = 0;
    for (int x = 0; x < s.piece.width(); ++x) seam += differs(x, 0) + differs(x, s.piece.height() - 1);
    for (int y = 0; y < s.piece.height(); ++y)
      seam += differs(0, y) + (s.check_right && differs(s.piece.width() - 1, y));
    EXPECT_EQ(seam, 0) << "edge pixels that differ from the board";
  }
}

// The word HELP must lie exactly where a click opens the help (x 511-539, y 173-180).
TEST_F(Sheets, HelpWordFillsItsHotSpot) {
  QRect letters;
  for (int y = 160; y < 196; ++y) {
    for (int x = 490; x < 545; ++x) {
      const QRgb c = Px(parts(), x, y);
      if (qRed(c) > 235 && qGreen(c) > 235 && qBlue(c) > 235) letters = letters.united(QRect(x, y, 1, 1));
    }
  }
  const QRect hot(511, 173, 29, 8);
  EXPECT_TRUE(hot.contains(letters)) << "letters at " << letters.x() << "," << letters.y() << " " << letters.width()
                                     << "x" << letters.height();
  EXPECT_GE(letters.width(), 24) << "HELP too small for its hot spot";
  EXPECT_EQ(letters.height(), 8);
}

// The about dialog draws the help panel above a band of its own brown (143, 75, 7); the panel's
// bottom row and sides must be that brown so the two read as one picture.
TEST_F(Sheets, HelpPanelMeetsTheDialogsBrownBand) {
  const QRgb brown = qRgb(143, 75, 7) & 0x00ffffffu;
  int off = 0;
  for (int x = 0; x < 127; ++x) off += Px(parts(), 324 + x, 585) != brown;
  for (int y = 30; y < 148; ++y) off += (Px(parts(), 324, 438 + y) != brown) + (Px(parts(), 450, 438 + y) != brown);
  EXPECT_EQ(off, 0);
}

// Redrawing from the code gives exactly the committed pictures.
TEST_F(Sheets, CommittedSheetsAreWhatTheCodeDraws) {
  const std::string missing = sheets::PrepareFonts();
  ASSERT_TRUE(missing.empty()) << "fonts: " << missing;
  const struct {
    const char* name;
    QImage drawn;
    const QImage& committed;
  } cases[] = {{"Image_Key.png", sheets::DrawKeySheet(), key()},
               {"Image_card.png", sheets::DrawCardSheet(), card()},
               {"Image_parts.png", sheets::DrawPartsSheet(), parts()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QImage drawn = c.drawn.convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(drawn.size(), c.committed.size());
    int differ = 0;
    for (int y = 0; y < drawn.height(); ++y)
      for (int x = 0; x < drawn.width(); ++x) differ += Px(drawn, x, y) != Px(c.committed, x, y);
    EXPECT_EQ(differ, 0) << "pixels differ: regenerate with the regenerate_sheets target";
  }
  EXPECT_EQ(sheets::MissingGlyphs(), "") << "text drawn with a font that lacks its glyphs";
}

// The icon: one committed file per size, exactly what the code draws, a square with a clear
// background around the cards (a theme puts it on any colour) and opaque, hard pixels inside.
TEST(Icon, CommittedIconsAreWhatTheCodeDrawsAtEverySize) {
  ASSERT_TRUE(sheets::PrepareFonts().empty());
  for (const int size : sheets::IconSizes()) {
    SCOPED_TRACE(size);
    const QImage committed(QString::fromUtf8(VOLKARIN_ICONS_DIR) + "/volkarin-" + QString::number(size) + ".png");
    ASSERT_FALSE(committed.isNull()) << "missing: regenerate with the regenerate_sheets target";
    ASSERT_EQ(committed.size(), QSize(size, size));
    const QImage a = committed.convertToFormat(QImage::Format_ARGB32);
    const QImage b = sheets::DrawIcon(size).convertToFormat(QImage::Format_ARGB32);
    int differ = 0, opaque = 0, clear = 0;
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) {
        differ += a.pixel(x, y) != b.pixel(x, y);
        opaque += qAlpha(a.pixel(x, y)) == 255;
        clear += qAlpha(a.pixel(x, y)) == 0;
      }
    }
    EXPECT_EQ(differ, 0) << "pixels differ: regenerate with the regenerate_sheets target";
    EXPECT_EQ(qAlpha(a.pixel(0, 0)), 0) << "the corner is background";
    EXPECT_GT(opaque, size * size / 3) << "the cards fill a good part of the square";
    // Small sizes are drawn pixel by pixel: nothing half-transparent that would blur.
    if (size < 32) {
      EXPECT_EQ(opaque + clear, size * size);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
