// What a class's contest keeps from one week to the next: periods written as teachers write
// them, the settings and the finished rounds in the store, the arrival of each entry, and a
// store of the first servers brought up to date without losing a row.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <ctime>
#include <map>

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

// Every day a teacher can write, as they meant it: the far years of "no end" and "since
// always", zones whose clock skips midnight (the first minute of such a day is 01:00), a day the
// year lacks, and the year a day without one falls in around New Year. Every instant reads back
// from its text exactly: what the start prints is what is kept and what is enforced.
TEST(PeriodTimes, EveryDayAsMeantOrRefusedWithTheReason) {
  // POSIX rules, so no zone database is needed: Tokyo; Cuba, whose clock goes from 00:00 to 01:00
  // on the second Sunday of March; Chile, the same at the end of the first Saturday of September.
  const char* tokyo = "JST-9";
  const char* havana = "CST5CDT,M3.2.0/0,M11.1.0/1";
  const char* santiago = "<-04>4<-03>,M9.1.6/24,M4.1.6/24";
  const struct {
    const char* zone;
    const char* now;
    const char* text;
    PeriodEdge edge;
    const char* iso;  // nullptr: refused
    const char* why = "";
  } cases[] = {
      // "No end" and "since always".
      {tokyo, "2026-12-18T15:00:00+09:00", "9999-12-31", PeriodEdge::kCloses, "+10000-01-01T00:00:00+09:00"},
      {tokyo, "2026-12-18T15:00:00+09:00", "9999-12-31 23:59", PeriodEdge::kCloses, "9999-12-31T23:59:00+09:00"},
      {tokyo, "2026-12-18T15:00:00+09:00", "9999-12-31T23:59:59Z", PeriodEdge::kCloses, "9999-12-31T23:59:59Z"},
      {tokyo, "2026-12-18T15:00:00+09:00", "0001-01-01", PeriodEdge::kOpens, "0001-01-01T00:00:00+09:00"},
      {tokyo, "2026-12-18T15:00:00+09:00", "0000-01-01", PeriodEdge::kOpens, "0000-01-01T00:00:00+09:00"},
      {tokyo, "2026-12-18T15:00:00+09:00", "2262-04-12", PeriodEdge::kCloses, "2262-04-13T00:00:00+09:00"},
      // A day the year lacks.
      {tokyo, "2026-12-18T15:00:00+09:00", "2027-02-29", PeriodEdge::kCloses, nullptr, "no such day in 2027"},
      {tokyo, "2026-12-18T15:00:00+09:00", "2/29", PeriodEdge::kCloses, nullptr, "no such day in 2027"},
      {tokyo, "2027-12-20T15:00:00+09:00", "2/29", PeriodEdge::kCloses, "2028-03-01T00:00:00+09:00"},
      {tokyo, "2026-12-18T15:00:00+09:00", "2026-02-30", PeriodEdge::kOpens, nullptr, "no such day in 2026"},
      // Around New Year: the nearest calendar day, last December early in January.
      {tokyo, "2027-01-03T10:00:00+09:00", "12/28", PeriodEdge::kOpens, "2026-12-28T00:00:00+09:00"},
      {tokyo, "2027-01-03T10:00:00+09:00", "12/28 9:00", PeriodEdge::kCloses, "2026-12-28T09:00:00+09:00"},
      {tokyo, "2027-01-03T10:00:00+09:00", "1/2", PeriodEdge::kCloses, "2027-01-03T00:00:00+09:00"},
      {tokyo, "2027-01-03T10:00:00+09:00", "7/3", PeriodEdge::kCloses, "2027-07-04T00:00:00+09:00"},
      {tokyo, "2026-12-31T23:30:00+09:00", "1/1", PeriodEdge::kOpens, "2027-01-01T00:00:00+09:00"},
      {tokyo, "2026-12-31T23:30:00+09:00", "12/31", PeriodEdge::kCloses, "2027-01-01T00:00:00+09:00"},
      // A clock that skips midnight: the day's first minute is 01:00, in both forms and at both ends.
      {havana, "2026-03-01T12:00:00-05:00", "2026-03-08", PeriodEdge::kOpens, "2026-03-08T01:00:00-04:00"},
      {havana, "2026-03-01T12:00:00-05:00", "2026-03-07", PeriodEdge::kCloses, "2026-03-08T01:00:00-04:00"},
      {havana, "2026-03-01T12:00:00-05:00", "3/8", PeriodEdge::kOpens, "2026-03-08T01:00:00-04:00"},
      {havana, "2026-03-01T12:00:00-05:00", "3/7", PeriodEdge::kCloses, "2026-03-08T01:00:00-04:00"},
      {havana, "2026-03-01T12:00:00-05:00", "3/8", PeriodEdge::kCloses, "2026-03-09T00:00:00-04:00"},
      {havana, "2026-03-01T12:00:00-05:00", "2026-03-08 00:30", PeriodEdge::kOpens, nullptr, "skips that minute"},
      {havana, "2026-03-01T12:00:00-05:00", "3/8 0:00", PeriodEdge::kOpens, nullptr, "skips that minute"},
      {santiago, "2026-09-01T12:00:00-04:00", "9/6", PeriodEdge::kOpens, "2026-09-06T01:00:00-03:00"},
      {santiago, "2026-09-01T12:00:00-04:00", "9/5", PeriodEdge::kCloses, "2026-09-06T01:00:00-03:00"},
      {santiago, "2026-09-01T12:00:00-04:00", "2026-09-06", PeriodEdge::kOpens, "2026-09-06T01:00:00-03:00"},
      {santiago, "2026-09-01T12:00:00-04:00", "2026-09-05", PeriodEdge::kCloses, "2026-09-06T01:00:00-03:00"},
  };
  for (const auto& c : cases) {
    const InZone zone(c.zone);
    const std::string what = std::string(c.zone) + " " + c.text;
    std::string why;
    const auto at = vkc::ParsePeriodTime(c.text, c.edge, *vkc::ParseIsoTime(c.now), &why);
    if (c.iso == nullptr) {
      EXPECT_FALSE(at) << what << " taken as " << at->iso;
      EXPECT_NE(why.find(c.why), std::string::npos) << what << ": " << why;
      continue;
    }
    if (!at) {
      ADD_FAILURE() << what << " refused: " << why;
      continue;
    }
    EXPECT_EQ(at->iso, c.iso) << what;
    EXPECT_EQ(vkc::ParseIsoTime(at->iso), at->at) << what << ": the text kept reads back as the instant";
  }
}

