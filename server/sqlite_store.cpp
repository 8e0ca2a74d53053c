#include "server/sqlite_store.h"

#include <sqlite3.h>

#include <exception>
#include <limits>

#include "game/contest_values.h"
#include "server/messages.h"

namespace vkc {
namespace {

// Marks the file as ours, so another program's database is never taken for a store.
constexpr int kApplicationId = contest::kStoreApplicationId;

// The layout's version (PRAGMA user_version): 0 the first servers' (entries alone), 1 with when
// each entry arrived, the organiser's settings and the finished rounds. A store is brought up to
// date when it is opened, in one transaction, and never loses a row on the way.
constexpr std::int64_t kSchemaVersion = 1;
constexpr const char* kSinceVersion1 =
    "CREATE TABLE settings (name TEXT PRIMARY KEY, value TEXT NOT NULL);"
    "CREATE TABLE rounds (number INTEGER PRIMARY KEY, title TEXT NOT NULL, finished INTEGER NOT NULL);"
    "CREATE TABLE round_entries ("
    "  round INTEGER NOT NULL, level TEXT NOT NULL, name TEXT NOT NULL, score INTEGER NOT NULL, date TEXT NOT NULL,"
    "  date_key INTEGER NOT NULL, arrival INTEGER NOT NULL, arrived INTEGER NOT NULL,"
    "  PRIMARY KEY (round, level, name));";

// A date to sort by: the day itself, and "no date" after every real one, since a score whose
// day is unknown cannot claim to be the earlier.
std::int64_t DateKey(const std::string& date) {
  if (date == "000000" || date.size() != 6) return 999999;
  return std::stoll(date);
}

std::string LevelKey(Level level) { return std::string(1, LevelLetter(level)); }

class Statement {
 public:
  Statement(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) throw StoreError(sqlite3_errmsg(db));
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  Statement& Bind(int i, const std::string& text) {
    sqlite3_bind_text(stmt_, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Statement& Bind(int i, std::int64_t value) {
    sqlite3_bind_int64(stmt_, i, value);
    return *this;
  }
  /// True while there is a row.
  bool Step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw StoreError(sqlite3_errmsg(db_));
  }
  void Reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  std::int64_t Int(int col) { return sqlite3_column_int64(stmt_, col); }
  std::string Text(int col) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
    return p == nullptr ? std::string() : std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col)));
  }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

void Exec(sqlite3* db, const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    std::string message = error != nullptr ? error : sqlite3_errmsg(db);
    sqlite3_free(error);
    throw StoreError(message);
  }
}

std::int64_t IntOf(sqlite3* db, const char* sql) {
  Statement s(db, sql);
  return s.Step() ? s.Int(0) : 0;
}

sqlite3* Open(const std::string& path, int flags, const char* vfs) {
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &db, flags, vfs);
  if (rc != SQLITE_OK) {
    std::string message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close(db);
    throw StoreError(Say("cannot open the store {}: {}", {path, message}));
  }
  sqlite3_busy_timeout(db, 10'000);
  sqlite3_extended_result_codes(db, 1);
  return db;
}

}  // namespace

char LevelLetter(Level level) { return level == Level::kKids ? 'k' : 'a'; }

std::optional<Level> LevelOfLetter(std::string_view letter) {
  if (letter == "k") return Level::kKids;
  if (letter == "a") return Level::kAdults;
  return std::nullopt;
}

const char* LevelTitle(Level level) { return level == Level::kKids ? "こどもの部" : "おとなの部"; }

struct SqliteStore::Pending {
  Level level;
  EntryRow entry;
  SubmitOutcome outcome;
  std::exception_ptr error;
  bool done = false;
};

