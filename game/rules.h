// The rules of play that more than one place depends on, each named once. What is tied to a
// rule (the score table, the meter's bars, the figure's moods) checks it at compile time, so a
// change here either builds whole or says what else must change.
#pragma once

#include <array>
#include <cstdint>

namespace rules {

/// The miss that ends a game; a word is played with 0 .. kMissLimit - 1 misses.
inline constexpr int kMissLimit = 20;

/// From this miss on, the columns of the kana still missing are framed as a hint.
inline constexpr int kFirstHintMiss = 16;
static_assert(kFirstHintMiss > 0 && kFirstHintMiss < kMissLimit, "a hint must come before the game ends");

/// What a solved word is worth, by the misses it took.
inline constexpr auto kScoreTable = std::to_array<std::int32_t>(
    {1000, 950, 900, 850, 800, 750, 700, 650, 600, 550, 500, 450, 400, 350, 300, 250, 50, 30, 10, 0});
static_assert(kScoreTable.size() == kMissLimit, "one word value for every miss count a word can be solved with");

/// Points for every card a right kana turns.
inline constexpr std::int32_t kPointsPerCard = 10;

}  // namespace rules

/// Where a game stands (TForm1::phase): it decides which buttons a click reaches, whether the
/// keyboard takes guesses and how the figure moves.
enum class Phase : std::int32_t {
  /// No word in play: the title screen and between games, but also while a game is being dealt
  /// or a lost one revealed (start_armed tells those apart).
  kIdle = 0,
  /// A word in play: the keyboard takes guesses.
  kPlaying = 1,
  /// The word solved: the next-word button waits.
  kSolved = 2,
};

/// What a place of the card row shows (card_slots): a kana code 0..84 for a face-up card, or
/// one of these.
namespace card_state {
/// A card still face down.
inline constexpr std::int32_t kFaceDown = 888;
/// No card: the place is left empty.
inline constexpr std::int32_t kEmpty = 999;
}  // namespace card_state
