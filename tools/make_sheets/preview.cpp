// Screens assembled from the sheets with the same plain and masked copies the game makes, so the
// art can be judged where a player sees it: next to everything else, at its real size.
#include <QPainter>
#include <string>
#include <vector>

#include "game/kana.h"
#include "tools/make_sheets/paint_kit.h"
#include "tools/make_sheets/parts_art.h"
#include "tools/make_sheets/sheets.h"

namespace sheets {
namespace {

// Stands in for the game's screen. Later copies simply cover earlier ones, so Board has to come
// first and overlays such as frames and hints after the cards or keys they lie on.
class Screen {
 public:
  // All sheets are brought to one pixel format, so that the bit operations in Masked work on plain
  // colour values.
  Screen(const QImage& key, const QImage& card, const QImage& parts)
      : key_(key.convertToFormat(QImage::Format_RGB32)),
        card_(card.convertToFormat(QImage::Format_RGB32)),
        parts_(parts.convertToFormat(QImage::Format_RGB32)),
        img_(Canvas(544, 450)) {}

  QImage image() const { return img_; }

  void Copy(const QImage& from, QRect src, int x, int y) { PutPart(img_, from, src, x, y); }
  void Parts(QRect src, int x, int y) { Copy(parts_, src, x, y); }

  // picture XOR (mask AND NOT background): the picture where the mask is black, the background elsewhere.
  void Masked(int x, int y, QPoint picture, QPoint mask, int w, int h, bool over_board) {
    for (int j = 0; j < h; ++j) {
      for (int i = 0; i < w; ++i) {
        // Only the right edge is checked; callers must keep the rows and the left side within the
        // picture.
        if (x + i >= img_.width()) continue;
        // The board lies at (0, 0) of the parts sheet, so a screen position is also its sheet
        // position. Reading the background there redraws a label over clean board, while reading
        // the screen keeps what is already drawn, as a frame over a card needs.
        const QRgb bg = over_board ? parts_.pixel(x + i, y + j) : img_.pixel(x + i, y + j);
        const QRgb m = parts_.pixel(mask.x() + i, mask.y() + j);
        const QRgb pic = parts_.pixel(picture.x() + i, picture.y() + j);
        // Under a black mask the result is the picture. Under a white one, background 0x101a45 is
        // inverted to 0xefe5ba, and XOR with the white picture turns it back into 0x101a45; any
        // other picture colour there would spoil the background.
        img_.setPixel(x + i, y + j, 0xff000000u | ((pic ^ (m & ~bg)) & 0x00ffffffu));
      }
    }
  }

  void Number(const std::string& text, int cells, int x, int y, bool big) {
    const int cw = big ? 14 : 10;
    const int ch = big ? 16 : 12;
    // Wipes the given number of cells back to bare board first, so nothing of an earlier number
    // remains. The text is set from the left and may hold digits only, since each character picks
    // a sheet cell.
    Parts(QRect(x, y, cw * cells, ch), x, y);
    for (std::size_t i = 0; i < text.size(); ++i) {
      const int d = text[i] - '0';
      if (big) {
        Masked(x + 14 * static_cast<int>(i), y, {227 + 14 * d, 653}, {227 + 14 * d, 669}, 14, 16, true);
      } else {
        Masked(x + 10 * static_cast<int>(i), y, {418 + 10 * d, 654}, {418 + 10 * d, 670}, 10, 12, true);
      }
    }
  }

  void Board() {
    Parts(QRect(0, 0, 544, 290), 0, 0);
    for (int s = 0; s < 10; ++s) EmptySlot(s);
    Masked(29, 77, {158, 653}, {158, 669}, 69, 16, true);
    Masked(9, 6, {0, 653}, {0, 669}, 91, 16, true);
    Masked(352, 6, {91, 653}, {91, 669}, 67, 16, true);
    Masked(370, 33, {367, 653}, {367, 669}, 50, 14, true);
  }

