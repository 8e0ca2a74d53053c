/*
 * Derives the card row from the word and the tried kana, keeping no state between calls. Showing
 * and Hidden share PlaceOf and WasTried, so a word's place on the row is either face up or listed
 * as hidden.
 */
#include "game/card_row.h"

#include <algorithm>

#include "game/kana.h"

namespace card_row {
namespace {

bool WasTried(int code, const Tried& tried) {
  // The range test comes first, so a code outside the grid counts as untried and never indexes the
  // array.
  return kana::InRange(code) && tried[static_cast<std::size_t>(code)] == 1;
}

// The place of the word's i-th kana, or -1 when the row has no room for it.
int PlaceOf(const Word& word, std::size_t i) {
  // With offset 8, the third kana (i = 2) lands on 10, past the last place 9, and gives -1.
  const long place = static_cast<long>(word.offset) + static_cast<long>(i);
  return place >= 0 && place < kPlaces ? static_cast<int>(place) : -1;
}

}  // namespace

Places Showing(const Places& row, const Word& word, const Tried& tried) {
  Places out = row;
  for (std::size_t i = 0; i < word.codes.size(); ++i) {
    const int place = PlaceOf(word, i);
    if (place < 0) continue;
    const std::int32_t code = word.codes[i];
    out[static_cast<std::size_t>(place)] = WasTried(code, tried) ? code : card_state::kFaceDown;
  }
  return out;
}

std::vector<int> TurnedBy(const Places& showing, int code) {
  std::vector<int> places;
  for (int p = 0; p < kPlaces; ++p) {
    if (showing[static_cast<std::size_t>(p)] == code) places.push_back(p);
  }
  return places;
}

Places Hidden(const Word& word, const Tried& tried) {
  Places hidden;
  // Zero cannot mark an empty place, being a code itself.
  hidden.fill(-1);
  for (std::size_t i = 0; i < word.codes.size(); ++i) {
    const int place = PlaceOf(word, i);
    if (place >= 0 && !WasTried(word.codes[i], tried)) hidden[static_cast<std::size_t>(place)] = word.codes[i];
  }
  return hidden;
}

bool Solved(const Word& word, const Tried& tried) {
  // An empty word counts as solved.
  return std::all_of(word.codes.begin(), word.codes.end(), [&](std::int32_t code) { return WasTried(code, tried); });
}

std::int32_t WordValue(const std::array<std::int32_t, rules::kMissLimit>& score_table, int misses) {
  // A count of kMissLimit or more reads the last entry, a negative one the first.
  return score_table[static_cast<std::size_t>(std::clamp(misses, 0, rules::kMissLimit - 1))];
}

}  // namespace card_row
