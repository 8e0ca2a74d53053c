// What a class's contest keeps from one week to the next: periods written as teachers write
// them, the settings and the finished rounds in the store, the arrival of each entry, and a
// store of the first servers brought up to date without losing a row.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <ctime>

#include "game/contest_values.h"
#include "server/iso_time.h"
#include "server/sqlite_store.h"
#include "tests/support/game_fixture.h"

namespace {

using vkc::Level;
using vkc::PeriodEdge;

// Runs the test in a time zone of its own, given as a POSIX rule so no zone database is needed.
class InZone {
 public:
  explicit InZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~InZone() {
    if (old_) {
      ::setenv("TZ", old_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  std::optional<std::string> old_;
};

TEST(PeriodTimes, AsTeachersWriteThem) {
  const InZone tokyo("JST-9");
  // A Friday afternoon in December: "1/10" is next January, "12/1" this December.
  const auto now = *vkc::ParseIsoTime("2026-12-18T15:00:00+09:00");
  const struct {
    const char* text;
    PeriodEdge edge;
    const char* iso;  // nullptr: refused
  } cases[] = {
      {"2026-12-25", PeriodEdge::kOpens, "2026-12-25T00:00:00+09:00"},
      {"2026-12-25", PeriodEdge::kCloses, "2026-12-26T00:00:00+09:00"},
      {"2026-12-31", PeriodEdge::kCloses, "2027-01-01T00:00:00+09:00"},
      {"2027-02-28", PeriodEdge::kCloses, "2027-03-01T00:00:00+09:00"},
      {"2026-12-25 18:00", PeriodEdge::kOpens, "2026-12-25T18:00:00+09:00"},
      {"2026-12-25 18:00", PeriodEdge::kCloses, "2026-12-25T18:00:00+09:00"},
      {"2026-1-5 8:30", PeriodEdge::kOpens, "2026-01-05T08:30:00+09:00"},
      {"12/25 18:00", PeriodEdge::kCloses, "2026-12-25T18:00:00+09:00"},
      {"12/25", PeriodEdge::kCloses, "2026-12-26T00:00:00+09:00"},
      {"1/10", PeriodEdge::kCloses, "2027-01-11T00:00:00+09:00"},
      {"1/10 9:00", PeriodEdge::kOpens, "2027-01-10T09:00:00+09:00"},
      {"12/1", PeriodEdge::kOpens, "2026-12-01T00:00:00+09:00"},
      {"2027-01-31T18:00:00+09:00", PeriodEdge::kCloses, "2027-01-31T18:00:00+09:00"},
      {"2027-01-31T09:00:00Z", PeriodEdge::kOpens, "2027-01-31T09:00:00Z"},
      {"2026-02-30", PeriodEdge::kOpens, nullptr},
      {"2026-12-25 24:00", PeriodEdge::kCloses, nullptr},
      {"2026-12-25 18", PeriodEdge::kCloses, nullptr},
      {"12/25 18", PeriodEdge::kCloses, nullptr},
      {"25/12", PeriodEdge::kCloses, nullptr},
      {"13/1", PeriodEdge::kCloses, nullptr},
      {"2026/12/25", PeriodEdge::kCloses, nullptr},
      {"tomorrow", PeriodEdge::kCloses, nullptr},
      {"", PeriodEdge::kOpens, nullptr},
  };
  for (const auto& c : cases) {
    const auto at = vkc::ParsePeriodTime(c.text, c.edge, now);
    if (c.iso == nullptr) {
      EXPECT_FALSE(at) << c.text << " taken as " << at->iso;
      continue;
    }
    ASSERT_TRUE(at) << c.text;
    EXPECT_EQ(at->iso, c.iso) << c.text;
    EXPECT_EQ(at->at, *vkc::ParseIsoTime(c.iso)) << c.text;
  }
}

TEST(PeriodTimes, AroundTheClockChanges) {
  // New York's rules: 2026-03-08 02:00 does not happen, 2026-11-01 has 25 hours.
  const InZone new_york("EST5EDT,M3.2.0,M11.1.0");
  const auto now = *vkc::ParseIsoTime("2026-03-01T12:00:00-05:00");
  EXPECT_FALSE(vkc::ParsePeriodTime("2026-03-08 02:30", PeriodEdge::kOpens, now)) << "a minute the clock skips";
  EXPECT_EQ(vkc::ParsePeriodTime("2026-03-08 03:30", PeriodEdge::kOpens, now)->iso, "2026-03-08T03:30:00-04:00");
  EXPECT_EQ(vkc::ParsePeriodTime("2026-03-07", PeriodEdge::kCloses, now)->iso, "2026-03-08T00:00:00-05:00");
  const auto closes = vkc::ParsePeriodTime("2026-11-01", PeriodEdge::kCloses, now);
  const auto opens = vkc::ParsePeriodTime("2026-11-01", PeriodEdge::kOpens, now);
  EXPECT_EQ(closes->at - opens->at, std::chrono::hours(25)) << "the whole of a long day";
}

std::vector<std::string> Names(const std::vector<vkc::RankedRow>& rows) {
  std::vector<std::string> out;
  for (const auto& row : rows) out.push_back(std::to_string(row.rank) + " " + row.entry.name);
  return out;
}

TEST(StoreRounds, TheFirstEntryAfterARestartThatTiesTheLastIsRankedToo) {
  // The order among equal scores and dates is the order of arrival, counted on from the rows
  // already kept: an arrival counted again from 1 would give the newcomer a key a kept row has.
  const TempDir dir;
  {
    vkc::SqliteStore store(dir.File("s.sqlite"), true);
    store.Submit(Level::kKids, {"はなこ", 500, "261218"});
    store.Submit(Level::kKids, {"たろう", 300, "261218"});
  }
  vkc::SqliteStore store(dir.File("s.sqlite"), false);
  const auto outcome = store.Submit(Level::kKids, {"じろう", 300, "261218"});
  EXPECT_TRUE(outcome.improved);
  EXPECT_EQ(outcome.rank, 2);
  EXPECT_EQ(outcome.total, 3);
  EXPECT_EQ(store.Count(Level::kKids), 3);
  EXPECT_EQ(Names(store.Ranking(Level::kKids, 0, 10)), (std::vector<std::string>{"1 はなこ", "2 たろう", "2 じろう"}));
}

TEST(StoreRounds, ARoundKeptWholeAndTheNextStartedEmpty) {
  const TempDir dir;
  vkc::SqliteStore store(dir.File("s.sqlite"), true);
  store.Submit(Level::kKids, {"はなこ", 500, "261218", 1'800'000'000});
  store.Submit(Level::kKids, {"たろう", 500, "261217", 1'800'000'100});
  store.Submit(Level::kKids, {"じろう", 200, "261218", 1'800'000'200});
  store.Submit(Level::kAdults, {"先生", 900, "261218", 1'800'000'300});
  const auto first = store.Generation();

  EXPECT_EQ(store.NewRound("12月の大会", 1'800'100'000), 1);
  EXPECT_NE(store.Generation(), first) << "pages made from the old round must go";
  EXPECT_EQ(store.Count(Level::kKids), 0);
  EXPECT_EQ(store.Count(Level::kAdults), 0);
  EXPECT_TRUE(store.Ranking(Level::kKids, 0, 10).empty());
  const auto kept = store.RoundRanking(1, Level::kKids);
  EXPECT_EQ(Names(kept), (std::vector<std::string>{"1 たろう", "1 はなこ", "3 じろう"})) << "the earlier date first";
  EXPECT_EQ(kept[0].entry.arrived, 1'800'000'100);
  EXPECT_EQ(kept[0].entry.date, "261217");

  // The next round takes the same names afresh, even with lower scores.
  EXPECT_TRUE(store.Submit(Level::kKids, {"はなこ", 100, "261225"}).improved);
  EXPECT_EQ(store.NewRound("1月の大会", 1'800'200'000), 2);
  const auto rounds = store.Rounds();
  ASSERT_EQ(rounds.size(), 2u);
  EXPECT_EQ(rounds[0].title, "12月の大会");
  EXPECT_EQ(rounds[0].finished, 1'800'100'000);
  EXPECT_EQ(rounds[0].kids, 3);
  EXPECT_EQ(rounds[0].adults, 1);
  EXPECT_EQ(rounds[1].number, 2);
  EXPECT_EQ(rounds[1].kids, 1);
  EXPECT_EQ(Names(store.RoundRanking(1, Level::kAdults)), (std::vector<std::string>{"1 先生"}));
  EXPECT_EQ(Names(store.RoundRanking(2, Level::kKids)), (std::vector<std::string>{"1 はなこ"}));
  EXPECT_THROW(store.RoundRanking(3, Level::kKids), vkc::StoreError);
  EXPECT_EQ(store.IntegrityCheck(), "ok");
}

TEST(StoreRounds, SettingsKeptOverAReopenAndReplacedOneByOne) {
  const TempDir dir;
  {
    vkc::SqliteStore store(dir.File("s.sqlite"), true);
    EXPECT_TRUE(store.Settings().empty());
    store.KeepSettings({{"title", "3年2組"}, {"level", "k"}, {"closes", "2026-12-26T00:00:00+09:00"}});
  }
  vkc::SqliteStore store(dir.File("s.sqlite"), false);
  store.KeepSettings({{"closes", ""}, {"opens", "2026-12-20T00:00:00+09:00"}});
  EXPECT_EQ(store.Settings(),
            (std::map<std::string, std::string>{
                {"title", "3年2組"}, {"level", "k"}, {"closes", ""}, {"opens", "2026-12-20T00:00:00+09:00"}}));
}

void Sql(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
}

TEST(StoreRounds, AStoreOfTheFirstServersKeepsEveryEntry) {
  const TempDir dir;
  const std::string path = dir.File("old.sqlite");
  {
    // The layout the first servers wrote, with their rows: no arrival time, no settings, no rounds.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    Sql(db,
        "PRAGMA journal_mode = WAL;"
        "CREATE TABLE entries (level TEXT NOT NULL, name TEXT NOT NULL, score INTEGER NOT NULL, date TEXT NOT NULL,"
        "  date_key INTEGER NOT NULL, arrival INTEGER NOT NULL, PRIMARY KEY (level, name));"
        "CREATE INDEX entries_order ON entries (level, score DESC, date_key, arrival);"
        "INSERT INTO entries VALUES ('k', 'はなこ', 500, '261218', 261218, 1), ('k', 'たろう', 500, '261218', 261218, "
        "2),"
        "  ('a', '先生', 900, '000000', 999999, 3);"
        "PRAGMA application_id = " +
            std::to_string(contest::kStoreApplicationId));
    sqlite3_close(db);
  }
  {
    vkc::SqliteStore store(path, false);
    EXPECT_EQ(Names(store.Ranking(Level::kKids, 0, 10)), (std::vector<std::string>{"1 はなこ", "1 たろう"}));
    EXPECT_EQ(store.Ranking(Level::kAdults, 0, 10).at(0).entry.arrived, 0) << "not known, and not made up";
    const auto tie = store.Submit(Level::kKids, {"じろう", 500, "261218", 1'800'000'000});
    EXPECT_EQ(tie.total, 3);
    EXPECT_EQ(store.NewRound("前の大会", 1'800'000'500), 1);
  }
  vkc::SqliteStore again(path, false);
  EXPECT_EQ(Names(again.RoundRanking(1, Level::kKids)), (std::vector<std::string>{"1 はなこ", "1 たろう", "1 じろう"}));
  EXPECT_EQ(again.RoundRanking(1, Level::kKids)[2].entry.arrived, 1'800'000'000);
  EXPECT_EQ(again.IntegrityCheck(), "ok");
}

TEST(StoreRounds, AStoreOfANewerServerIsRefusedUntouched) {
  const TempDir dir;
  const std::string path = dir.File("new.sqlite");
  { vkc::SqliteStore store(path, true); }
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    Sql(db, "PRAGMA user_version = 99");
    sqlite3_close(db);
  }
  EXPECT_THROW(vkc::SqliteStore(path, false), vkc::StoreError);
}

}  // namespace