  // Slots are 53 apart. The card sits two pixels inside its hole, which starts at (13, 204).
  void EmptySlot(int s) { Parts(QRect(465, 586, 40, 54), 15 + 53 * s, 206); }
  void FaceDown(int s) { Copy(card_, QRect(360, 54, 40, 54), 15 + 53 * s, 206); }
  void Face(int s, int code) {
    Copy(card_, QRect(40 * kana::FromLeft(kana::Column(code)), 54 * kana::Row(code), 40, 54), 15 + 53 * s, 206);
  }
  // Drawn over the screen rather than the board, so the card must already be in place.
  void MissedFrame(int s) { Masked(15 + 53 * s, 206, {465, 532}, {505, 532}, 40, 54, false); }

  void Keyboard(const std::vector<int>& used) {
    for (int code = 0; code < kana::kCodeCount; ++code) {
      const bool is_used = std::find(used.begin(), used.end(), code) != used.end();
      const int sx = 32 * kana::FromLeft(kana::Column(code));
      // The used look of a key lies 160 pixels, five rows of 32, below its normal one.
      const int sy = 32 * kana::Row(code) + (is_used ? 160 : 0);
      Copy(key_, QRect(sx, sy, 32, 32), sx, 290 + 32 * kana::Row(code));
    }
  }
  void HintColumn(int column) {
    // Columns count from the right: column 0 is at 512 and column 9 at 224. The keys must be drawn
    // first, as they show through the frames.
    for (int r = 0; r < 5; ++r) Masked(512 - 32 * column, 290 + 32 * r, {481, 500}, {513, 500}, 32, 32, false);
  }

  void IdleButtons() { Parts(QRect(0, 586, 171, 67), 374, 101); }
  void PlayButtons() {
    // Puts bare board back before the two buttons are placed. NextButton therefore has to follow
    // this call, or it would be wiped.
    Parts(QRect(374, 79, 171, 89), 374, 79);
    Parts(QRect(231, 586, 33, 67), 474, 101);
    Parts(QRect(132, 586, 39, 67), 506, 101);
  }
  void NextButton(bool adults) { Parts(QRect(adults ? 171 : 201, 586, 30, 67), 374, 101); }

  void Meter(int misses) {
    int w = 0;
    // Bars differ in width, so they are summed: three misses light 27 pixels and all twenty light
    // 173, the whole meter. The count must lie within 0..20; at 0 the board's unlit meter stays.
    for (int i = 0; i < misses; ++i) w += place::kBarWidths[static_cast<std::size_t>(i)];
    if (w > 0) Parts(QRect(263, 586, w, 28), 8, 100);
  }

  void Panel(int score, int high, const std::string& date, int value, int question, bool adults) {
    const std::string s = std::to_string(score);
    // Pads to seven digits, so 1260 becomes 0001260. The min keeps the unsigned subtraction from
    // wrapping round on longer numbers.
    Number(std::string(7 - std::min<std::size_t>(7, s.size()), '0') + s, 7, 426, 6, true);
    Number(std::to_string(value), 4, 104, 77, true);
    Number(std::to_string(question), 4, 426, 31, true);
    const std::string h = std::to_string(high);
    Number(std::string(7 - std::min<std::size_t>(7, h.size()), '0') + h, 7, 107, 6, true);
    Masked(376, 56, {396, 614}, {396, 629}, 43, 15, true);
    Masked(425, 56, {adults ? 306 : 263, 614}, {adults ? 306 : 263, 629}, 43, 15, true);
    Number(date, 6, 114, 26, false);
    Masked(107, 25, {439, 615}, {439, 630}, 7, 14, true);
    Masked(197, 25, {446, 615}, {446, 630}, 7, 14, true);
  }

  void Figure(QPoint frame) { Parts(QRect(frame, QSize(108, 148)), 219, 5); }

