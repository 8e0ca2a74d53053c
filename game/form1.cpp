// Small shared pieces of the main window that several subsystems use.
#include "game/form1.h"

#include "game/kana.h"
#include "game/question_format.h"

Rect TForm1::SlotRect(int slot) const { return RectAt(cards_x + 53 * slot, cards_y, 40, 54); }

Rect TForm1::CardFace(int code) {
  return RectAt(40 * kana::FromLeft(kana::Column(code)), 54 * kana::Row(code), 40, 54);
}

int TForm1::WordLength() const { return std::min(questions::KanaCount(question_line), questions::kMaxKana); }

int TForm1::CodeAt(int x, int y) const {
  const int dx = x - keyboard_x;
  const int dy = y - keyboard_y;
  // Floor division: a point left of or above the keyboard must not round into column 0.
  if (dx < 0 || dy < 0) return -1;
  const int column_from_left = dx / 32;
  const int row = dy / 32;
  if (column_from_left >= kana::kColumns || row >= kana::kRows) return -1;
  return kana::Code(16 - column_from_left, row);
}

card_row::Word TForm1::OnRow() const {
  return {std::span<const std::int32_t>(word_codes.data(), static_cast<std::size_t>(WordLength())), word_offset};
}

void TForm1::SyncCardSlots() { card_slots = card_row::Showing(card_slots, OnRow(), key_used); }

bool TForm1::BeginGame(std::int32_t game_score, std::int32_t word_no, std::int32_t misses) {
  // A game starts a fresh question cycle, also when it resumes a kept one.
  start_armed = 0;
  score = game_score;
  question_no = word_no;
  history_pos = 1;
  miss_count = misses;
  hint_sound_pending = 1;
  hang_sound_pending = 0;
  ended_line.clear();  // the board drawn over the strip takes the last game's writing away
  DrawBoard();
  PlaySoundCue("hint.wav");
  host.Pause(700);
  if (!BeginWord()) return false;
  DrawScorePanel();
  UpdateHighScore();
  return true;
}

bool TForm1::BeginWord() {
  ChooseQuestion();
  if (question_line.empty()) {
    AbandonWord(texts::kEmptyQuestions);
    return false;
  }
  ClearUsedKeys();
  DrawKeyboard();
  DrawPlayButtons();
  LayOutCardRow();
  DealCards();
  return true;
}

void TForm1::AbandonWord(const char* message) {
  // Nothing can be played: back to the idle screen with the start button armed, so the
  // player is never left in front of a game that cannot go on. The score stays, so a kept
  // game is still kept for a start with a mended question file.
  host.ShowMessage(message, MessageIcon::kWarning);
  phase = 0;
  start_armed = 1;
  next_armed = 1;
  input_ready = 1;
  DrawBoard();
  DrawIdleButtons();
  DrawMissMeter(0);
  DrawScorePanel();
  UpdateHighScore();
  ClearUsedKeys();
  DrawKeyboard();
}
