// The two records the game keeps between runs, in the game's own terms. The game state holds
// both (TForm1::records, TForm1::kept_game); store/ turns them into bytes and back.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

/// High scores with their dates, and the difficulty last in force. The dates are texts, as
/// the score panel shows them ("0000", "00", "00" when there is none); a stored 123 reads back
/// as "23".
struct Records {
  std::int32_t high_score_kids = 0;
  std::string kids_hs_year = "0000", kids_hs_month = "00", kids_hs_day = "00";
  std::int32_t high_score_adult = 0;
  std::string adult_hs_year = "0000", adult_hs_month = "00", adult_hs_day = "00";
  std::int32_t difficulty = 1;
  friend bool operator==(const Records&, const Records&) = default;
};

/// The word in play when a game was kept: which line of the question file it is, a check of
/// that line's text (so another question file, or an edited one, is noticed), and the keys
/// tried on it.
struct KeptWord {
  std::int32_t line = 0;         // index into the question file's lines, from 0
  std::uint32_t line_check = 0;  // questions::LineCheck of the line's text
  std::array<bool, 85> tried{};  // by kana code
  friend bool operator==(const KeptWord&, const KeptWord&) = default;
};

/// The game to resume at the next start; a saved_score of 0 means there is none. `word` is
/// the word in play, when the game was kept in the middle of one.
struct Continuation {
  std::int32_t saved_score = 0;
  std::int32_t saved_difficulty = 0;
  std::int32_t saved_question_no = 1;
  std::int32_t saved_miss_count = 0;
  std::optional<KeptWord> word = std::nullopt;
  friend bool operator==(const Continuation&, const Continuation&) = default;
};
