// A click on the on-screen keyboard: press feedback, the guess and what it does to the word.
#include "game/card_row.h"
#include "game/form1.h"
#include "game/kana.h"
#include "game/saturate.h"
#include "game/writings.h"
#include "platform/files.h"

void TForm1::Image_mainMouseDown(MouseButton, ShiftState, int x, int y) {
  if (!(y > keyboard_y && phase == Phase::kPlaying && input_ready)) return;
  const int code = CodeAt(x, y);
  if (code < 0 || kana::IsBlank(code)) return;
  auto& used = key_used[static_cast<std::size_t>(code)];
  const std::int32_t remembered = used;
  used = 1;
  DrawKeyboard();
  used = remembered;
  key_press_shown = true;
}

void TForm1::HandleGuess(int x, int y) {
  if (!input_ready) return;  // a guess is already being handled
  input_ready = false;
  const int code = CodeAt(x, y);
  if (code < 0 || kana::IsBlank(code) || key_used[static_cast<std::size_t>(code)] == 1) {
    // No guess: a key pressed and dragged away must not keep its pressed look.
    if (key_press_shown) DrawKeyboard();
    input_ready = true;
    return;
  }
  key_used[static_cast<std::size_t>(code)] = 1;
  DrawKeyboard();

  bool hit = false;
  const int n = WordLength();
  for (int i = 0; i < n; ++i) hit = hit || word_codes[static_cast<std::size_t>(i)] == code;
  if (hit) {
    RevealCards(code);
  } else {
    ++miss_count;
    PlaySoundCue("ng.wav");
  }
  DrawMissMeter(miss_count);
  if (miss_count >= rules::kFirstHintMiss) ShowHint();
  if (miss_count >= rules::kMissLimit) {
    GameOver();
    return;
  }
  DrawScorePanel();
  if (IsWordSolved() == 1) {
    PlaySoundCue("win.wav");
    score = SaturatingAdd(score, card_row::WordValue(score_table, miss_count));
    DrawScorePanel();
    phase = Phase::kSolved;
    MarkWordEnded();
    DrawNextButton();
    next_armed = true;
    miss_count = 0;
  }
  kept_game = GameAsItStands();
  WriteContinuation();
  input_ready = true;
}

void TForm1::GameOver() {
  phase = Phase::kIdle;
  // Nothing is kept of a lost game, and the disk says so before the first pause: the file still
  // holds the game as it stood before this guess, and a process killed or a tab closed during
  // the fall would bring that game back at the next start. The high score goes to disk with
  // it; the panels show both only once the fall has played.
  kept_game = GameAsItStands();
  saved_score = 0;
  WriteContinuation();
  if (!RaiseHighScore()) WriteRecords();
  DrawIdleButtons();
  host.Pause(500);
  PlaySoundCue("down.wav");
  host.Pause(1000);
  PlaySoundCue("down2.wav");
  hang_sound_pending = true;
  DrawHighScore();
  score = 0;  // the panel keeps showing the final score until the next game
  ShowAllCards();
  MarkWordEnded();  // after the reveal: the writing follows the last card
  start_armed = true;
  input_ready = true;
}

void TForm1::MarkWordEnded() {
  ended_line = question_line;
  ended_difficulty = difficulty;
}

std::string TForm1::EndedWordWriting() {
  if (ended_line.empty()) return {};
  std::optional<std::string>& text = writings_text[ended_difficulty == 0 ? 0 : 1];
  if (!text) text = ReadWholeFile(base_dir + writings::FileFor(ended_difficulty)).value_or("");
  return writings::WritingFor(*text, writings::ReadingOf(ended_line));
}

void TForm1::RevealCards(int code) {
  // Card by card, left to right: each turn is drawn, heard and paused for, then scores.
  SyncCardSlots();
  for (const int slot : card_row::TurnedBy(card_slots, code)) {
    TurnCardUp(slot, code);
    score = SaturatingAdd(score, rules::kPointsPerCard);
    DrawScorePanel();
  }
}

int TForm1::IsWordSolved() { return card_row::Solved(OnRow(), key_used) ? 1 : 0; }

void TForm1::ShowHint() {
  // The columns of the kana still hidden, in the word's order.
  for (const std::int32_t code : card_row::Hidden(OnRow(), key_used)) {
    if (kana::InRange(code)) MarkHintColumn(kana::Column(code));
  }
  if (hint_sound_pending) {
    PlaySoundCue("hint.wav");
    hint_sound_pending = false;
  }
}
