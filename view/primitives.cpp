// The drawing primitives: every picture on the screen is a rectangle of a sprite sheet,
// copied plainly or through the scratch surface with its mask.
#include <algorithm>

#include "game/form1.h"

void TForm1::CopyParts(int x, int y, const Rect& from) {
  Image_main.copy_mode = CopyMode::kSrcCopy;
  Image_main.CopyRect(RectAt(x, y, from.Width(), from.Height()), Image_parts, from);
}

namespace {

// picture XOR (mask AND NOT background), built on the scratch surface: where the mask is
// black the picture shows; where it is white the picture is white and the background stays.
void MaskedCopy(Surface& screen, Surface& scratch, const Surface& parts, const Surface& background, int x, int y,
                int picture_x, int picture_y, int mask_x, int mask_y, int width, int height) {
  if (width <= 0 || height <= 0) return;
  width = std::min(width, scratch.Width());
  height = std::min(height, scratch.Height());
  const Rect work = RectAt(0, 0, width, height);
  scratch.copy_mode = CopyMode::kSrcCopy;
  scratch.CopyRect(work, background, RectAt(x, y, width, height));
  scratch.copy_mode = CopyMode::kSrcErase;
  scratch.CopyRect(work, parts, RectAt(mask_x, mask_y, width, height));
  scratch.copy_mode = CopyMode::kSrcInvert;
  scratch.CopyRect(work, parts, RectAt(picture_x, picture_y, width, height));
  scratch.copy_mode = CopyMode::kSrcCopy;
  screen.copy_mode = CopyMode::kSrcCopy;
  screen.CopyRect(RectAt(x, y, width, height), scratch, work);
}

}  // namespace

void TForm1::DrawSpriteOnBoard(int x, int y, int picture_x, int picture_y, int mask_x, int mask_y, int width,
                               int height) {
  MaskedCopy(Image_main, Image_buf, Image_parts, Image_parts, x, y, picture_x, picture_y, mask_x, mask_y, width,
             height);
}

void TForm1::DrawSpriteOnScreen(int x, int y, int picture_x, int picture_y, int mask_x, int mask_y, int width,
                                int height) {
  // The screen is copied into the scratch first, so reading and writing it in one call is safe.
  MaskedCopy(Image_main, Image_buf, Image_parts, Image_main, x, y, picture_x, picture_y, mask_x, mask_y, width,
             height);
}

namespace {
struct DigitSet {
  int width;
  int height;
  int picture_x;
  int picture_y;
  int mask_y;
};
constexpr DigitSet kBigDigits{14, 16, 227, 653, 669};
constexpr DigitSet kSmallDigits{10, 12, 418, 654, 670};
}  // namespace

static void DrawDigits(TForm1& form, const DigitSet& set, const std::string& text, int cells, int x, int y) {
  form.CopyParts(x, y, RectAt(x, y, set.width * std::max(0, cells), set.height));
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int cell_x = x + set.width * static_cast<int>(i);
    const char c = text[i];
    if (c < '0' || c > '9') {
      // Not a digit (a minus sign of a value that came from outside): a blank cell.
      form.CopyParts(cell_x, y, RectAt(cell_x, y, set.width, set.height));
      continue;
    }
    const int d = c - '0';
    const int px = set.picture_x + set.width * d;
    form.DrawSpriteOnBoard(cell_x, y, px, set.picture_y, px, set.mask_y, set.width, set.height);
  }
}

void TForm1::DrawBigNumber(const std::string& text, int cells, int x, int y) {
  DrawDigits(*this, kBigDigits, text, cells, x, y);
}

void TForm1::DrawSmallNumber(const std::string& text, int cells, int x, int y) {
  DrawDigits(*this, kSmallDigits, text, cells, x, y);
}
