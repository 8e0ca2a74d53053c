// The score panel, the high score of each difficulty and its date.
#include <algorithm>

#include "game/form1.h"
#include "platform/text.h"

namespace {
// A score as the panel shows it: seven digits, the last seven when it is longer.
std::string SevenDigits(std::int32_t value) { return PadLeftZeros(std::to_string(value), 7); }
}  // namespace

void TForm1::DrawScorePanel() {
  DrawBigNumber(SevenDigits(score), 7, 426, 6);
  // The panel is never drawn at the miss that ends a game; keep the lookup in range anyway.
  const int misses = std::clamp<std::int32_t>(miss_count, 0, rules::kMissLimit - 1);
  DrawBigNumber(std::to_string(score_table[static_cast<std::size_t>(misses)]), 4, 104, 77);
  DrawBigNumber(std::to_string(question_no), 4, 426, 31);
}

std::string TForm1::DateStamp() {
  const LocalDate today = host.Today();
  return std::to_string(today.year * 10000 + today.month * 100 + today.day);
}

bool TForm1::UpdateHighScore() {
  const bool raised = RaiseHighScore();
  DrawHighScore();
  return raised;
}

bool TForm1::RaiseHighScore() {
  const bool adults = difficulty == 1;
  std::int32_t& high = adults ? high_score_adult : high_score_kids;
  std::string& year = adults ? adult_hs_year : kids_hs_year;
  std::string& month = adults ? adult_hs_month : kids_hs_month;
  std::string& day = adults ? adult_hs_day : kids_hs_day;

  const bool raised = questions_verified && score > high;
  if (raised) {
    high = score;
    const std::string stamp = DateStamp();
    year = stamp.substr(0, 4);
    month = stamp.size() > 4 ? stamp.substr(4, 2) : "";
    day = stamp.size() > 6 ? stamp.substr(6, 2) : "";
    // A high score the panel shows is on disk before the game goes on: the resume of a kept
    // game raises it too, and the player may quit straight after without another write.
    WriteRecords();
  }
  return raised;
}

void TForm1::DrawHighScore() {
  const bool adults = difficulty == 1;
  const std::int32_t high = adults ? high_score_adult : high_score_kids;
  const std::string& year = adults ? adult_hs_year : kids_hs_year;
  const std::string& month = adults ? adult_hs_month : kids_hs_month;
  const std::string& day = adults ? adult_hs_day : kids_hs_day;

  DrawBigNumber(SevenDigits(high), 7, 107, 6);
  DrawSpriteOnBoard(376, 56, 396, 614, 396, 629, 43, 15);  // 難易度
  if (adults) {
    DrawSpriteOnBoard(425, 56, 306, 614, 306, 629, 43, 15);  // おとな
  } else {
    DrawSpriteOnBoard(425, 56, 263, 614, 263, 629, 43, 15);  // こども
  }

  const std::string date = year + month + day;
  std::int32_t value = 0;
  if (TryStrToInt(date, value) && value != 0) {
    DrawSmallNumber(date, 6, 114, 26);
    DrawSpriteOnBoard(107, 25, 439, 615, 439, 630, 7, 14);
    DrawSpriteOnBoard(197, 25, 446, 615, 446, 630, 7, 14);
  } else {
    CopyParts(114, 26, RectAt(114, 26, 80, 12));
    CopyParts(107, 25, RectAt(107, 25, 7, 14));
    CopyParts(197, 25, RectAt(197, 25, 7, 14));
  }
}
