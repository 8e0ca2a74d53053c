// The rankings behind a small interface: what the handlers and the command line need, nothing
// of how it is kept. SqliteStore is the real one.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vkc {

enum class Level { kKids, kAdults };

/// "k" / "a": the letter of the level in paths and on the command line.
char LevelLetter(Level level);
std::optional<Level> LevelOfLetter(std::string_view letter);
/// "こどもの部" / "おとなの部".
const char* LevelTitle(Level level);

/// One accepted entry, as the checker decoded it.
struct EntryRow {
  std::string name;  // UTF-8, trailing spaces of either width removed
  std::int64_t score = 0;
  std::string date;  // yymmdd, "000000" when the score has no date
  std::int64_t arrived = 0;  // when the server took it, seconds since 1970 UTC; 0: before that was kept
};

struct RankedRow {
  int rank = 0;  // equal scores share a rank: 1, 2, 2, 4
  EntryRow entry;
};

/// What happened to a submitted entry, and where the name stands afterwards.
/// A round the organiser has closed (`new-round`): its rankings are kept as they stood.
struct RoundInfo {
  int number = 0;  // 1, 2, ... in the order they were closed
  std::string title;
  std::int64_t finished = 0;  // seconds since 1970 UTC
  int kids = 0;               // names in each level
  int adults = 0;
};

struct SubmitOutcome {
  bool improved = false;  // false: a better or equal score of this name was already entered
  EntryRow best;          // the name's row now
  int rank = 0;
  int total = 0;  // names in the level
};

class Store {
 public:
  virtual ~Store() = default;
  /// Inserts the name, or replaces its row when the score is strictly higher; keeps the best
  /// otherwise. Returns once the outcome is durable. Throws StoreError.
  virtual SubmitOutcome Submit(Level level, const EntryRow& entry) = 0;
  /// `limit` rows from `offset` of the level's ranking, best first.
  virtual std::vector<RankedRow> Ranking(Level level, int offset, int limit) = 0;
  /// Names in the level.
  virtual int Count(Level level) = 0;
  /// Removes the name's row; the number removed (0 or 1).
  virtual int Remove(Level level, const std::string& name) = 0;
  /// Changes with every change of the rankings, so a page made from them can be kept until then.
  virtual std::uint64_t Generation() = 0;
  /// The finished rounds, oldest first (none for a store that keeps no rounds).
  virtual std::vector<RoundInfo> Rounds() { return {}; }
};

struct StoreError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace vkc