SqliteStore::SqliteStore(const std::string& path, bool create, const char* vfs) {
  try {
    write_ = Open(path, SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX, vfs);
    // Reading the header is the first touch of the file: a file that is no database fails here,
    // before anything is written to it.
    const std::int64_t id = IntOf(write_, "PRAGMA application_id");
    const std::int64_t tables = IntOf(write_, "SELECT COUNT(*) FROM sqlite_master");
    if (id != kApplicationId && !(id == 0 && tables == 0 && create)) {
      throw StoreError(Say("{} is not a volkarin-contest store", {path}));
    }
    const std::string check = [&] {
      Statement s(write_, "PRAGMA quick_check");
      return s.Step() ? s.Text(0) : std::string("no answer");
    }();
    if (check != "ok") throw StoreError(Say("{} is damaged: {}", {path, check}));
    const std::int64_t version = IntOf(write_, "PRAGMA user_version");
    // Refused before anything is set: turning on WAL rewrites the header of a store the newer
    // server keeps in another journal mode, and it must find its file as it left it.
    if (version > kSchemaVersion) throw StoreError(Say("{} was made by a newer volkarin-contest", {path}));
    Exec(write_, "PRAGMA journal_mode = WAL");
    Exec(write_, "PRAGMA synchronous = FULL");
    if (id == 0) {
      Exec(write_, ("BEGIN IMMEDIATE;"
                    "CREATE TABLE IF NOT EXISTS entries ("
                    "  level TEXT NOT NULL, name TEXT NOT NULL, score INTEGER NOT NULL, date TEXT NOT NULL,"
                    "  date_key INTEGER NOT NULL, arrival INTEGER NOT NULL, arrived INTEGER NOT NULL DEFAULT 0,"
                    "  PRIMARY KEY (level, name));"
                    "CREATE INDEX IF NOT EXISTS entries_order ON entries (level, score DESC, date_key, arrival);" +
                    std::string(kSinceVersion1) + "PRAGMA application_id = " + std::to_string(kApplicationId) +
                    ";PRAGMA user_version = " + std::to_string(kSchemaVersion) + ";COMMIT;")
                       .c_str());
    } else if (version < 1) {
      // A store of the first servers: every entry stays; when each arrived was not kept (0).
      Exec(write_, ("BEGIN IMMEDIATE;"
                    "ALTER TABLE entries ADD COLUMN arrived INTEGER NOT NULL DEFAULT 0;" +
                    std::string(kSinceVersion1) + "PRAGMA user_version = 1;COMMIT;")
                       .c_str());
    }
    RefreshRanks();
    read_ = Open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, vfs);
    Exec(read_, "PRAGMA query_only = 1");
  } catch (...) {
    sqlite3_close(read_);
    sqlite3_close(write_);
    throw;
  }
}

SqliteStore::~SqliteStore() {
  sqlite3_close(read_);
  // The last connection to close checkpoints the WAL into the file and removes it.
  sqlite3_close(write_);
}

bool SqliteStore::WithWriter(bool wait, const std::function<void()>& work) {
  std::unique_lock lock(queue_mutex_);
  // A look that may be skipped never holds up an entry: with entries queued, the commit that
  // takes them looks first anyway.
  if (!wait && (committing_ || !queue_.empty())) return false;
  queue_done_.wait(lock, [&] { return !committing_; });
  committing_ = true;
  lock.unlock();
  std::exception_ptr error;
  try {
    work();
  } catch (...) {
    error = std::current_exception();
  }
  lock.lock();
  committing_ = false;
  queue_done_.notify_all();
  if (error) std::rethrow_exception(error);
  return true;
}

SubmitOutcome SqliteStore::Submit(Level level, const EntryRow& entry) {
  Pending mine{level, entry, {}, nullptr, false};
  std::unique_lock lock(queue_mutex_);
  queue_.push_back(&mine);
  // Whoever finds no commit running leads the next one and takes every entry waiting by then,
  // its own among them; the others wait for their outcome. One flush serves them all.
  while (!mine.done) {
    if (!committing_) {
      committing_ = true;
      std::deque<Pending*> batch;
      batch.swap(queue_);
      lock.unlock();
      CommitBatch(batch);  // never throws: every entry of the batch has its outcome or error
      lock.lock();
      committing_ = false;
      for (Pending* p : batch) p->done = true;
      queue_done_.notify_all();
    } else {
      queue_done_.wait(lock);
    }
  }
  if (mine.error) std::rethrow_exception(mine.error);
  return mine.outcome;
}

void SqliteStore::RefreshRanks() {
  const std::int64_t version = IntOf(write_, "PRAGMA data_version");
  if (ranks_valid_ && version == ranks_version_) return;
  std::array<RankTree, 2> fresh;
  std::int64_t last_arrival = 0;
  {
    Statement all(write_, "SELECT level, name, score, date, date_key, arrival, arrived FROM entries");
    while (all.Step()) {
      const auto level = LevelOfLetter(all.Text(0));
      last_arrival = std::max(last_arrival, all.Int(5));
      if (level) {
        fresh[static_cast<std::size_t>(*level)].insert(
            {{-all.Int(2), all.Int(4), all.Int(5)}, {all.Text(1), all.Text(3), all.Int(6)}});
      }
    }
  }
  std::unique_lock lock(ranks_mutex_);
  ranks_.swap(fresh);
  ranks_valid_ = true;
  ranks_version_ = version;
  next_arrival_ = std::max(next_arrival_, last_arrival + 1);
  ++generation_;
}

