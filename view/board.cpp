// The screen layout: board, keyboard, card row with its three animations, hint frames,
// button strips and the miss meter.
#include <array>

#include "game/card_row.h"
#include "game/form1.h"
#include "game/kana.h"
#include "view/layout.h"

namespace {
constexpr Rect kBoardPicture{0, 0, 545, 290};
constexpr Rect kEmptySlot{465, 586, 505, 640};
constexpr Rect kCardOnEdge{505, 586, 545, 640};
constexpr Rect kIdleStrip{0, 586, 171, 653};
constexpr Rect kQuitButton{132, 586, 171, 653};
constexpr Rect kNextQuestionButton{171, 586, 201, 653};  // 次問題, adults
constexpr Rect kNextButton{201, 586, 231, 653};          // つぎ, kids
constexpr Rect kSettingsButton{231, 586, 264, 653};
constexpr int kLitMeterX = 263;
constexpr int kLitMeterY = 586;
// Bar widths of the miss meter from the left, one bar per miss up to the one that ends the
// game; 173 pixels in all.
constexpr auto kBarWidths = std::to_array({9, 9, 9, 9, 8, 9, 9, 8, 9, 9, 9, 8, 9, 9, 9, 8, 9, 9, 9, 6});
static_assert(kBarWidths.size() == rules::kMissLimit, "the meter has one bar for every miss");
}  // namespace

// Adds up the first count widths: five misses give 9 + 9 + 9 + 9 + 8 = 44. Zero or less gives 0,
// and a count past the limit stays at 173 instead of reading beyond the array.
int MissMeterWidth(int count) {
  int w = 0;
  for (int i = 0; i < count && i < rules::kMissLimit; ++i) w += kBarWidths[static_cast<std::size_t>(i)];
  return w;
}

// The board picture goes first because it paints over everything in its area, putting the unlit
// meter back as well.
void TForm1::DrawBoard() {
  CopyParts(0, 0, kBoardPicture);
  for (int s = 0; s < 10; ++s) CopyParts(SlotRect(s).left, SlotRect(s).top, kEmptySlot);
  DrawSpriteOnBoard(29, 77, 158, 653, 158, 669, 69, 16);   // BONUS
  DrawSpriteOnBoard(9, 6, 0, 653, 0, 669, 91, 16);         // HI-SCORE
  DrawSpriteOnBoard(352, 6, 91, 653, 91, 669, 67, 16);     // SCORE
  DrawSpriteOnBoard(370, 33, 367, 653, 367, 669, 50, 14);  // 問題No.
}

void TForm1::DrawKeyboard() {
  key_press_shown = false;
  Image_main.copy_mode = CopyMode::kSrcCopy;
  for (int c = 0; c < kana::kColumns; ++c) {
    for (int r = 0; r < kana::kRows; ++r) {
      const int code = kana::Code(c, r);
      // Used keys are cut from the sheet's lower half: row 2 starts at y 64 while unused and at
      // 160 + 64 = 224 once used.
      const int sheet_y = (key_used[static_cast<std::size_t>(code)] != 0 ? 160 : 0) + 32 * r;
      const int left = 32 * kana::FromLeft(c);
      Image_main.CopyRect(RectAt(keyboard_x + left, keyboard_y + 32 * r, 32, 32), Image_Key,
                          RectAt(left, sheet_y, 32, 32));
    }
  }
}

void TForm1::DealCards() {
  for (int s = 0; s < 10; ++s) CopyParts(SlotRect(s).left, SlotRect(s).top, kEmptySlot);
  const int n = WordLength();
  for (int s = word_offset; s < word_offset + n; ++s) {
    const Rect slot = SlotRect(s);
    CopyParts(slot.left, slot.top, kCardOnEdge);
    host.ProcessMessages();
    host.Pause(200);
    PlaySoundCue("cardset.wav");
    Image_main.copy_mode = CopyMode::kSrcCopy;
    // A kept word dealt again lands with the kana already tried face up; a new word has none.
    const std::int32_t code = word_codes[static_cast<std::size_t>(s - word_offset)];
    // The range check must come first because code indexes key_used; a code out of range is dealt
    // face down.
    const bool tried = kana::InRange(code) && key_used[static_cast<std::size_t>(code)] != 0;
    Image_main.CopyRect(slot, Image_card, CardFace(tried ? code : kana::kFaceDownCode));
  }
}

