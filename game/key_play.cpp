#include "game/key_play.h"

#include "game/form1.h"
#include "game/kana.h"

namespace {
// Points inside the buttons the keys stand for (the centres of their hit rectangles).
constexpr int kStartX = 388, kStartY = 134;  // start, and next word in the same place
constexpr int kQuitX = 524, kQuitY = 134;
constexpr int kHelpX = 525, kHelpY = 176;
}  // namespace

int KeyPlay::KeyX(int code) { return 32 * kana::FromLeft(kana::Column(code)) + 16; }
int KeyPlay::KeyY(int code) { return 290 + 32 * kana::Row(code) + 16; }

bool KeyPlay::Busy() const { return form_.phase == 1 && form_.input_ready == 0; }

void KeyPlay::ClickAt(int x, int y) {
  form_.Image_mainMouseDown(MouseButton::kLeft, {}, x, y);
  form_.Image_mainMouseUp(MouseButton::kLeft, {}, x, y);
}

void KeyPlay::Guess(const std::vector<int>& codes) {
  for (const int code : codes) {
    // Only a word in play takes guesses; the first kana of a pair may already have ended it.
    if (form_.phase != 1 || Busy()) return;
    ClickAt(KeyX(code), KeyY(code));
  }
}

void KeyPlay::Type(char32_t c) {
  if (Busy()) return;
  Guess(reader_.Feed(c));
}

void KeyPlay::Commit(std::u32string_view text) {
  if (Busy()) return;
  Guess(reader_.Commit(text));
}

void KeyPlay::FinishHeldKana() {
  if (Busy() || !reader_.HoldsKana()) return;
  Guess(reader_.Finish());
}

void KeyPlay::Backspace() { reader_.Backspace(); }

void KeyPlay::Escape() {
  reader_.Clear();
  cursor_shown_ = false;
}

void KeyPlay::Arrow(int dx, int dy) {
  if (Busy() || form_.phase != 1) return;
  if (!cursor_shown_) {
    // The first arrow only shows where the cursor is.
    cursor_shown_ = true;
    return;
  }
  int from_left = kana::FromLeft(kana::Column(cursor_code_));
  int row = kana::Row(cursor_code_);
  // Step until a key with a kana; the keyboard wraps around at its edges.
  do {
    from_left = (from_left + dx + kana::kColumns) % kana::kColumns;
    row = (row + dy + kana::kRows) % kana::kRows;
  } while (kana::IsBlank(kana::Code(kana::FromLeft(from_left), row)));
  cursor_code_ = kana::Code(kana::FromLeft(from_left), row);
}

void KeyPlay::Enter() {
  if (Busy()) return;
  if (const std::vector<int> waiting = reader_.Finish(); !waiting.empty()) {
    Guess(waiting);
    return;
  }
  if (cursor_shown_) {
    Guess({cursor_code_});
    return;
  }
  if (form_.phase != 1) ClickAt(kStartX, kStartY);
}

void KeyPlay::Help() { ClickAt(kHelpX, kHelpY); }

void KeyPlay::Quit() { ClickAt(kQuitX, kQuitY); }

void KeyPlay::Settle() {
  if (form_.phase != 1) cursor_shown_ = false;
}
