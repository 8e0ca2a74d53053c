// The question file of the current difficulty, and the choice of each word.
#include "game/form1.h"
#include "game/question_format.h"
#include "platform/files.h"
#include "platform/text.h"

int TForm1::LoadQuestionFile() {
  const auto text = ReadWholeFile(base_dir + questions::FileFor(difficulty));
  if (!text) return 1;  // the previous lines stay
  questions = SplitLines(*text);
  question_count = static_cast<std::int32_t>(questions.size());
  return 0;
}

void TForm1::ChooseQuestion() {
  // Only lines the game can play take part: a line that is too long, holds something other
  // than two-digit codes or names a code outside the grid is passed over, as is an empty one.
  // For a file of good lines this is exactly a draw over all line indices.
  std::vector<std::int32_t> playable;
  playable.reserve(questions.size());
  for (std::size_t i = 0; i < questions.size(); ++i) {
    if (questions::Playable(questions[i])) playable.push_back(static_cast<std::int32_t>(i));
  }
  const auto count = static_cast<std::int32_t>(playable.size());

  if (history_pos > 999) history_pos = 1;
  if (history_pos > count) history_pos = 1;
  if (count == 0) {
    question_line.clear();  // the caller tells the player
    return;
  }

  std::int32_t candidate = 0;
  for (;;) {
    candidate = playable[static_cast<std::size_t>(random.Next31() % count)];
    bool asked = false;
    for (std::int32_t i = 1; i < history_pos; ++i) {
      if (question_history[static_cast<std::size_t>(i)] == candidate) {
        asked = true;
        break;
      }
    }
    if (!asked) break;
  }

  TakeQuestion(candidate);
}

void TForm1::TakeQuestion(std::int32_t index) {
  question_index = index;
  question_line = questions[static_cast<std::size_t>(index)];
  const int n = WordLength();
  for (int i = 0; i < n; ++i) {
    const std::string_view group(question_line.data() + 2 * i, 2);
    word_codes[static_cast<std::size_t>(i)] = StrToInt(group);
  }
  // Asked in this cycle, also when it is a kept word dealt again.
  if (history_pos > 999) history_pos = 1;
  question_history[static_cast<std::size_t>(history_pos)] = index;
  ++history_pos;
}

void TForm1::LayOutCardRow() {
  card_slots.fill(card_state::kEmpty);
  word_offset = questions::WordOffset(question_line);
}
