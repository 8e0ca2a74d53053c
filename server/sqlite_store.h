// The rankings in one SQLite file: WAL with synchronous=FULL, so an entry answered is on the
// disk; entries arriving together share one transaction and one flush (group commit), whichever
// classes they are for. The rankings are read from a copy in memory that changes only once a
// commit is on the disk: the server's default class's from the start, a teacher's class's once
// it is first asked for, dropped with the class.
//
// The Store interface is the server's default class (what `serve` has always run); a teacher's
// class is reached through ClassBook (every query naming its teacher) or, for the pupils' pages,
// through StoreOf(ClassId).
#pragma once

#include <ext/pb_ds/assoc_container.hpp>
#include <ext/pb_ds/tree_policy.hpp>

#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <tuple>

#include "server/class_book.h"
#include "server/store.h"

struct sqlite3;

namespace vkc {

/// A class's number in the store. The server's default class is kDefaultClass and has no row of
/// its own; a teacher's class is never given a number a deleted class had.
enum class ClassId : std::int64_t {};
inline constexpr ClassId kDefaultClass{0};

/// A teacher's class as the pupils' pages need it: found by its code alone, since pupils never
/// sign in.
struct SchoolClass {
  ClassId id{};
  std::string code;
  TeacherId teacher = 0;
  ClassSettings settings;
};

/// What ForgetBefore deleted.
struct Forgotten {
  int entries = 0;     // current entries
  int rounds = 0;      // finished rounds, with their rows
  int word_lists = 0;  // classes' word lists
};

class SqliteStore final : public Store, public ClassBook {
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

  /// A teacher's class by its code as typed (either case); nullopt for no such class.
  std::optional<SchoolClass> ClassByCode(const std::string& code);
  /// One class's rankings behind the Store interface (its entries, pages and JSON); a class
  /// deleted meanwhile has none and takes none (StoreError).
  std::unique_ptr<Store> StoreOf(ClassId id);
  /// Moves with every class made, changed or deleted, here or by another connection: the
  /// pupils' pages made from a class's settings are kept until then.
  std::uint64_t ClassesGeneration();
  /// The end of a school year: deletes every teacher class's entries that arrived before
  /// `seconds` (since 1970 UTC), its rounds finished before then (and every row of a later round
  /// that arrived before then), and its word list when it was set before then. The classes
  /// themselves (code, title, level, period) stay; the default class is not touched.
  Forgotten ForgetBefore(std::int64_t seconds);

  // ClassBook: every query names the teacher; another teacher's class is no class.
  std::vector<ClassInfo> ClassesOf(TeacherId teacher) override;
  std::optional<ClassInfo> Find(TeacherId teacher, const std::string& code) override;
  ClassInfo Make(TeacherId teacher, const ClassSettings& settings) override;
  bool Change(TeacherId teacher, const std::string& code, const ClassSettings& settings) override;
  bool Delete(TeacherId teacher, const std::string& code) override;
  std::optional<std::vector<RankedRow>> Ranking(TeacherId teacher, const std::string& code, Level level) override;
  std::optional<std::vector<RoundInfo>> Rounds(TeacherId teacher, const std::string& code) override;
  std::optional<std::vector<RankedRow>> RoundRanking(TeacherId teacher, const std::string& code, int round,
                                                     Level level) override;
  std::optional<int> NewRound(TeacherId teacher, const std::string& code, const std::string& finished_title,
                              std::int64_t now_seconds) override;
  std::optional<int> RemoveEntry(TeacherId teacher, const std::string& code, Level level,
                                 const std::string& name) override;

  /// "ok" or what SQLite's integrity check found.
  std::string IntegrityCheck();
  /// Transactions committed so far (tests and the benchmark see the grouping with it).
  std::uint64_t Commits();
  /// Entries waiting for the commit that runs now to end (tests see the grouping with it).
  std::size_t Queued();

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

  class ClassView;

  // What the default class's calls and a class's view share, by the class's number.
  SubmitOutcome SubmitTo(ClassId id, Level level, const EntryRow& entry);
  /// nullopt: no such class.
  std::optional<std::vector<RankedRow>> RankingOf(ClassId id, Level level, int offset, int limit);
  std::optional<int> CountOf(ClassId id, Level level);
  int RemoveFrom(ClassId id, Level level, const std::string& name);
  std::uint64_t GenerationOf(ClassId id);
  std::vector<RoundInfo> RoundsOf(ClassId id);
  /// Caller holds the writer; `id` known to exist.
  int CloseRound(ClassId id, const std::string& finished_title, std::int64_t now_seconds);
  std::optional<std::vector<RankedRow>> RoundRankingOf(ClassId id, int round, Level level);
  /// The class of this teacher with this code, looked up on `db`; nullopt for none.
  std::optional<ClassId> OwnedClass(sqlite3* db, TeacherId teacher, const std::string& code);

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
  struct ClassRanks {
    std::array<RankTree, 2> levels;  // by Level
    std::uint64_t generation = 0;    // generation_ at the class's last change
  };
  /// The class's rows from the file. Caller holds the writer.
  std::array<RankTree, 2> LoadRanks(ClassId id);
  /// Builds the class's rankings in memory unless they are there; false for no such class.
  /// Caller holds the writer, with the rankings valid.
  bool EnsureRanks(ClassId id);
  /// Reads the class's rankings in memory with `read`, building them first when they are not
  /// there; nullopt for no such class.
  template <typename Read>
  auto ReadRanks(ClassId id, Read read) -> std::optional<decltype(read(std::declval<const ClassRanks&>()))>;
  /// Forgets every class's rankings (read again when next asked). Caller holds ranks_mutex_.
  void DropRanks(bool valid);

  std::map<std::int64_t, ClassRanks> ranks_;  // guarded by ranks_mutex_; by ClassId
  bool ranks_valid_ = false;                  // false: unknown after a failure; reads answer an error
  std::int64_t ranks_version_ = -1;           // the writer's data_version they were built at
  std::uint64_t unbuilt_generation_ = 0;      // what a class not in memory answers; guarded by ranks_mutex_
  std::shared_mutex ranks_mutex_;
  std::atomic<std::uint64_t> generation_{1};
  std::atomic<std::uint64_t> classes_generation_{1};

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
