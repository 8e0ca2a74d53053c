// The rankings in their SQLite file: the rules (one row per name, only a strictly higher score
// replaces it, the order and the shared ranks), what survives a reopen, group commit, and
// files that are not a store.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <thread>

#include "server/sqlite_store.h"
#include "tests/support/game_fixture.h"

namespace {

using vkc::EntryRow;
using vkc::Level;

struct Sent {
  Level level;
  std::string name;
  std::int64_t score;
  std::string date;
  bool improved;  // what the store must answer
};

struct Shown {
  int rank;
  std::string name;
  std::int64_t score;
  std::string date;
  bool operator==(const Shown&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Shown& s) {
  return out << s.rank << " " << s.name << " " << s.score << " " << s.date;
}

std::vector<Shown> Kids(vkc::Store& store, int offset = 0, int limit = 1000, Level level = Level::kKids) {
  std::vector<Shown> out;
  for (const auto& row : store.Ranking(level, offset, limit)) {
    out.push_back({row.rank, row.entry.name, row.entry.score, row.entry.date});
  }
  return out;
}

TEST(RankingRules, EntriesInOrderGiveTheRanking) {
  const auto k = Level::kKids;
  const auto a = Level::kAdults;
  const struct {
    const char* what;
    std::vector<Sent> sent;
    std::vector<Shown> kids;
  } cases[] = {
      {"a higher score replaces the name's row",
       {{k, "taro", 100, "260101", true}, {k, "taro", 150, "260102", true}},
       {{1, "taro", 150, "260102"}}},
      {"an equal or lower score keeps it",
       {{k, "taro", 100, "260101", true}, {k, "taro", 100, "260105", false}, {k, "taro", 90, "260106", false}},
       {{1, "taro", 100, "260101"}}},
      {"score high to low, equal scores share a rank, the next rank skips",
       {{k, "d", 10, "260101", true},
        {k, "b", 50, "260101", true},
        {k, "c", 50, "260101", true},
        {k, "a", 90, "260101", true}},
       {{1, "a", 90, "260101"}, {2, "b", 50, "260101"}, {2, "c", 50, "260101"}, {4, "d", 10, "260101"}}},
      {"an equal score: the earlier date first, whatever arrived first",
       {{k, "late", 70, "260310", true}, {k, "early", 70, "251231", true}},
       {{1, "early", 70, "251231"}, {1, "late", 70, "260310"}}},
      {"an equal score and date: the earlier arrival first",
       {{k, "first", 70, "260310", true}, {k, "second", 70, "260310", true}},
       {{1, "first", 70, "260310"}, {1, "second", 70, "260310"}}},
      {"a score with no date after the dated ones",
       {{k, "nodate", 70, "000000", true}, {k, "dated", 70, "260310", true}},
       {{1, "dated", 70, "260310"}, {1, "nodate", 70, "000000"}}},
      {"a replaced row arrives anew",
       {{k, "x", 60, "260101", true}, {k, "y", 70, "260101", true}, {k, "x", 70, "260101", true}},
       {{1, "y", 70, "260101"}, {1, "x", 70, "260101"}}},
      {"the levels are apart; names differ by a space inside",
       {{a, "taro", 999, "260101", true}, {k, "taro", 5, "260101", true}, {k, "ta ro", 6, "260101", true}},
       {{1, "ta ro", 6, "260101"}, {2, "taro", 5, "260101"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TempDir dir;
    vkc::SqliteStore store(dir.File("s.sqlite"), true);
    for (const auto& s : c.sent) {
      const auto outcome = store.Submit(s.level, EntryRow{s.name, s.score, s.date});
      EXPECT_EQ(outcome.improved, s.improved) << s.name << " " << s.score;
    }
    EXPECT_EQ(Kids(store), c.kids);
  }
}

TEST(RankingRules, TheOutcomeSaysWhereTheNameStands) {
  const TempDir dir;
  vkc::SqliteStore store(dir.File("s.sqlite"), true);
  store.Submit(Level::kKids, {"a", 300, "260101"});
  store.Submit(Level::kKids, {"b", 200, "260101"});
  auto o = store.Submit(Level::kKids, {"c", 200, "260102"});
  EXPECT_TRUE(o.improved);
  EXPECT_EQ(o.rank, 2);
  EXPECT_EQ(o.total, 3);
  o = store.Submit(Level::kKids, {"a", 100, "260103"});
  EXPECT_FALSE(o.improved);
  EXPECT_EQ(o.best.score, 300);
  EXPECT_EQ(o.best.date, "260101");
  EXPECT_EQ(o.rank, 1);
  EXPECT_EQ(o.total, 3);

  // A removal by another connection (the command line while the server runs) counts at once.
  vkc::SqliteStore other(dir.File("s.sqlite"), false);
  EXPECT_EQ(other.Remove(Level::kKids, "a"), 1);
  o = store.Submit(Level::kKids, {"d", 250, "260104"});
  EXPECT_EQ(o.rank, 1);
  EXPECT_EQ(o.total, 3);
  o = store.Submit(Level::kKids, {"b", 260, "260105"});
  EXPECT_EQ(o.rank, 1);
  EXPECT_EQ(o.total, 3);
  EXPECT_EQ(store.Remove(Level::kKids, "b"), 1);
  o = store.Submit(Level::kKids, {"e", 1, "260106"});
  EXPECT_EQ(o.rank, 3);
  EXPECT_EQ(o.total, 3);
}

TEST(RankingPages, RanksCarryAcrossPages) {
  const TempDir dir;
  vkc::SqliteStore store(dir.File("s.sqlite"), true);
  // 120 names: 60 alone, then pairs of equal scores, so rows 50 and 51 (n49, n50) share a
  // score across the page break.
  for (int i = 0; i < 120; ++i) {
    store.Submit(Level::kKids, {std::string("n").append(std::to_string(i)), 60 - (i + 1) / 2, "260101"});
  }
  EXPECT_EQ(store.Count(Level::kKids), 120);
  const auto second = Kids(store, 50, 50);
  ASSERT_EQ(second.size(), 50u);
  // Row 51 is the second of a pair whose first row is on the page before: it shares its rank.
  EXPECT_EQ(second.front(), (Shown{50, "n50", 35, "260101"}));
  EXPECT_EQ(second[1], (Shown{52, "n51", 34, "260101"}));
  EXPECT_EQ(second[2], (Shown{52, "n52", 34, "260101"}));
  EXPECT_EQ(Kids(store, 0, 50)[49], (Shown{50, "n49", 35, "260101"}));
  EXPECT_EQ(Kids(store, 100, 50).size(), 20u);
  EXPECT_TRUE(Kids(store, 500, 50).empty());
}

TEST(Store, WhatWasSubmittedIsThereAfterAReopen) {
  const TempDir dir;
  {
    vkc::SqliteStore store(dir.File("s.sqlite"), true);
    store.Submit(Level::kAdults, {"山田", 4200, "260307"});
    store.Submit(Level::kKids, {"<b>&", 10, "000000"});
  }
  vkc::SqliteStore store(dir.File("s.sqlite"), false);
  EXPECT_EQ(Kids(store, 0, 10, Level::kAdults), (std::vector<Shown>{{1, "山田", 4200, "260307"}}));
  EXPECT_EQ(Kids(store), (std::vector<Shown>{{1, "<b>&", 10, "000000"}}));
  EXPECT_EQ(store.Remove(Level::kKids, "<b>&"), 1);
  EXPECT_EQ(store.Remove(Level::kKids, "<b>&"), 0);
  EXPECT_EQ(store.Remove(Level::kAdults, "山"), 0) << "names match whole";
  EXPECT_EQ(store.Count(Level::kKids), 0);
  EXPECT_EQ(store.IntegrityCheck(), "ok");
}

TEST(Store, GenerationMovesWithEveryChangeFromAnyConnection) {
  const TempDir dir;
  vkc::SqliteStore store(dir.File("s.sqlite"), true);
  const auto g0 = store.Generation();
  store.Submit(Level::kKids, {"a", 1, "260101"});
  const auto g1 = store.Generation();
  EXPECT_NE(g0, g1);
  // Another process's change (the `remove` command while the server runs) counts too.
  vkc::SqliteStore other(dir.File("s.sqlite"), false);
  other.Remove(Level::kKids, "a");
  EXPECT_NE(store.Generation(), g1);
  EXPECT_EQ(store.Count(Level::kKids), 0);
}

TEST(Store, EntriesArrivingTogetherShareCommits) {
  const TempDir dir;
  vkc::SqliteStore store(dir.File("s.sqlite"), true);
  constexpr int kThreads = 16;
  constexpr int kEach = 20;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        std::string name = std::to_string(t);
        name.append("-").append(std::to_string(i));
        store.Submit(Level::kKids, {name, i + 1, "260101"});
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(store.Count(Level::kKids), kThreads * kEach);
  // Each commit is one flush; with sixteen writers waiting at once, far fewer than one each.
  EXPECT_LT(store.Commits(), static_cast<std::uint64_t>(kThreads * kEach));
  EXPECT_EQ(store.IntegrityCheck(), "ok");
}

std::string FileBytes(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return "<missing>";
  std::string bytes;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
  std::fclose(f);
  return bytes;
}

TEST(Store, WhatIsNoStoreIsRefusedAndLeftAsItWas) {
  const TempDir dir;
  const std::string text(8192, 'x');
  dir.Write("text.sqlite", text);
  {
    // Another program's database, with a table of its own.
    vkc::SqliteStore made(dir.File("foreign.sqlite"), true);
  }
  const struct {
    const char* what;
    std::string file;
    bool create;
    std::string says;
  } cases[] = {
      {"not a database", "text.sqlite", true, "file is not a database"},
      {"missing, not to be made", "missing.sqlite", false, "cannot open the store"},
      {"a folder", ".", true, "cannot open the store"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string before = FileBytes(dir.File(c.file));
    try {
      vkc::SqliteStore store(dir.File(c.file), c.create);
      ADD_FAILURE() << "opened";
    } catch (const vkc::StoreError& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
      EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos) << "one line";
    }
    EXPECT_EQ(FileBytes(dir.File(c.file)), before);
  }
  EXPECT_FALSE(dir.Exists("missing.sqlite"));
}

TEST(Store, ADatabaseOfAnotherProgramIsNotTaken) {
  const TempDir dir;
  const std::string path = dir.File("other.sqlite");
  ASSERT_EQ(std::system(("sqlite3 '" + path + "' 'CREATE TABLE t(x); INSERT INTO t VALUES (1);'").c_str()), 0);
  const std::string before = FileBytes(path);
  EXPECT_THROW(vkc::SqliteStore(path, true), vkc::StoreError);
  EXPECT_EQ(FileBytes(path), before);
}

TEST(Store, ADamagedStoreIsRefused) {
  const TempDir dir;
  const std::string path = dir.File("s.sqlite");
  {
    vkc::SqliteStore store(path, true);
    for (int i = 0; i < 400; ++i)
      store.Submit(Level::kKids, {std::string("name").append(std::to_string(i)), i + 1, "260101"});
  }
  // Scribble over the middle of the file: pages of the table and its index.
  std::string bytes = FileBytes(path);
  ASSERT_GT(bytes.size(), 16384u);
  for (std::size_t i = 4096 + 100; i < bytes.size() - 100; i += 7) bytes[i] = static_cast<char>(0xA5);
  dir.Write("s.sqlite", bytes);
  EXPECT_THROW(vkc::SqliteStore(path, false), vkc::StoreError);
}

}  // namespace