// Paints only: it does not itself update card_slots or key_used, and code goes to CardFace
// unchecked.
void TForm1::TurnCardUp(int slot, int code) {
  const Rect place = SlotRect(slot);
  CopyParts(place.left, place.top, kCardOnEdge);
  PlaySoundCue("cardspin.wav");
  host.ProcessMessages();
  host.Pause(300);
  Image_main.copy_mode = CopyMode::kSrcCopy;
  Image_main.CopyRect(place, Image_card, CardFace(code));
}

void TForm1::ShowAllCards() {
  // What each face-down card hides, taken before the states are brought up to date.
  const card_row::Places hidden = card_row::Hidden(OnRow(), key_used);
  SyncCardSlots();
  for (int s = 0; s < 10; ++s) {
    const Rect slot = SlotRect(s);
    const int state = card_slots[static_cast<std::size_t>(s)];
    Image_main.copy_mode = CopyMode::kSrcCopy;
    if (state == card_state::kFaceDown) {
      CopyParts(slot.left, slot.top, kCardOnEdge);
      host.ProcessMessages();
      host.Pause(450);
      // Set again because CopyParts and message handling ran since the last time, and copy_mode is
      // shared state of Image_main.
      Image_main.copy_mode = CopyMode::kSrcCopy;
      Image_main.CopyRect(slot, Image_card, CardFace(hidden[static_cast<std::size_t>(s)]));
      // The masked frame marks a card that was still face down; it has to follow the face, whose
      // plain copy would wipe it out.
      DrawSpriteOnScreen(slot.left, slot.top, 465, 532, 505, 532, 40, 54);
    } else if (state == card_state::kEmpty) {
      CopyParts(slot.left, slot.top, kEmptySlot);
    } else {
      Image_main.CopyRect(slot, Image_card, CardFace(state));
    }
  }
}

void TForm1::MarkHintColumn(int column) {
  for (int r = 0; r < 5; ++r) {
    // Columns count from the right: column 0 lands at x offset 512, column 16 at 0. The masked
    // copy leaves the kana visible inside the frame.
    DrawSpriteOnScreen(keyboard_x + 512 - 32 * column, keyboard_y + 32 * r, 481, 500, 513, 500, 32, 32);
  }
}

void TForm1::DrawIdleButtons() {
  CopyParts(374, 101, kIdleStrip);
  // Covers the third button with bare board. Source and target coordinates match because the board
  // lies at (0, 0) both on the sheet and on screen.
  if (!questions_verified) CopyParts(440, 101, Rect{440, 101, 472, 168});
}

void TForm1::DrawPlayButtons() {
  CopyParts(374, 79, Rect{374, 79, 545, 168});
  // Settings must come before quit: its 33 columns reach x 506, where the last one is not part of
  // the button, and quit then covers it.
  CopyParts(474, 101, kSettingsButton);
  CopyParts(506, 101, kQuitButton);
}

void TForm1::DrawNextButton() { CopyParts(374, 101, difficulty == 1 ? kNextQuestionButton : kNextButton); }

// Only lights bars, never darkens them: three misses copy the first 27 lit columns and leave the
// rest alone, so a lower count shows only after the board is repainted.
void TForm1::DrawMissMeter(int count) {
  const int w = MissMeterWidth(count);
  if (w <= 0) return;
  CopyParts(8, 100, RectAt(kLitMeterX, kLitMeterY, w, 28));
}
