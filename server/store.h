// The rankings behind a small interface: what the handlers and the command line need, nothing
// of how it is kept. SqliteStore is the real one.
#pragma once

#include <cstdint>
#include <optional>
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
};

struct RankedRow {
  int rank = 0;  // equal scores share a rank: 1, 2, 2, 4
  EntryRow entry;
};

/// What happened to a submitted entry, and where the name stands afterwards.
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
};

struct StoreError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace vkc
