// The card row's rules as tables: which places a kana turns, which stay hidden, when a word is
// solved and what it is worth.
#include <gtest/gtest.h>

#include <vector>

#include "game/card_row.h"

namespace {

using card_row::Places;
using card_row::Tried;
// D marks a card still face down and E a place without a card, in the expected rows below.
constexpr std::int32_t D = card_state::kFaceDown;
constexpr std::int32_t E = card_state::kEmpty;

// The codes serve as array indices without a check, so only codes of the grid may be passed; code
// 99 appears in a word but not here.
Tried TriedOf(std::initializer_list<int> codes) {
  Tried tried{};
  for (const int c : codes) tried[static_cast<std::size_t>(c)] = 1;
  return tried;
}

// A row without cards, on which Showing lays the word.
Places Empty() {
  Places row;
  row.fill(E);
  return row;
}

// Each case goes through four functions, and the row from Showing is what TurnedBy examines. With
// か tried at offset 4, the codes 5, 5, 11 fill places 4 to 6: the first two show, TurnedBy gives 4
// and 5, and Hidden keeps only 11 at place 6.
TEST(CardRowTest, WhatTheRowShowsAndWhatAKanaTurns) {
  const std::vector<std::int32_t> kakashi = {5, 5, 11};      // かかし
  const std::vector<std::int32_t> lost = {5, 99};            // a code off the grid: never tried
  const std::vector<std::int32_t> long_word = {0, 1, 2, 3};  // あいうえ, laid too far right
  const struct {
    const char* what;
    // A reference, so the vectors above must outlive the table.
    const std::vector<std::int32_t>& word;
    int offset;
    Tried tried;
    int guessed;
    Places showing;
    std::vector<int> turned;
    Places hidden;
    bool solved;
  } cases[] = {
      {"nothing tried",
       kakashi,
       4,
       TriedOf({}),
       5,
       {E, E, E, E, D, D, D, E, E, E},
       {},
       {-1, -1, -1, -1, 5, 5, 11, -1, -1, -1},
       false},
      {"か turns both its cards",
       kakashi,
       4,
       TriedOf({5}),
       5,
       {E, E, E, E, 5, 5, D, E, E, E},
       {4, 5},
       {-1, -1, -1, -1, -1, -1, 11, -1, -1, -1},
       false},
      {"a miss turns nothing",
       kakashi,
       4,
       TriedOf({0}),
       0,
       {E, E, E, E, D, D, D, E, E, E},
       {},
       {-1, -1, -1, -1, 5, 5, 11, -1, -1, -1},
       false},
      {"し solves it",
       kakashi,
       4,
       TriedOf({5, 11}),
       11,
       {E, E, E, E, 5, 5, 11, E, E, E},
       {6},
       {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
       true},
      {"a code off the grid stays hidden",
       lost,
       0,
       TriedOf({5}),
       5,
       {5, D, E, E, E, E, E, E, E, E},
       {0},
       {-1, 99, -1, -1, -1, -1, -1, -1, -1, -1},
       false},
      {"places past the row are left out",
       long_word,
       8,
       TriedOf({0, 1, 2, 3}),
       1,
       {E, E, E, E, E, E, E, E, 0, 1},
       {9},
       {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
       true},
  };
  for (const auto& c : cases) {
    const card_row::Word word{c.word, c.offset};
    const Places showing = card_row::Showing(Empty(), word, c.tried);
    EXPECT_EQ(showing, c.showing) << c.what;
    // The row already includes the guess, so the result is the places showing that code. A miss
    // finds none.
    EXPECT_EQ(card_row::TurnedBy(showing, c.guessed), c.turned) << c.what;
    // Here -1 stands both for a place without a card and for one already turned.
    EXPECT_EQ(card_row::Hidden(word, c.tried), c.hidden) << c.what;
    // The word cut off by the row's end counts as solved once its kana are tried, while the
    // untried code 99 keeps its word unsolved.
    EXPECT_EQ(card_row::Solved(word, c.tried), c.solved) << c.what;
  }
}

// Checks the steps of the score table and the counts outside it. Fifteen misses leave 1000 - 15 *
// 50 = 250, and the sixteenth drops the value straight to 50.
TEST(CardRowTest, AWordIsWorthLessForEveryMiss) {
  const std::array<std::int32_t, rules::kMissLimit> table = rules::kScoreTable;
  // 1000 at no miss, 50 less a miss up to the 15th, then 50, 30, 10 and nothing.
  const struct {
    int misses;
    // A negative count is worth as much as no miss, and one far past the limit is worth nothing,
    // as -3 and 40 show.
    std::int32_t value;
  } cases[] = {{0, 1000}, {1, 950}, {15, 250}, {16, 50}, {17, 30}, {18, 10}, {19, 0}, {-3, 1000}, {40, 0}};
  for (const auto& c : cases) EXPECT_EQ(card_row::WordValue(table, c.misses), c.value) << c.misses;
}

}  // namespace
