// The rules of the card row, as pure functions of the word and the kana tried: which cards a
// kana turns, which stay hidden, whether the word is solved, what it is worth. The board's
// animations (view/board.cpp) only draw, play cues and pause around what these decide.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "game/rules.h"

namespace card_row {

/// Places on the card row.
inline constexpr int kPlaces = 10;
using Places = std::array<std::int32_t, kPlaces>;
/// key_used: 1 for every kana code tried in this word.
using Tried = std::array<std::int32_t, 85>;

/// The word on the row: its kana codes in order, from place `offset` on.
struct Word {
  std::span<const std::int32_t> codes;
  int offset = 0;
};

/// What each place shows with the tried kana face up: the word's places become its code when
/// tried, card_state::kFaceDown when not; places outside the word keep what `row` has.
Places Showing(const Places& row, const Word& word, const Tried& tried);
/// The places a guessed kana turns face up, left to right, on a row as Showing gives it.
std::vector<int> TurnedBy(const Places& showing, int code);
/// For each place still face down, the kana it hides; -1 for every other place.
Places Hidden(const Word& word, const Tried& tried);
/// True once every kana of the word has been tried (a word with a code outside the grid can
/// never be solved; such lines are never chosen).
bool Solved(const Word& word, const Tried& tried);
/// What a word solved with `misses` misses adds to the score.
std::int32_t WordValue(const std::array<std::int32_t, rules::kMissLimit>& score_table, int misses);

}  // namespace card_row
