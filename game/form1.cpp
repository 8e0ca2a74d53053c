// Small shared pieces of the main window that several subsystems use.
#include "game/form1.h"

#include "game/kana.h"
#include "game/question_format.h"
#include "platform/text.h"

#include <algorithm>
#include <span>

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

Continuation TForm1::GameAsItStands() const {
  Continuation kept{score, difficulty, question_no, miss_count, std::nullopt};
  // A word is kept only while it is played, in a game worth keeping: a solved word resumes as
  // the next word, a lost game keeps nothing.
  if (phase != Phase::kPlaying || question_index < 0 || score <= 0) return kept;
  KeptWord word;
  word.line = question_index;
  word.line_check = questions::LineCheck(question_line);
  for (std::size_t code = 0; code < word.tried.size(); ++code) word.tried[code] = key_used[code] != 0;
  kept.word = word;
  return kept;
}

std::optional<KeptWord> TForm1::KeptWordToResume() const {
  if (!kept_game.word) return std::nullopt;
  const KeptWord& word = *kept_game.word;
  if (word.line < 0 || static_cast<std::size_t>(word.line) >= questions.size()) return std::nullopt;
  const std::string& line = questions[static_cast<std::size_t>(word.line)];
  if (!questions::Playable(line) || questions::LineCheck(line) != word.line_check) return std::nullopt;
  // The keys tried must be ones a player could try on this word and give the kept misses.
  const int length = std::min(questions::KanaCount(line), questions::kMaxKana);
  std::array<std::int32_t, 10> codes{};
  for (int i = 0; i < length; ++i)
    codes[static_cast<std::size_t>(i)] = StrToInt(std::string_view(line).substr(2 * static_cast<std::size_t>(i), 2));
  const std::span<const std::int32_t> in_word(codes.data(), static_cast<std::size_t>(length));
  std::int32_t misses = 0;
  std::array<std::int32_t, 85> tried{};
  for (int code = 0; code < kana::kCodeCount; ++code) {
    if (!word.tried[static_cast<std::size_t>(code)]) continue;
    if (kana::IsBlank(code)) return std::nullopt;
    tried[static_cast<std::size_t>(code)] = 1;
    if (std::find(in_word.begin(), in_word.end(), code) == in_word.end()) ++misses;
  }
  if (misses != saved_miss_count) return std::nullopt;
  if (card_row::Solved({in_word, questions::WordOffset(line)}, tried)) return std::nullopt;
  return word;
}

bool TForm1::BeginGame(std::int32_t game_score, std::int32_t word_no, std::int32_t misses,
                       const std::optional<KeptWord>& kept_word) {
  // A game starts a fresh question cycle, also when it resumes a kept one.
  start_armed = false;
  score = game_score;
  question_no = word_no;
  history_pos = 1;
  miss_count = misses;
  hint_sound_pending = true;
  hang_sound_pending = false;
  ended_line.clear();  // the board drawn over the strip takes the last game's writing away
  DrawBoard();
  PlaySoundCue("hint.wav");
  host.Pause(700);
  if (!BeginWord(kept_word)) return false;
  DrawScorePanel();
  UpdateHighScore();
  return true;
}

bool TForm1::BeginWord(const std::optional<KeptWord>& kept_word) {
  if (kept_word) {
    TakeQuestion(kept_word->line);
  } else {
    ChooseQuestion();
  }
  if (question_line.empty()) {
    AbandonWord(texts::kEmptyQuestions);
    return false;
  }
  ClearUsedKeys();
  if (kept_word) {
    for (std::size_t code = 0; code < key_used.size(); ++code) key_used[code] = kept_word->tried[code] ? 1 : 0;
  }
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
  phase = Phase::kIdle;
  start_armed = true;
  next_armed = true;
  input_ready = true;
  DrawBoard();
  DrawIdleButtons();
  DrawMissMeter(0);
  DrawScorePanel();
  UpdateHighScore();
  ClearUsedKeys();
  DrawKeyboard();
}