 private:
  QImage key_, card_, parts_, img_;
};

// Indexed by the number of misses, from 0 to 19; the lost scene, with twenty, uses the last entry.
constexpr int kScoreTable[20] = {1000, 950, 900, 850, 800, 750, 700, 650, 600, 550,
                                 500,  450, 400, 350, 300, 250, 50,  30,  10,  0};

}  // namespace

QImage ComposePreview(const QImage& key, const QImage& card, const QImage& parts, Scene scene) {
  Screen s(key, card, parts);
  s.Board();
  // さくらんぼ in slots 2..6.
  const int word[5] = {10, 7, 40, 49, 69};
  switch (scene) {
    case Scene::kIdle:
      s.Keyboard({});
      s.IdleButtons();
      s.Panel(0, 12340, "20240305", 1000, 0, false);
      break;
    case Scene::kPlaying: {
      // Lists and meter must agree: 10 and 40 are in the word and the other three are misses,
      // hence three bars and the value 850.
      s.Keyboard({10, 40, 0, 5, 30});
      s.PlayButtons();
      s.FaceDown(2);
      s.Face(3, 10);
      s.FaceDown(4);
      s.Face(5, 40);
      s.FaceDown(6);
      s.Meter(3);
      s.Panel(1260, 12340, "20240305", kScoreTable[3], 3, false);
      s.Figure({0, 290});
      break;
    }
    case Scene::kHint: {
      s.Keyboard({10, 40, 69, 0, 5, 30, 15, 20, 25, 35, 45, 1, 2, 3, 4, 6, 8, 9, 11});
      s.PlayButtons();
      s.Face(2, 10);
      s.FaceDown(3);
      s.Face(4, 40);
      s.FaceDown(5);
      s.Face(6, 69);
      s.Meter(16);
      s.Panel(2450, 12340, "20240305", kScoreTable[16], 12, true);
      s.HintColumn(1);
      s.HintColumn(9);
      s.Figure({216, 290});
      break;
    }
    case Scene::kSolved: {
      s.Keyboard({10, 7, 40, 49, 69, 0, 5});
      s.PlayButtons();
      s.NextButton(false);
      for (int i = 0; i < 5; ++i) s.Face(2 + i, word[i]);
      s.Meter(2);
      s.Panel(2150, 12340, "20240305", kScoreTable[2], 4, false);
      s.Figure({108, 438});
      break;
    }
    case Scene::kLost: {
      s.Keyboard({10, 40, 0, 5, 30, 15, 20, 25, 35, 45, 1, 2, 3, 4, 6, 8, 9, 11, 12, 13, 14, 16});
      s.IdleButtons();
      s.Face(2, 10);
      s.Face(3, 7);
      // Marks a letter that was not found: 7, 49 and 69 are in the word but not among the used
      // keys.
      s.MissedFrame(3);
      s.Face(4, 40);
      s.Face(5, 49);
      s.MissedFrame(5);
      s.Face(6, 69);
      s.MissedFrame(6);
      s.Meter(20);
      s.Panel(0, 12340, "20240305", kScoreTable[19], 7, true);
      s.Figure({432, 290});
      break;
    }
  }
  return s.image();
}

QImage ComposeFrameStrip(const QImage& parts) {
  const QPoint frames[8] = {{219, 5}, {0, 290}, {108, 290}, {216, 290}, {324, 290}, {432, 290}, {0, 438}, {108, 438}};
  QImage strip = Canvas(8 * 150, 170, Rgb(0x303030));
  for (int i = 0; i < 8; ++i) {
    // Each frame over its own piece of board, with a margin of board around it to show the seams.
    QImage piece = parts.copy(QRect(219 - 21, 0, 150, 170));
    // The copied board still shows the resting figure; the opaque frame covers it exactly, leaving
    // 21 pixels of board on either side.
    PutPart(piece, parts, QRect(frames[i], QSize(108, 148)), 21, 5);
    Put(strip, piece, 150 * i, 0);
  }
  return strip;
}

}  // namespace sheets