// The instants at the ends of the years a period holds, in seconds from 1970 worked out by hand:
// far past 2262, where nanoseconds in 64 bits end.
TEST(PeriodTimes, FarInstantsAreWholeSeconds) {
  const auto seconds = [](long long s) { return std::chrono::sys_seconds(std::chrono::seconds(s)); };
  EXPECT_EQ(vkc::ParseIsoTime("9999-12-31T23:59:59Z"), seconds(253402300799));
  EXPECT_EQ(vkc::ParseIsoTime("+10000-01-01T00:00:00+09:00"), seconds(253402300800 - 9 * 3600));
  EXPECT_EQ(vkc::ParseIsoTime("0001-01-01T00:00:00Z"), seconds(-62135596800));
  EXPECT_EQ(vkc::ParseIsoTime("0001-01-01T00:00:00+09:18:59"), seconds(-62135596800 - 9 * 3600 - 18 * 60 - 59));
  const InZone tokyo("JST-9");
  EXPECT_EQ(vkc::LocalIso(seconds(253402300800 - 9 * 3600)), "+10000-01-01T00:00:00+09:00");
  EXPECT_EQ(vkc::LocalIso(seconds(-62135596800)), "0001-01-01T09:00:00+09:00");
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

// A newer server may keep its store in another journal mode: it must find its file byte for
// byte as it left it, with no -wal or -shm beside it that it did not make.
TEST(StoreRounds, AStoreOfANewerServerIsRefusedUntouched) {
  for (const char* journal : {"WAL", "DELETE", "TRUNCATE"}) {
    const TempDir dir;
    const std::string path = dir.File("new.sqlite");
    {
      vkc::SqliteStore store(path, true);
      store.Submit(Level::kKids, {"はなこ", 500, "261218"});
    }
    {
      sqlite3* db = nullptr;
      ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
      Sql(db, std::string("PRAGMA journal_mode = ") + journal + "; PRAGMA user_version = 99");
      sqlite3_close(db);
    }
    // The files as the newer server left them: the store, and whatever journal it keeps beside it
    // (a TRUNCATE journal stays as an empty file).
    const auto files = [&] {
      std::map<std::string, std::string> found;
      for (const char* name : {"new.sqlite", "new.sqlite-wal", "new.sqlite-shm", "new.sqlite-journal"}) {
        if (dir.Exists(name)) found[name] = dir.Read(name);
      }
      return found;
    };
    const auto before = files();
    for (const bool create : {false, true}) {
      try {
        vkc::SqliteStore store(path, create);
        ADD_FAILURE() << journal << ": a newer store opened";
      } catch (const vkc::StoreError& e) {
        EXPECT_NE(std::string(e.what()).find("newer"), std::string::npos) << e.what();
      }
      const auto after = files();
      EXPECT_EQ(after.size(), before.size()) << journal << ": a file made or removed beside the store";
      for (const auto& [name, bytes] : before) {
        EXPECT_TRUE(after.count(name) != 0 && after.at(name) == bytes) << journal << ": " << name << " changed";
      }
    }
  }
}

}  // namespace
