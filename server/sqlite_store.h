// The rankings in one SQLite file: WAL with synchronous=FULL, so an entry answered is on the
// disk; entries arriving together share one transaction and one flush (group commit). The
// rankings are read from a copy in memory that changes only once a commit is on the disk.
#pragma once

#include <ext/pb_ds/assoc_container.hpp>
#include <ext/pb_ds/tree_policy.hpp>

#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <tuple>

#include "server/store.h"

struct sqlite3;

namespace vkc {

class SqliteStore final : public Store {
 public:
  /// Opens the store; `create` makes the file when it is missing. Throws StoreError with one
  /// line of reason when the file is unreadable, not a database or not one of ours. `vfs`
  /// names the SQLite file layer to use (nullptr: the system's); tests put a failing one there.
  SqliteStore(const std::string& path, bool create, const char* vfs = nullptr);
  ~SqliteStore() override;
  SqliteStore(const SqliteStore&) = delete;
  SqliteStore& operator=(const SqliteStore&) = delete;

  SubmitOutcome Submit(Level level, const EntryRow& entry) override;
  std::vector<RankedRow> Ranking(Level level, int offset, int limit) override;
  int Count(Level level) override;
  int Remove(Level level, const std::string& name) override;
  std::uint64_t Generation() override;
  std::vector<RoundInfo> Rounds() override;

  /// The organiser's settings kept from one start to the next (title, period, level...), by
  /// name; a setting never given is absent, one cleared is kept as "".
  std::map<std::string, std::string> Settings();
  /// Keeps each of `changed` (replacing what was kept under its name), all in one transaction.
  void KeepSettings(const std::map<std::string, std::string>& changed);
  /// Closes the current round: its rows are kept as finished round N (returned) under
  /// `finished_title`, and the rankings start empty. Nothing is deleted.
  int NewRound(const std::string& finished_title, std::int64_t now_seconds);
  /// A finished round's ranking of a level, as Ranking ranks it; StoreError for no such round.
  std::vector<RankedRow> RoundRanking(int round, Level level);

  /// "ok" or what SQLite's integrity check found.
  std::string IntegrityCheck();
  /// Transactions committed so far (tests and the benchmark see the grouping with it).
  std::uint64_t Commits();

 private:
  struct Pending;
  /// Never throws: every entry of the batch leaves with its outcome or its error.
  void CommitBatch(std::deque<Pending*>& batch) noexcept;
  /// Makes the rankings in memory match the file when another connection has changed it, or
  /// when a failed commit left them unknown. Caller holds the writer (committing_).
  void RefreshRanks();
  /// Runs `work` on the writer connection once no commit runs. With `wait` false it gives up
  /// at once (false) while a commit runs or entries wait for one.
  bool WithWriter(bool wait, const std::function<void()>& work);

  // The whole ranking of each level in memory, in ranking order (-score, date, arrival), in an
  // order-statistics tree: the rank of a score and the row at any offset in O(log n), so a
  // page deep in the ranking costs what the first one costs, and no page needs the disk.
  using OrderKey = std::tuple<std::int64_t, std::int64_t, std::int64_t>;
  struct Shown {
    std::string name;
    std::string date;
    std::int64_t arrived;
  };
  using RankTree = __gnu_pbds::tree<OrderKey, Shown, std::less<OrderKey>, __gnu_pbds::rb_tree_tag,
                                    __gnu_pbds::tree_order_statistics_node_update>;
  std::array<RankTree, 2> ranks_;    // guarded by ranks_mutex_
  bool ranks_valid_ = false;         // false: unknown after a failure; reads answer an error
  std::int64_t ranks_version_ = -1;  // the writer's data_version they were built at
  std::shared_mutex ranks_mutex_;
  std::atomic<std::uint64_t> generation_{1};

  sqlite3* write_ = nullptr;  // used only by the thread holding committing_
  sqlite3* read_ = nullptr;   // guarded by read_mutex_ (the integrity check)
  std::mutex read_mutex_;

  std::mutex queue_mutex_;
  std::condition_variable queue_done_;
  std::deque<Pending*> queue_;
  bool committing_ = false;
  std::uint64_t commits_ = 0;
  std::int64_t next_arrival_ = 1;
};

}  // namespace vkc