void SqliteStore::CommitBatch(std::deque<Pending*>& batch) noexcept {
  try {
    Exec(write_, "BEGIN IMMEDIATE");
    try {
      // Inside the write lock: nobody else can change the file until we commit.
      RefreshRanks();
      Statement find(write_,
                     "SELECT score, date, date_key, arrival, arrived FROM entries WHERE level = ?1 AND name = ?2");
      Statement put(write_,
                    "INSERT OR REPLACE INTO entries (level, name, score, date, date_key, arrival, arrived) "
                    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
      // Readers of the rankings wait for this commit rather than see a row before it is on the
      // disk; pages already made are served meanwhile.
      std::unique_lock ranks_lock(ranks_mutex_);
      for (Pending* p : batch) {
        const std::string level = LevelKey(p->level);
        find.Bind(1, level).Bind(2, p->entry.name);
        std::optional<EntryRow> old;
        OrderKey old_key;
        if (find.Step()) {
          old = EntryRow{p->entry.name, find.Int(0), find.Text(1), find.Int(4)};
          old_key = {-find.Int(0), find.Int(2), find.Int(3)};
        }
        find.Reset();
        RankTree& ranks = ranks_[static_cast<std::size_t>(p->level)];
        p->outcome.improved = !old || p->entry.score > old->score;
        if (p->outcome.improved) {
          const std::int64_t arrival = next_arrival_++;
          const std::int64_t date_key = DateKey(p->entry.date);
          put.Bind(1, level).Bind(2, p->entry.name).Bind(3, p->entry.score).Bind(4, p->entry.date);
          put.Bind(5, date_key).Bind(6, arrival).Bind(7, p->entry.arrived);
          put.Step();
          put.Reset();
          if (old) ranks.erase(old_key);
          ranks.insert({{-p->entry.score, date_key, arrival}, {p->entry.name, p->entry.date, p->entry.arrived}});
          p->outcome.best = p->entry;
        } else {
          p->outcome.best = *old;
        }
        // The names with a higher score come before every key of this score.
        constexpr auto kLowest = std::numeric_limits<std::int64_t>::min();
        p->outcome.rank = static_cast<int>(ranks.order_of_key({-p->outcome.best.score, kLowest, kLowest})) + 1;
        p->outcome.total = static_cast<int>(ranks.size());
      }
      Exec(write_, "COMMIT");
      ++generation_;
    } catch (...) {
      // Nothing here may throw: the rows in memory took changes that were rolled back, so they
      // are unknown until read again (the next request that looks does so).
      sqlite3_exec(write_, "ROLLBACK", nullptr, nullptr, nullptr);
      const std::unique_lock ranks_lock(ranks_mutex_);
      ranks_valid_ = false;
      ranks_version_ = -1;
      ++generation_;
      throw;
    }
    ++commits_;
  } catch (...) {
    for (Pending* p : batch) p->error = std::current_exception();
  }
}

std::vector<RankedRow> SqliteStore::Ranking(Level level, int offset, int limit) {
  std::shared_lock lock(ranks_mutex_);
  if (!ranks_valid_) throw StoreError("the rankings could not be read back after a failed write");
  const RankTree& ranks = ranks_[static_cast<std::size_t>(level)];
  std::vector<RankedRow> rows;
  if (offset < 0 || limit <= 0 || static_cast<std::size_t>(offset) >= ranks.size()) return rows;
  rows.reserve(std::min<std::size_t>(static_cast<std::size_t>(limit), ranks.size() - static_cast<std::size_t>(offset)));
  constexpr auto kLowest = std::numeric_limits<std::int64_t>::min();
  for (auto it = ranks.find_by_order(static_cast<std::size_t>(offset));
       it != ranks.end() && rows.size() < static_cast<std::size_t>(limit); ++it) {
    const std::int64_t score = -std::get<0>(it->first);
    RankedRow row{0, EntryRow{it->second.name, score, it->second.date, it->second.arrived}};
    if (rows.empty()) {
      row.rank = static_cast<int>(ranks.order_of_key({-score, kLowest, kLowest})) + 1;
    } else if (score == rows.back().entry.score) {
      row.rank = rows.back().rank;
    } else {
      row.rank = offset + static_cast<int>(rows.size()) + 1;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

int SqliteStore::Count(Level level) {
  std::shared_lock lock(ranks_mutex_);
  if (!ranks_valid_) throw StoreError("the rankings could not be read back after a failed write");
  return static_cast<int>(ranks_[static_cast<std::size_t>(level)].size());
}

int SqliteStore::Remove(Level level, const std::string& name) {
  int removed = 0;
  WithWriter(true, [&] {
    Statement s(write_, "DELETE FROM entries WHERE level = ?1 AND name = ?2");
    s.Bind(1, LevelKey(level)).Bind(2, name);
    s.Step();
    removed = sqlite3_changes(write_);
    // Our own change does not move the writer's data_version: read the rows again.
    std::unique_lock lock(ranks_mutex_);
    ranks_valid_ = false;
    lock.unlock();
    RefreshRanks();
  });
  return removed;
}

std::uint64_t SqliteStore::Generation() {
  // A change made by another connection (`remove` run while the server is up), or rows left
  // unknown by a failed commit, are read again here, whenever no commit is running; a commit
  // that is running does the same first thing.
  try {
    WithWriter(false, [&] { RefreshRanks(); });
  } catch (const StoreError&) {
    // Still failing: the pages say so when they ask for the rows.
  }
  return generation_.load();
}

std::vector<RoundInfo> SqliteStore::Rounds() {
  std::lock_guard lock(read_mutex_);
  Statement s(read_,
              "SELECT number, title, finished,"
              " (SELECT COUNT(*) FROM round_entries WHERE round = number AND level = 'k'),"
              " (SELECT COUNT(*) FROM round_entries WHERE round = number AND level = 'a')"
              " FROM rounds ORDER BY number");
  std::vector<RoundInfo> rounds;
  while (s.Step()) {
    rounds.push_back(
        {static_cast<int>(s.Int(0)), s.Text(1), s.Int(2), static_cast<int>(s.Int(3)), static_cast<int>(s.Int(4))});
  }
  return rounds;
}

std::map<std::string, std::string> SqliteStore::Settings() {
  std::lock_guard lock(read_mutex_);
  Statement s(read_, "SELECT name, value FROM settings");
  std::map<std::string, std::string> kept;
  while (s.Step()) kept[s.Text(0)] = s.Text(1);
  return kept;
}

void SqliteStore::KeepSettings(const std::map<std::string, std::string>& changed) {
  if (changed.empty()) return;
  WithWriter(true, [&] {
    Exec(write_, "BEGIN IMMEDIATE");
    try {
      Statement put(write_, "INSERT OR REPLACE INTO settings (name, value) VALUES (?1, ?2)");
      for (const auto& [name, value] : changed) {
        put.Bind(1, name).Bind(2, value);
        put.Step();
        put.Reset();
      }
      Exec(write_, "COMMIT");
    } catch (...) {
      sqlite3_exec(write_, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  });
}

int SqliteStore::NewRound(const std::string& finished_title, std::int64_t now_seconds) {
  int number = 0;
  WithWriter(true, [&] {
    Exec(write_, "BEGIN IMMEDIATE");
    try {
      number = static_cast<int>(IntOf(write_, "SELECT COALESCE(MAX(number), 0) + 1 FROM rounds"));
      Statement round(write_, "INSERT INTO rounds (number, title, finished) VALUES (?1, ?2, ?3)");
      round.Bind(1, std::int64_t{number}).Bind(2, finished_title).Bind(3, now_seconds);
      round.Step();
      Statement keep(write_,
                     "INSERT INTO round_entries (round, level, name, score, date, date_key, arrival, arrived) "
                     "SELECT ?1, level, name, score, date, date_key, arrival, arrived FROM entries");
      keep.Bind(1, std::int64_t{number});
      keep.Step();
      Exec(write_, "DELETE FROM entries; COMMIT");
    } catch (...) {
      sqlite3_exec(write_, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
    std::unique_lock lock(ranks_mutex_);
    ranks_valid_ = false;
    lock.unlock();
    RefreshRanks();
  });
  return number;
}

std::vector<RankedRow> SqliteStore::RoundRanking(int round, Level level) {
  std::lock_guard lock(read_mutex_);
  {
    Statement known(read_, "SELECT COUNT(*) FROM rounds WHERE number = ?1");
    known.Bind(1, std::int64_t{round});
    if (!known.Step() || known.Int(0) == 0) throw StoreError("no finished round " + std::to_string(round));
  }
  // The order of the live rankings: score, then the earlier date, then the earlier arrival.
  Statement s(read_,
              "SELECT RANK() OVER (ORDER BY score DESC), name, score, date, arrived FROM round_entries"
              " WHERE round = ?1 AND level = ?2 ORDER BY score DESC, date_key, arrival");
  s.Bind(1, std::int64_t{round}).Bind(2, LevelKey(level));
  std::vector<RankedRow> rows;
  while (s.Step()) rows.push_back({static_cast<int>(s.Int(0)), {s.Text(1), s.Int(2), s.Text(3), s.Int(4)}});
  return rows;
}

std::string SqliteStore::IntegrityCheck() {
  std::lock_guard lock(read_mutex_);
  Statement s(read_, "PRAGMA integrity_check");
  std::string all;
  while (s.Step()) {
    if (!all.empty()) all += '\n';
    all += s.Text(0);
  }
  return all;
}

std::uint64_t SqliteStore::Commits() {
  std::lock_guard lock(queue_mutex_);
  return commits_;
}

}  // namespace vkc
