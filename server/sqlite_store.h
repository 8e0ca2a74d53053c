// The rankings in one SQLite file: WAL with synchronous=FULL, so an entry answered is on the
// disk; entries arriving together share one transaction and one flush (group commit).
#pragma once

#include <ext/pb_ds/assoc_container.hpp>
#include <ext/pb_ds/tree_policy.hpp>

#include <array>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>

#include "server/store.h"

struct sqlite3;

namespace vkc {

class SqliteStore final : public Store {
 public:
  /// Opens the store; `create` makes the file when it is missing. Throws StoreError with one
  /// line of reason when the file is unreadable, not a database or not one of ours.
  SqliteStore(const std::string& path, bool create);
  ~SqliteStore() override;
  SqliteStore(const SqliteStore&) = delete;
  SqliteStore& operator=(const SqliteStore&) = delete;

  SubmitOutcome Submit(Level level, const EntryRow& entry) override;
  std::vector<RankedRow> Ranking(Level level, int offset, int limit) override;
  int Count(Level level) override;
  int Remove(Level level, const std::string& name) override;
  std::uint64_t Generation() override;

  /// "ok" or what SQLite's integrity check found.
  std::string IntegrityCheck();
  /// Transactions committed so far (tests and the benchmark see the grouping with it).
  std::uint64_t Commits();

 private:
  struct Pending;
  void CommitBatch(std::deque<Pending*>& batch);
  /// Makes the rank index match the file when another connection has changed it.
  void RefreshRanks();

  // Every row's (-score, arrival) per level in an order-statistics tree: the rank of a score
  // in O(log n), where counting the higher scores in SQL takes time in proportion to the rank.
  using RankKey = std::pair<std::int64_t, std::int64_t>;
  using RankTree = __gnu_pbds::tree<RankKey, __gnu_pbds::null_type, std::less<RankKey>, __gnu_pbds::rb_tree_tag,
                                    __gnu_pbds::tree_order_statistics_node_update>;
  std::array<RankTree, 2> ranks_;
  std::int64_t ranks_version_ = -1;  // the data_version they were built at; -1: rebuild

  sqlite3* write_ = nullptr;  // used only by the thread leading a commit
  sqlite3* read_ = nullptr;   // guarded by read_mutex_
  std::mutex read_mutex_;

  std::mutex queue_mutex_;
  std::condition_variable queue_done_;
  std::deque<Pending*> queue_;
  bool committing_ = false;
  std::uint64_t commits_ = 0;
  std::int64_t next_arrival_ = 1;
};

}  // namespace vkc
