#include "server/sqlite_store.h"

#include <sqlite3.h>

#include <chrono>
#include <exception>
#include <limits>

#include "game/contest_values.h"
#include "server/accounts.h"
#include "server/class_code.h"
#include "server/class_words.h"
#include "server/iso_time.h"
#include "server/messages.h"

namespace vkc {
namespace {

// Marks the file as ours, so another program's database is never taken for a store.
constexpr int kApplicationId = contest::kStoreApplicationId;

// The layout's version (PRAGMA user_version): 0 the first servers' (entries alone), 1 with when
// each entry arrived, the organiser's settings and the finished rounds, 2 with a school's classes
// (every entry, round and round's row names its class; the default class is 0). A store is
// brought up to date when it is opened, in one transaction, and never loses a row on the way.
constexpr std::int64_t kSchemaVersion = 2;
constexpr const char* kVersion0 =
    "CREATE TABLE entries ("
    "  level TEXT NOT NULL, name TEXT NOT NULL, score INTEGER NOT NULL, date TEXT NOT NULL,"
    "  date_key INTEGER NOT NULL, arrival INTEGER NOT NULL, PRIMARY KEY (level, name));"
    "CREATE INDEX entries_order ON entries (level, score DESC, date_key, arrival);";
constexpr const char* kSinceVersion1 =
    "ALTER TABLE entries ADD COLUMN arrived INTEGER NOT NULL DEFAULT 0;"
    "CREATE TABLE settings (name TEXT PRIMARY KEY, value TEXT NOT NULL);"
    "CREATE TABLE rounds (number INTEGER PRIMARY KEY, title TEXT NOT NULL, finished INTEGER NOT NULL);"
    "CREATE TABLE round_entries ("
    "  round INTEGER NOT NULL, level TEXT NOT NULL, name TEXT NOT NULL, score INTEGER NOT NULL, date TEXT NOT NULL,"
    "  date_key INTEGER NOT NULL, arrival INTEGER NOT NULL, arrived INTEGER NOT NULL,"
    "  PRIMARY KEY (round, level, name));";
// A name is one row per class now, so the tables keyed by it are made again with the class in
// their key (SQLite cannot change a key in place): each row is copied into the default class.
// A row written without naming its class (a script of the one-class days) is the default class's.
// AUTOINCREMENT: a deleted class's number is never given again, so an entry still on its way
// to a deleted class can never land in a new one.
constexpr const char* kSinceVersion2 =
    "CREATE TABLE classes ("
    "  id INTEGER PRIMARY KEY AUTOINCREMENT, code TEXT NOT NULL UNIQUE, teacher INTEGER NOT NULL,"
    "  title TEXT NOT NULL, level TEXT NOT NULL, opens TEXT NOT NULL, closes TEXT NOT NULL,"
    "  words TEXT NOT NULL, words_since INTEGER NOT NULL, made INTEGER NOT NULL);"
    "CREATE INDEX classes_of_teacher ON classes (teacher, id);"
    "CREATE TABLE entries_v2 ("
    "  class INTEGER NOT NULL DEFAULT 0, level TEXT NOT NULL, name TEXT NOT NULL, score INTEGER NOT NULL,"
    "  date TEXT NOT NULL, date_key INTEGER NOT NULL, arrival INTEGER NOT NULL, arrived INTEGER NOT NULL DEFAULT 0,"
    "  PRIMARY KEY (class, level, name));"
    "INSERT INTO entries_v2 SELECT 0, level, name, score, date, date_key, arrival, arrived FROM entries;"
    "DROP TABLE entries;"
    "ALTER TABLE entries_v2 RENAME TO entries;"
    "CREATE INDEX entries_order ON entries (class, level, score DESC, date_key, arrival);"
    "CREATE TABLE rounds_v2 ("
    "  class INTEGER NOT NULL DEFAULT 0, number INTEGER NOT NULL, title TEXT NOT NULL, finished INTEGER NOT NULL,"
    "  PRIMARY KEY (class, number));"
    "INSERT INTO rounds_v2 SELECT 0, number, title, finished FROM rounds;"
    "DROP TABLE rounds;"
    "ALTER TABLE rounds_v2 RENAME TO rounds;"
    "CREATE TABLE round_entries_v2 ("
    "  class INTEGER NOT NULL DEFAULT 0, round INTEGER NOT NULL, level TEXT NOT NULL, name TEXT NOT NULL,"
    "  score INTEGER NOT NULL, date TEXT NOT NULL, date_key INTEGER NOT NULL, arrival INTEGER NOT NULL,"
    "  arrived INTEGER NOT NULL, PRIMARY KEY (class, round, level, name));"
    "INSERT INTO round_entries_v2 SELECT 0, round, level, name, score, date, date_key, arrival, arrived"
    "  FROM round_entries;"
    "DROP TABLE round_entries;"
    "ALTER TABLE round_entries_v2 RENAME TO round_entries;";
// The accounts' tables (teachers, their sessions, the one-time addresses) are made in the same
// step as the classes, which name their teacher by its number there; their SQL is kept with the
// teachers' code (kAccountTables, server/accounts.cpp).

// Each step brings a store of the version before it to its own; a new store takes them all.
constexpr const char* kSteps[] = {kVersion0, kSinceVersion1, kSinceVersion2};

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

std::int64_t NowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::int64_t Number(ClassId id) { return static_cast<std::int64_t>(id); }

// What a class's settings must be for its pages to be served from them; "" when they are. The
// teachers' form says each of these better first; this is the last guard of the store.
std::string SettingsProblem(const ClassSettings& settings) {
  std::optional<std::chrono::system_clock::time_point> opens, closes;
  if (!settings.opens.empty() && !(opens = ParseIsoTime(settings.opens))) {
    return "the opening " + settings.opens + " is not ISO 8601 with an offset";
  }
  if (!settings.closes.empty() && !(closes = ParseIsoTime(settings.closes))) {
    return "the closing " + settings.closes + " is not ISO 8601 with an offset";
  }
  if (opens && closes && *closes <= *opens) return "the closing is not after the opening";
  if (!settings.words.empty()) {
    const WordListCheck check = CheckWordList(settings.words, settings.level, "words");
    if (!check.errors.empty()) return check.errors.front();
  }
  return "";
}

// The columns of a class a ClassInfo is made of, in this order, for every query that shows one.
constexpr const char* kInfoColumns =
    "code, title, level, opens, closes, words,"
    " (SELECT COUNT(*) FROM entries e WHERE e.class = c.id AND e.level = 'k'),"
    " (SELECT COUNT(*) FROM entries e WHERE e.class = c.id AND e.level = 'a')";

}  // namespace

char LevelLetter(Level level) { return level == Level::kKids ? 'k' : 'a'; }

std::optional<Level> LevelOfLetter(std::string_view letter) {
  if (letter == "k") return Level::kKids;
  if (letter == "a") return Level::kAdults;
  return std::nullopt;
}

const char* LevelTitle(Level level) { return level == Level::kKids ? "こどもの部" : "おとなの部"; }

namespace {

ClassInfo InfoOf(Statement& s, int first = 0) {
  ClassInfo info;
  info.code = s.Text(first);
  info.settings.title = s.Text(first + 1);
  info.settings.level = LevelOfLetter(s.Text(first + 2)).value_or(Level::kKids);
  info.settings.opens = s.Text(first + 3);
  info.settings.closes = s.Text(first + 4);
  info.settings.words = s.Text(first + 5);
  info.kids = static_cast<int>(s.Int(first + 6));
  info.adults = static_cast<int>(s.Int(first + 7));
  return info;
}

// Runs `work` in one transaction of `db`, rolled back when it throws.
template <typename Work>
void InTransaction(sqlite3* db, Work work) {
  Exec(db, "BEGIN IMMEDIATE");
  try {
    work();
    Exec(db, "COMMIT");
  } catch (...) {
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

}  // namespace

struct SqliteStore::Pending {
  ClassId id;
  Level level;
  EntryRow entry;
  SubmitOutcome outcome;
  std::exception_ptr error;
  bool done = false;
};

// One class's rankings as the pupils' pages use them.
class SqliteStore::ClassView final : public Store {
 public:
  ClassView(SqliteStore& store, ClassId id) : store_(store), id_(id) {}
  SubmitOutcome Submit(Level level, const EntryRow& entry) override { return store_.SubmitTo(id_, level, entry); }
  std::vector<RankedRow> Ranking(Level level, int offset, int limit) override {
    return store_.RankingOf(id_, level, offset, limit).value_or(std::vector<RankedRow>{});
  }
  int Count(Level level) override { return store_.CountOf(id_, level).value_or(0); }
  int Remove(Level level, const std::string& name) override { return store_.RemoveFrom(id_, level, name); }
  std::uint64_t Generation() override { return store_.GenerationOf(id_); }
  std::vector<RoundInfo> Rounds() override { return store_.RoundsOf(id_); }

 private:
  SqliteStore& store_;
  ClassId id_;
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
    // Before anything is set on it: a newer server's store is left exactly as it was.
    if (version > kSchemaVersion) throw StoreError(Say("{} was made by a newer volkarin-contest", {path}));
    Exec(write_, "PRAGMA journal_mode = WAL");
    Exec(write_, "PRAGMA synchronous = FULL");
    // A new store takes every step from nothing; an older one the steps after its version. All
    // in one transaction: a store is never left half brought up.
    const std::int64_t from = id == 0 ? 0 : version + 1;
    if (from <= kSchemaVersion) {
      std::string steps = "BEGIN IMMEDIATE;";
      for (std::int64_t v = from; v <= kSchemaVersion; ++v) {
        steps += kSteps[v];
        if (v == 2) steps += kAccountTables;
      }
      steps += "PRAGMA application_id = " + std::to_string(kApplicationId) +
               ";PRAGMA user_version = " + std::to_string(kSchemaVersion) + ";COMMIT;";
      try {
        Exec(write_, steps.c_str());
      } catch (...) {
        sqlite3_exec(write_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
      }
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

SubmitOutcome SqliteStore::Submit(Level level, const EntryRow& entry) { return SubmitTo(kDefaultClass, level, entry); }

SubmitOutcome SqliteStore::SubmitTo(ClassId id, Level level, const EntryRow& entry) {
  Pending mine{id, level, entry, {}, nullptr, false};
  std::unique_lock lock(queue_mutex_);
  queue_.push_back(&mine);
  // Whoever finds no commit running leads the next one and takes every entry waiting by then,
  // its own among them, whatever class each is for; the others wait for their outcome. One
  // flush serves them all.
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

std::array<SqliteStore::RankTree, 2> SqliteStore::LoadRanks(ClassId id) {
  std::array<RankTree, 2> fresh;
  Statement all(write_, "SELECT level, name, score, date, date_key, arrival, arrived FROM entries WHERE class = ?1");
  all.Bind(1, Number(id));
  while (all.Step()) {
    if (const auto level = LevelOfLetter(all.Text(0))) {
      fresh[static_cast<std::size_t>(*level)].insert(
          {{-all.Int(2), all.Int(4), all.Int(5)}, {all.Text(1), all.Text(3), all.Int(6)}});
    }
  }
  return fresh;
}

void SqliteStore::DropRanks(bool valid) {
  ranks_.clear();
  ranks_valid_ = valid;
  // Above every generation a class has answered: a page made before is not kept.
  unbuilt_generation_ = ++generation_;
}

void SqliteStore::RefreshRanks() {
  const std::int64_t version = IntOf(write_, "PRAGMA data_version");
  if (ranks_valid_ && version == ranks_version_) return;
  // The default class at once, as it always was; the teachers' classes when next asked. Arrival
  // numbers count on from the highest of any class.
  auto fresh = LoadRanks(kDefaultClass);
  const std::int64_t last_arrival = IntOf(write_, "SELECT COALESCE(MAX(arrival), 0) FROM entries");
  std::unique_lock lock(ranks_mutex_);
  DropRanks(true);
  ranks_version_ = version;
  ranks_[Number(kDefaultClass)] = ClassRanks{std::move(fresh), ++generation_};
  next_arrival_ = std::max(next_arrival_, last_arrival + 1);
  // Another connection may have made, changed or deleted a class.
  ++classes_generation_;
}

bool SqliteStore::EnsureRanks(ClassId id) {
  {
    std::shared_lock lock(ranks_mutex_);
    if (ranks_.count(Number(id)) != 0) return true;
  }
  if (id != kDefaultClass) {
    Statement known(write_, "SELECT COUNT(*) FROM classes WHERE id = ?1");
    known.Bind(1, Number(id));
    if (!known.Step() || known.Int(0) == 0) return false;
  }
  auto fresh = LoadRanks(id);
  std::unique_lock lock(ranks_mutex_);
  ranks_[Number(id)] = ClassRanks{std::move(fresh), ++generation_};
  return true;
}

template <typename Read>
auto SqliteStore::ReadRanks(ClassId id, Read read) -> std::optional<decltype(read(std::declval<const ClassRanks&>()))> {
  {
    std::shared_lock lock(ranks_mutex_);
    if (!ranks_valid_) throw StoreError("the rankings could not be read back after a failed write");
    if (const auto it = ranks_.find(Number(id)); it != ranks_.end()) return read(it->second);
  }
  // Not in memory yet: built from the file once no commit runs, so that none is missed.
  std::optional<decltype(read(std::declval<const ClassRanks&>()))> result;
  WithWriter(true, [&] {
    RefreshRanks();
    if (!EnsureRanks(id)) return;
    std::shared_lock lock(ranks_mutex_);
    result = read(ranks_.at(Number(id)));
  });
  return result;
}

void SqliteStore::CommitBatch(std::deque<Pending*>& batch) noexcept {
  try {
    Exec(write_, "BEGIN IMMEDIATE");
    try {
      // Inside the write lock: nobody else can change the file until we commit.
      RefreshRanks();
      // A class deleted while its entry waited takes none: the entry has its error, the others
      // of the batch go on.
      std::vector<Pending*> taken;
      for (Pending* p : batch) {
        if (EnsureRanks(p->id)) {
          taken.push_back(p);
        } else {
          p->error = std::make_exception_ptr(StoreError("the class was deleted"));
        }
      }
      Statement find(write_,
                     "SELECT score, date, date_key, arrival, arrived FROM entries"
                     " WHERE class = ?1 AND level = ?2 AND name = ?3");
      Statement put(write_,
                    "INSERT OR REPLACE INTO entries (class, level, name, score, date, date_key, arrival, arrived) "
                    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
      // Readers of the rankings wait for this commit rather than see a row before it is on the
      // disk; pages already made are served meanwhile.
      std::unique_lock ranks_lock(ranks_mutex_);
      for (Pending* p : taken) {
        const std::string level = LevelKey(p->level);
        find.Bind(1, Number(p->id)).Bind(2, level).Bind(3, p->entry.name);
        std::optional<EntryRow> old;
        OrderKey old_key;
        if (find.Step()) {
          old = EntryRow{p->entry.name, find.Int(0), find.Text(1), find.Int(4)};
          old_key = {-find.Int(0), find.Int(2), find.Int(3)};
        }
        find.Reset();
        RankTree& ranks = ranks_.at(Number(p->id)).levels[static_cast<std::size_t>(p->level)];
        p->outcome.improved = !old || p->entry.score > old->score;
        if (p->outcome.improved) {
          const std::int64_t arrival = next_arrival_++;
          const std::int64_t date_key = DateKey(p->entry.date);
          put.Bind(1, Number(p->id)).Bind(2, level).Bind(3, p->entry.name).Bind(4, p->entry.score);
          put.Bind(5, p->entry.date).Bind(6, date_key).Bind(7, arrival).Bind(8, p->entry.arrived);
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
      const std::uint64_t changed = ++generation_;
      for (Pending* p : taken) ranks_.at(Number(p->id)).generation = changed;
    } catch (...) {
      // Nothing here may throw: the rows in memory took changes that were rolled back, so they
      // are unknown until read again (the next request that looks does so).
      sqlite3_exec(write_, "ROLLBACK", nullptr, nullptr, nullptr);
      const std::unique_lock ranks_lock(ranks_mutex_);
      DropRanks(false);
      ranks_version_ = -1;
      throw;
    }
    ++commits_;
  } catch (...) {
    for (Pending* p : batch) p->error = std::current_exception();
  }
}

std::vector<RankedRow> SqliteStore::Ranking(Level level, int offset, int limit) {
  return RankingOf(kDefaultClass, level, offset, limit).value_or(std::vector<RankedRow>{});
}

std::optional<std::vector<RankedRow>> SqliteStore::RankingOf(ClassId id, Level level, int offset, int limit) {
  return ReadRanks(id, [&](const ClassRanks& all) {
    const RankTree& ranks = all.levels[static_cast<std::size_t>(level)];
    std::vector<RankedRow> rows;
    if (offset < 0 || limit <= 0 || static_cast<std::size_t>(offset) >= ranks.size()) return rows;
    rows.reserve(
        std::min<std::size_t>(static_cast<std::size_t>(limit), ranks.size() - static_cast<std::size_t>(offset)));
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
  });
}

int SqliteStore::Count(Level level) { return CountOf(kDefaultClass, level).value_or(0); }

std::optional<int> SqliteStore::CountOf(ClassId id, Level level) {
  return ReadRanks(
      id, [&](const ClassRanks& all) { return static_cast<int>(all.levels[static_cast<std::size_t>(level)].size()); });
}

int SqliteStore::Remove(Level level, const std::string& name) { return RemoveFrom(kDefaultClass, level, name); }

int SqliteStore::RemoveFrom(ClassId id, Level level, const std::string& name) {
  int removed = 0;
  WithWriter(true, [&] {
    Statement s(write_, "DELETE FROM entries WHERE class = ?1 AND level = ?2 AND name = ?3");
    s.Bind(1, Number(id)).Bind(2, LevelKey(level)).Bind(3, name);
    s.Step();
    removed = sqlite3_changes(write_);
    // Our own change does not move the writer's data_version: the class's rows are read again.
    RefreshRanks();
    {
      std::unique_lock lock(ranks_mutex_);
      ranks_.erase(Number(id));
    }
    EnsureRanks(id);
  });
  return removed;
}

std::uint64_t SqliteStore::Generation() { return GenerationOf(kDefaultClass); }

std::uint64_t SqliteStore::GenerationOf(ClassId id) {
  // A change made by another connection (`remove` run while the server is up), or rows left
  // unknown by a failed commit, are read again here, whenever no commit is running; a commit
  // that is running does the same first thing.
  try {
    WithWriter(false, [&] { RefreshRanks(); });
  } catch (const StoreError&) {
    // Still failing: the pages say so when they ask for the rows.
  }
  std::shared_lock lock(ranks_mutex_);
  const auto it = ranks_.find(Number(id));
  return it == ranks_.end() ? unbuilt_generation_ : it->second.generation;
}

std::vector<RoundInfo> SqliteStore::Rounds() { return RoundsOf(kDefaultClass); }

std::vector<RoundInfo> SqliteStore::RoundsOf(ClassId id) {
  std::lock_guard lock(read_mutex_);
  Statement s(read_,
              "SELECT number, title, finished,"
              " (SELECT COUNT(*) FROM round_entries e WHERE e.class = r.class AND e.round = r.number AND level = 'k'),"
              " (SELECT COUNT(*) FROM round_entries e WHERE e.class = r.class AND e.round = r.number AND level = 'a')"
              " FROM rounds r WHERE class = ?1 ORDER BY number");
  s.Bind(1, Number(id));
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
    InTransaction(write_, [&] {
      Statement put(write_, "INSERT OR REPLACE INTO settings (name, value) VALUES (?1, ?2)");
      for (const auto& [name, value] : changed) {
        put.Bind(1, name).Bind(2, value);
        put.Step();
        put.Reset();
      }
    });
  });
}

int SqliteStore::CloseRound(ClassId id, const std::string& finished_title, std::int64_t now_seconds) {
  int number = 0;
  InTransaction(write_, [&] {
    Statement next(write_, "SELECT COALESCE(MAX(number), 0) + 1 FROM rounds WHERE class = ?1");
    next.Bind(1, Number(id));
    number = next.Step() ? static_cast<int>(next.Int(0)) : 1;
    Statement round(write_, "INSERT INTO rounds (class, number, title, finished) VALUES (?1, ?2, ?3, ?4)");
    round.Bind(1, Number(id)).Bind(2, std::int64_t{number}).Bind(3, finished_title).Bind(4, now_seconds);
    round.Step();
    Statement keep(
        write_,
        "INSERT INTO round_entries (class, round, level, name, score, date, date_key, arrival, arrived) "
        "SELECT class, ?2, level, name, score, date, date_key, arrival, arrived FROM entries WHERE class = ?1");
    keep.Bind(1, Number(id)).Bind(2, std::int64_t{number});
    keep.Step();
    Statement clear(write_, "DELETE FROM entries WHERE class = ?1");
    clear.Bind(1, Number(id));
    clear.Step();
  });
  RefreshRanks();
  {
    std::unique_lock lock(ranks_mutex_);
    ranks_.erase(Number(id));
  }
  EnsureRanks(id);
  return number;
}

int SqliteStore::NewRound(const std::string& finished_title, std::int64_t now_seconds) {
  int number = 0;
  WithWriter(true, [&] { number = CloseRound(kDefaultClass, finished_title, now_seconds); });
  return number;
}

std::vector<RankedRow> SqliteStore::RoundRanking(int round, Level level) {
  auto rows = RoundRankingOf(kDefaultClass, round, level);
  if (!rows) throw StoreError("no finished round " + std::to_string(round));
  return std::move(*rows);
}

std::optional<std::vector<RankedRow>> SqliteStore::RoundRankingOf(ClassId id, int round, Level level) {
  std::lock_guard lock(read_mutex_);
  {
    Statement known(read_, "SELECT COUNT(*) FROM rounds WHERE class = ?1 AND number = ?2");
    known.Bind(1, Number(id)).Bind(2, std::int64_t{round});
    if (!known.Step() || known.Int(0) == 0) return std::nullopt;
  }
  // The order of the live rankings: score, then the earlier date, then the earlier arrival.
  Statement s(read_,
              "SELECT RANK() OVER (ORDER BY score DESC), name, score, date, arrived FROM round_entries"
              " WHERE class = ?1 AND round = ?2 AND level = ?3 ORDER BY score DESC, date_key, arrival");
  s.Bind(1, Number(id)).Bind(2, std::int64_t{round}).Bind(3, LevelKey(level));
  std::vector<RankedRow> rows;
  while (s.Step()) rows.push_back({static_cast<int>(s.Int(0)), {s.Text(1), s.Int(2), s.Text(3), s.Int(4)}});
  return rows;
}

std::optional<SchoolClass> SqliteStore::ClassByCode(const std::string& typed) {
  const auto code = CanonicalClassCode(typed);
  if (!code) return std::nullopt;
  std::lock_guard lock(read_mutex_);
  Statement s(read_, (std::string("SELECT id, teacher, ") + kInfoColumns + " FROM classes c WHERE code = ?1").c_str());
  s.Bind(1, *code);
  if (!s.Step()) return std::nullopt;
  return SchoolClass{ClassId{s.Int(0)}, *code, s.Int(1), InfoOf(s, 2).settings};
}

std::unique_ptr<Store> SqliteStore::StoreOf(ClassId id) { return std::make_unique<ClassView>(*this, id); }

std::uint64_t SqliteStore::ClassesGeneration() {
  // Another connection's change is seen as the rankings see theirs.
  try {
    WithWriter(false, [&] { RefreshRanks(); });
  } catch (const StoreError&) {
  }
  return classes_generation_.load();
}

Forgotten SqliteStore::ForgetBefore(std::int64_t seconds) {
  Forgotten gone;
  WithWriter(true, [&] {
    RefreshRanks();
    InTransaction(write_, [&] {
      const auto run = [&](const char* sql) {
        Statement s(write_, sql);
        s.Bind(1, seconds);
        s.Step();
        return sqlite3_changes(write_);
      };
      gone.entries = run("DELETE FROM entries WHERE class <> 0 AND arrived < ?1");
      run("DELETE FROM round_entries WHERE class <> 0 AND (arrived < ?1 OR EXISTS (SELECT 1 FROM rounds r"
          " WHERE r.class = round_entries.class AND r.number = round_entries.round AND r.finished < ?1))");
      gone.rounds = run("DELETE FROM rounds WHERE class <> 0 AND finished < ?1");
      gone.word_lists = run("UPDATE classes SET words = '', words_since = 0 WHERE words <> '' AND words_since < ?1");
    });
    // The teachers' classes are read again when next asked; the default class was not touched.
    std::unique_lock lock(ranks_mutex_);
    for (auto it = ranks_.begin(); it != ranks_.end();) {
      it = it->first == Number(kDefaultClass) ? std::next(it) : ranks_.erase(it);
    }
    unbuilt_generation_ = ++generation_;
  });
  if (gone.word_lists > 0) ++classes_generation_;
  return gone;
}

std::optional<ClassId> SqliteStore::OwnedClass(sqlite3* db, TeacherId teacher, const std::string& typed) {
  const auto code = CanonicalClassCode(typed);
  if (!code) return std::nullopt;
  Statement s(db, "SELECT id FROM classes WHERE code = ?1 AND teacher = ?2");
  s.Bind(1, *code).Bind(2, teacher);
  if (!s.Step()) return std::nullopt;
  return ClassId{s.Int(0)};
}

std::vector<ClassInfo> SqliteStore::ClassesOf(TeacherId teacher) {
  std::lock_guard lock(read_mutex_);
  Statement s(read_,
              (std::string("SELECT ") + kInfoColumns + " FROM classes c WHERE teacher = ?1 ORDER BY id DESC").c_str());
  s.Bind(1, teacher);
  std::vector<ClassInfo> classes;
  while (s.Step()) classes.push_back(InfoOf(s));
  return classes;
}

std::optional<ClassInfo> SqliteStore::Find(TeacherId teacher, const std::string& typed) {
  const auto code = CanonicalClassCode(typed);
  if (!code) return std::nullopt;
  std::lock_guard lock(read_mutex_);
  Statement s(read_,
              (std::string("SELECT ") + kInfoColumns + " FROM classes c WHERE code = ?1 AND teacher = ?2").c_str());
  s.Bind(1, *code).Bind(2, teacher);
  if (!s.Step()) return std::nullopt;
  return InfoOf(s);
}

ClassInfo SqliteStore::Make(TeacherId teacher, const ClassSettings& settings) {
  if (const std::string problem = SettingsProblem(settings); !problem.empty()) throw StoreError(problem);
  ClassInfo made;
  made.settings = settings;
  WithWriter(true, [&] {
    InTransaction(write_, [&] {
      // Drawn until one is free; with the write lock held nobody takes it meanwhile.
      Statement taken(write_, "SELECT COUNT(*) FROM classes WHERE code = ?1");
      for (int tries = 0;; ++tries) {
        if (tries == 100) throw StoreError("no free class code found");
        made.code = NewClassCode();
        taken.Bind(1, made.code);
        const bool used = taken.Step() && taken.Int(0) != 0;
        taken.Reset();
        if (!used) break;
      }
      const std::int64_t now = NowSeconds();
      Statement put(write_,
                    "INSERT INTO classes (code, teacher, title, level, opens, closes, words, words_since, made)"
                    " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?8)");
      put.Bind(1, made.code).Bind(2, teacher).Bind(3, settings.title).Bind(4, LevelKey(settings.level));
      put.Bind(5, settings.opens).Bind(6, settings.closes).Bind(7, settings.words).Bind(8, now);
      put.Step();
    });
  });
  ++classes_generation_;
  return made;
}

bool SqliteStore::Change(TeacherId teacher, const std::string& typed, const ClassSettings& settings) {
  const auto code = CanonicalClassCode(typed);
  if (!code) return false;
  if (const std::string problem = SettingsProblem(settings); !problem.empty()) throw StoreError(problem);
  int changed = 0;
  WithWriter(true, [&] {
    // A list kept as it was keeps the day it was set: the end of the year counts from then.
    Statement s(write_,
                "UPDATE classes SET title = ?3, level = ?4, opens = ?5, closes = ?6,"
                " words_since = CASE WHEN words = ?7 THEN words_since ELSE ?8 END, words = ?7"
                " WHERE code = ?1 AND teacher = ?2");
    s.Bind(1, *code).Bind(2, teacher).Bind(3, settings.title).Bind(4, LevelKey(settings.level));
    s.Bind(5, settings.opens).Bind(6, settings.closes).Bind(7, settings.words).Bind(8, NowSeconds());
    s.Step();
    changed = sqlite3_changes(write_);
  });
  if (changed > 0) ++classes_generation_;
  return changed > 0;
}

bool SqliteStore::Delete(TeacherId teacher, const std::string& code) {
  bool deleted = false;
  WithWriter(true, [&] {
    InTransaction(write_, [&] {
      const auto id = OwnedClass(write_, teacher, code);
      if (!id) return;
      for (const char* sql : {"DELETE FROM entries WHERE class = ?1", "DELETE FROM round_entries WHERE class = ?1",
                              "DELETE FROM rounds WHERE class = ?1", "DELETE FROM classes WHERE id = ?1"}) {
        Statement s(write_, sql);
        s.Bind(1, Number(*id));
        s.Step();
      }
      deleted = true;
      std::unique_lock lock(ranks_mutex_);
      ranks_.erase(Number(*id));
    });
  });
  if (deleted) ++classes_generation_;
  return deleted;
}

std::optional<std::vector<RankedRow>> SqliteStore::Ranking(TeacherId teacher, const std::string& code, Level level) {
  std::optional<ClassId> id;
  {
    std::lock_guard lock(read_mutex_);
    id = OwnedClass(read_, teacher, code);
  }
  if (!id) return std::nullopt;
  return RankingOf(*id, level, 0, std::numeric_limits<int>::max());
}

std::optional<std::vector<RoundInfo>> SqliteStore::Rounds(TeacherId teacher, const std::string& code) {
  std::optional<ClassId> id;
  {
    std::lock_guard lock(read_mutex_);
    id = OwnedClass(read_, teacher, code);
  }
  if (!id) return std::nullopt;
  return RoundsOf(*id);
}

std::optional<std::vector<RankedRow>> SqliteStore::RoundRanking(TeacherId teacher, const std::string& code, int round,
                                                                Level level) {
  std::optional<ClassId> id;
  {
    std::lock_guard lock(read_mutex_);
    id = OwnedClass(read_, teacher, code);
  }
  if (!id) return std::nullopt;
  return RoundRankingOf(*id, round, level);
}

std::optional<int> SqliteStore::NewRound(TeacherId teacher, const std::string& code, const std::string& finished_title,
                                         std::int64_t now_seconds) {
  std::optional<int> number;
  WithWriter(true, [&] {
    // Looked up with the write lock held: the class cannot be deleted between the look and the round.
    if (const auto id = OwnedClass(write_, teacher, code)) number = CloseRound(*id, finished_title, now_seconds);
  });
  return number;
}

std::optional<int> SqliteStore::RemoveEntry(TeacherId teacher, const std::string& code, Level level,
                                            const std::string& name) {
  std::optional<ClassId> id;
  WithWriter(true, [&] { id = OwnedClass(write_, teacher, code); });
  if (!id) return std::nullopt;
  // Removing from a class deleted in between removes nothing.
  return RemoveFrom(*id, level, name);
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

std::size_t SqliteStore::Queued() {
  std::lock_guard lock(queue_mutex_);
  return queue_.size();
}

}  // namespace vkc
