// A school's classes in the store: their codes, each teacher's classes apart from every other
// teacher's (another's class answers as no class at all, by every call), each class's entries
// apart from every other class's, a store of the one-class servers brought up with every row,
// entries of many classes sharing one commit, and the end of the school year.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <set>
#include <sstream>
#include <thread>

#include "game/contest_values.h"
#include "server/class_code.h"
#include "server/sqlite_store.h"
#include "tests/support/game_fixture.h"

namespace {

using vkc::ClassSettings;
using vkc::EntryRow;
using vkc::Level;

constexpr vkc::TeacherId kTeacherA = 1;
constexpr vkc::TeacherId kTeacherB = 2;

// Writes rank and name as one string, such as "1 たろう", so that one comparison covers both the
// order and shared ranks.
std::vector<std::string> Names(const std::vector<vkc::RankedRow>& rows) {
  std::vector<std::string> out;
  for (const auto& row : rows) out.push_back(std::to_string(row.rank) + " " + row.entry.name);
  return out;
}

std::string LowerCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Runs one or more statements separated by semicolons on a raw connection, past the store. A
// failed ASSERT here leaves this helper but not the test that called it.
void Sql(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
}

// Reads in binary and appends by length, so zero bytes inside a database file are kept. A file
// that cannot be opened gives "<missing>", which is distinct from the empty string of an empty
// file.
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

// Typed letters may be in either case, but the result is the upper-case form or nothing. No
// look-alike is corrected to the character it resembles.
TEST(ClassCodes, WhatAChildMayTypeAndWhatIsNoCode) {
  const struct {
    const char* typed;
    const char* code;  // nullptr: no code
  } cases[] = {
      {"K7QX3M", "K7QX3M"},
      {"k7qx3m", "K7QX3M"},
      {"K7qX3m", "K7QX3M"},
      {"K7QX3", nullptr},
      {"K7QX3MM", nullptr},
      {"", nullptr},
      // Each of the look-alikes: never in a code, so never taken for one.
      {"K7QX30", nullptr},
      {"K7QX3O", nullptr},
      {"K7QX31", nullptr},
      {"K7QX3I", nullptr},
      {"K7QX3L", nullptr},
      {"K7QX32", nullptr},
      {"K7QX3Z", nullptr},
      {"K7QX35", nullptr},
      {"K7QX3S", nullptr},
      {"K7QX38", nullptr},
      {"K7QX3B", nullptr},
      {"K7QX3/", nullptr},
      {"K7QX3%", nullptr},
      {"Ｋ7QX3M", nullptr},
  };
  // The last row starts with a full-width letter, which is three bytes in UTF-8. It looks right on
  // a screen but is neither of the right length in bytes nor made of the code's characters.
  for (const auto& c : cases) {
    const auto code = vkc::CanonicalClassCode(c.typed);
    if (c.code == nullptr) {
      EXPECT_FALSE(code) << c.typed;
    } else {
      // Comparing with an optional makes an absent result fail the check instead of being
      // dereferenced.
      EXPECT_EQ(code, std::optional<std::string>(c.code)) << c.typed;
    }
  }
}

// Draws 2000 codes and judges them together, because a single random code says nothing about the
// spread.
TEST(ClassCodes, NewCodesUseTheWholeAlphabetAndNoLookAlike) {
  std::set<char> seen;
  std::set<std::string> codes;
  for (int i = 0; i < 2000; ++i) {
    const std::string code = vkc::NewClassCode();
    ASSERT_EQ(code.size(), vkc::kClassCodeLength);
    // A new code must already be in its canonical form, or a class would be stored under a code
    // that no lookup gives back.
    EXPECT_EQ(vkc::CanonicalClassCode(code), code);
    EXPECT_EQ(code.find_first_of("0O1IL2Z5S8B"), std::string::npos) << code;
    seen.insert(code.begin(), code.end());
    codes.insert(code);
  }
  // With six characters to a code this is 12000 draws, so a character still unseen means that it
  // cannot be drawn, not bad luck.
  EXPECT_EQ(seen.size(), vkc::kClassCodeAlphabet.size()) << "every character is drawn";
  // Leaves room for up to nine repeats, since independent random codes may coincide now and then.
  EXPECT_GT(codes.size(), 1990u) << "drawn at random, not in a sequence that repeats";
}

// Gives each test a new store in a directory of its own, with no classes in it.
class Classes : public ::testing::Test {
 protected:
  // Fills in the title and the level and leaves opening, closing and words at their defaults.
  // Tests that need those set them on the result.
  static ClassSettings Settings(const std::string& title, Level level = Level::kKids) {
    ClassSettings s;
    s.title = title;
    s.level = level;
    return s;
  }
  // Declared before the store, which opens a file in it and must be closed before the directory is
  // removed.
  TempDir dir;
  vkc::SqliteStore store{dir.File("s.sqlite"), true};
};

// Fifty classes of one teacher and one of another cover the uniqueness of codes, the lookup and
// the order of the list.
TEST_F(Classes, MadeWithACodeOfTheirOwnFoundByItInEitherCaseAndListedNewestFirst) {
  std::set<std::string> codes;
  for (int i = 0; i < 50; ++i) codes.insert(store.Make(kTeacherA, Settings("組" + std::to_string(i))).code);
  EXPECT_EQ(codes.size(), 50u) << "no two classes share a code";
  ClassSettings settings = Settings("3年2組", Level::kAdults);
  // This class sets each of the five settings, so a column lost or swapped on the way to the file
  // and back shows in the checks below.
  settings.opens = "2027-01-10T09:00:00+09:00";
  settings.closes = "2027-01-17T00:00:00+09:00";
  settings.words = "さかな\t魚\nこうえん\t公園\n";
  const auto made = store.Make(kTeacherB, settings);
  // The lookup is given the code in lower case, and the class found must still carry the code as
  // it was made.
  const auto found = store.Find(kTeacherB, LowerCase(made.code));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->code, made.code);
  EXPECT_EQ(found->settings.title, "3年2組");
  EXPECT_EQ(found->settings.level, Level::kAdults);
  EXPECT_EQ(found->settings.opens, settings.opens);
  EXPECT_EQ(found->settings.closes, settings.closes);
  EXPECT_EQ(found->settings.words, settings.words);
  // The pupils' way in: the code alone, with no teacher, leads to the class and to whose it is.
  const auto pupils = store.ClassByCode(LowerCase(made.code));
  ASSERT_TRUE(pupils);
  EXPECT_EQ(pupils->teacher, kTeacherB);
  EXPECT_EQ(pupils->code, made.code);

  const auto listed = store.ClassesOf(kTeacherA);
  ASSERT_EQ(listed.size(), 50u);
  EXPECT_EQ(listed.front().settings.title, "組49");
  EXPECT_EQ(listed.back().settings.title, "組0");
  EXPECT_EQ(store.ClassesOf(kTeacherB).size(), 1u);
  // A teacher with no classes gets an empty list, not an error.
  EXPECT_TRUE(store.ClassesOf(3).empty());
}

// Each bad setting is tried through Make and through Change, since both can put it into the store.
// The existing class shows whether a refused call left anything behind.
TEST_F(Classes, SettingsTheClassCouldNotBeServedFromAreRefusedAndNothingIsKept) {
  const auto code = store.Make(kTeacherA, Settings("前")).code;
  const struct {
    const char* what;
    std::string opens, closes, words;
  } cases[] = {
      {"an opening as a teacher writes it, not yet read", "12/25", "", ""},
      {"a closing without its offset", "", "2027-01-17T00:00:00", ""},
      {"closing before opening", "2027-01-17T00:00:00+09:00", "2027-01-10T00:00:00+09:00", ""},
      {"a word list with a line it refuses", "", "", "さかな\t魚\nabc\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The title differs from the stored "前", so a change written in part before the refusal would
    // be seen.
    ClassSettings bad = Settings("後");
    bad.opens = c.opens;
    bad.closes = c.closes;
    bad.words = c.words;
    EXPECT_THROW(store.Make(kTeacherA, bad), vkc::StoreError);
    EXPECT_THROW(store.Change(kTeacherA, code, bad), vkc::StoreError);
    // Still the one class from the start of the test, so the refused Make added none.
    EXPECT_EQ(store.ClassesOf(kTeacherA).size(), 1u);
    EXPECT_EQ(store.Find(kTeacherA, code)->settings.title, "前");
  }
}

// Teacher B, asking for teacher A's class by every call, gets what a class that does not exist
// gets, and A's class is as it was.
TEST_F(Classes, AnotherTeachersClassIsNoClassByEveryCall) {
  ClassSettings settings = Settings("Aの組");
  settings.words = "さかな\t魚\n";
  const std::string code = store.Make(kTeacherA, settings).code;
  // A well-formed code that belongs to no class. The second choice is for the case where the
  // random code happens to be the first one.
  const std::string missing = code == "333333" ? "444444" : "333333";
  // The view is bound to the class by its id. Entries are submitted through it without naming a
  // teacher, as the pupils' pages do.
  auto view = store.StoreOf(store.ClassByCode(code)->id);
  view->Submit(Level::kKids, {"はなこ", 500, "270110", 1});
  view->Submit(Level::kAdults, {"先生", 900, "270110", 2});
  // Closing the round moves はなこ and 先生 out of the current rankings into round 1. たろう comes after
  // it, so the class has both a finished round and a current entry that teacher B could damage.
  ASSERT_EQ(store.NewRound(kTeacherA, code, "第1週", 100), 1);
  view->Submit(Level::kKids, {"たろう", 300, "270111", 3});

  // Collects settings, counts, rankings and rounds in one string, so that a single comparison
  // notices a change in any of them. The finished round, for instance, adds "1第1週1,": number,
  // title and one child. The calls to value() throw if teacher A loses the class.
  const auto state = [&] {
    std::ostringstream out;
    const auto info = store.Find(kTeacherA, code);
    out << info->settings.title << "|" << info->settings.words << "|" << info->kids << "|" << info->adults << "|";
    for (const auto& n : Names(store.Ranking(kTeacherA, code, Level::kKids).value())) out << n << ",";
    const auto rounds = store.Rounds(kTeacherA, code).value();
    for (const auto& r : rounds) out << r.number << r.title << r.kids << ",";
    for (const auto& n : Names(store.RoundRanking(kTeacherA, code, 1, Level::kKids).value())) out << n << ",";
    return out.str();
  };
  const std::string before = state();
  ClassSettings changed = Settings("Bが変えた");
  // The real code, its lower-case form and a code of no class go through the same checks, so that
  // teacher B cannot tell an existing class from a missing one.
  for (const std::string& asked : {code, LowerCase(code), missing}) {
    SCOPED_TRACE(asked);
    EXPECT_FALSE(store.Find(kTeacherB, asked));
    EXPECT_FALSE(store.Change(kTeacherB, asked, changed));
    EXPECT_FALSE(store.Ranking(kTeacherB, asked, Level::kKids));
    EXPECT_FALSE(store.Rounds(kTeacherB, asked));
    EXPECT_FALSE(store.RoundRanking(kTeacherB, asked, 1, Level::kKids));
    EXPECT_FALSE(store.NewRound(kTeacherB, asked, "Bの回", 200));
    EXPECT_FALSE(store.RemoveEntry(kTeacherB, asked, Level::kKids, "たろう"));
    EXPECT_FALSE(store.Delete(kTeacherB, asked));
    EXPECT_TRUE(store.ClassesOf(kTeacherB).empty());
  }
  EXPECT_EQ(state(), before);
  // The server's default class is no teacher's class either.
  store.Submit(Level::kKids, {"いつもの", 1, "270110"});
  // Teacher 0 with an empty code is tried because it could otherwise match the default class,
  // which has entries at this point.
  EXPECT_FALSE(store.Ranking(0, "", Level::kKids));
  EXPECT_TRUE(store.ClassesOf(0).empty());

  // A's own calls reach it.
  EXPECT_EQ(store.RemoveEntry(kTeacherA, code, Level::kKids, "たろう"), 1);
  // The number is 2, so teacher B's refused attempts used up no round number.
  EXPECT_EQ(store.NewRound(kTeacherA, code, "第2週", 300), 2);
  EXPECT_TRUE(store.Change(kTeacherA, code, changed));
  EXPECT_EQ(store.Find(kTeacherA, code)->settings.title, "Bが変えた");
  EXPECT_TRUE(store.Delete(kTeacherA, code));
  EXPECT_FALSE(store.Find(kTeacherA, code));
  // Once deleted, the class is gone from the pupils' lookup as well as from the teacher's.
  EXPECT_FALSE(store.ClassByCode(code));
}

// One name is used in three classes with different scores, so that a query that forgets to filter
// by class gives a wrong row, rank or count.
TEST_F(Classes, EachClassHasItsOwnEntriesRoundsAndRankings) {
  const std::string a = store.Make(kTeacherA, Settings("A")).code;
  const std::string b = store.Make(kTeacherB, Settings("B")).code;
  // The views stay valid as objects for the whole test, even after class B is deleted further
  // down.
  auto in_a = store.StoreOf(store.ClassByCode(a)->id);
  auto in_b = store.StoreOf(store.ClassByCode(b)->id);
  // One name in three classes: three rows, each ranked in its own class.
  EXPECT_TRUE(in_a->Submit(Level::kKids, {"はなこ", 500, "270110"}).improved);
  const auto outcome = in_b->Submit(Level::kKids, {"はなこ", 100, "270110"});
  EXPECT_TRUE(outcome.improved) << "a lower score of the same name in another class is that class's own";
  // The total is that of class B alone; はなこ in class A does not count.
  EXPECT_EQ(outcome.total, 1);
  EXPECT_TRUE(store.Submit(Level::kKids, {"はなこ", 50, "270110"}).improved);
  in_a->Submit(Level::kKids, {"たろう", 700, "270110"});

  EXPECT_EQ(Names(*store.Ranking(kTeacherA, a, Level::kKids)), (std::vector<std::string>{"1 たろう", "2 はなこ"}));
  EXPECT_EQ(Names(*store.Ranking(kTeacherB, b, Level::kKids)), (std::vector<std::string>{"1 はなこ"}));
  EXPECT_EQ(Names(store.Ranking(Level::kKids, 0, 10)), (std::vector<std::string>{"1 はなこ"}));
  // The same name has 500 and 100 in the two other classes, so the score tells whose row this is.
  EXPECT_EQ(store.Ranking(Level::kKids, 0, 10)[0].entry.score, 50);
  EXPECT_EQ(store.Find(kTeacherA, a)->kids, 2);
  EXPECT_EQ(store.Count(Level::kKids), 1);

  // A change to one class moves its own generation, not another's.
  const auto b_generation = in_b->Generation();
  // Taken before class A changes. The entry below goes to the adults' level, so it does not
  // disturb the children's rankings checked later.
  const auto default_generation = store.Generation();
  in_a->Submit(Level::kAdults, {"先生", 1, "270110"});
  EXPECT_EQ(in_b->Generation(), b_generation);
  EXPECT_EQ(store.Generation(), default_generation);

  // A round of class A keeps A's rows only; the others' current rankings are untouched.
  EXPECT_EQ(store.NewRound(kTeacherA, a, "第1週", 100), 1);
  // The round keeps the ranks as they stood, 700 before 500, and the class's current ranking is
  // empty afterwards.
  EXPECT_EQ(Names(*store.RoundRanking(kTeacherA, a, 1, Level::kKids)),
            (std::vector<std::string>{"1 たろう", "2 はなこ"}));
  EXPECT_TRUE(store.Ranking(kTeacherA, a, Level::kKids)->empty());
  // Class B's entry is still current although class A has just closed a round.
  EXPECT_EQ(in_b->Count(Level::kKids), 1);
  EXPECT_TRUE(store.Rounds().empty()) << "the default class has no round";
  EXPECT_EQ(store.NewRound("いつもの回", 200), 1) << "each class numbers its own rounds";

  // Deleting B takes its rows; an entry still on its way to it is refused, not kept anywhere.
  EXPECT_TRUE(store.Delete(kTeacherB, b));
  // The view was made while the class existed, as for a request under way during the deletion.
  // Submit has to notice that the class is gone and throw, not write a row under its old id.
  EXPECT_THROW(in_b->Submit(Level::kKids, {"おくれて", 1, "270110"}), vkc::StoreError);
  EXPECT_EQ(in_b->Count(Level::kKids), 0);
  sqlite3* db = nullptr;
  // A connection of the test's own looks into the file itself, because counts asked through the
  // store could come from its rankings in memory.
  ASSERT_EQ(sqlite3_open(dir.File("s.sqlite").c_str(), &db), SQLITE_OK);
  sqlite3_stmt* left = nullptr;
  // Counts the late entry and any row belonging neither to the default class, 0, nor to a class
  // that still exists. Inside the list the inner SELECT stands for a single value, which is enough
  // here because class A is the one class left.
  sqlite3_prepare_v2(
      db, "SELECT COUNT(*) FROM entries WHERE name IN ('おくれて') OR class NOT IN (0, (SELECT id FROM classes))", -1,
      &left, nullptr);
  ASSERT_EQ(sqlite3_step(left), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(left, 0), 0) << "no row of a deleted class";
  sqlite3_finalize(left);
  sqlite3_close(db);
  // A class made afterwards never takes the deleted one's number.
  const std::string c = store.Make(kTeacherB, Settings("C")).code;
  // If the new class were given the deleted one's id, leftover rows could appear in it, so a fresh
  // class has to count zero.
  EXPECT_EQ(store.StoreOf(store.ClassByCode(c)->id)->Count(Level::kKids), 0);
  EXPECT_EQ(store.IntegrityCheck(), "ok");
}

// Sixteen threads post at once to five classes. The counts show that no entry is lost or lands in
// a wrong class, and the number of commits shows that writes were grouped.
TEST_F(Classes, EntriesOfManyClassesArrivingTogetherShareCommits) {
  std::vector<std::unique_ptr<vkc::Store>> views;
  for (int i = 0; i < 4; ++i) {
    // The classes alternate between the two teachers, so a shared commit may also mix classes of
    // different teachers.
    const auto code = store.Make(i % 2 == 0 ? kTeacherA : kTeacherB, Settings("組" + std::to_string(i))).code;
    views.push_back(store.StoreOf(store.ClassByCode(code)->id));
  }
  constexpr int kThreads = 16;
  constexpr int kEach = 20;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is captured by value, since the loop goes on changing t while the threads
    // run.
    threads.emplace_back([&, t] {
      // Threads 0-3 post to the default class, the others to the four classes.
      vkc::Store& to = t < 4 ? static_cast<vkc::Store&>(store) : *views[t % 4];
      // The thread number and the index make each name unique, such as "5-0", so each entry adds a
      // row instead of improving an earlier one.
      for (int i = 0; i < kEach; ++i)
        to.Submit(Level::kKids, {std::to_string(t) + "-" + std::to_string(i), i + 1, "270110"});
    });
  }
  for (auto& t : threads) t.join();
  // Four threads with 20 entries each make 80 rows in the default class.
  EXPECT_EQ(store.Count(Level::kKids), 4 * kEach);
  // Twelve threads over four classes are three to a class, so 60 rows in each.
  for (const auto& view : views) EXPECT_EQ(view->Count(Level::kKids), 3 * kEach);
  // One commit for each entry would make 320. The test asks just for fewer, because how many
  // entries meet in one commit depends on the timing of the threads.
  EXPECT_LT(store.Commits(), static_cast<std::uint64_t>(kThreads * kEach))
      << "entries of several classes went into one commit";
  EXPECT_EQ(store.IntegrityCheck(), "ok");
}

// The test above leaves the grouping to chance. This one holds the writes back until the queue is
// known, so it can ask for an exact number of commits.
TEST_F(Classes, EntriesOfThreeClassesWaitingTogetherGoInOneTransaction) {
  // Both classes are made before the lock is taken, because making a class writes to the same
  // file.
  auto in_a = store.StoreOf(store.ClassByCode(store.Make(kTeacherA, Settings("A")).code)->id);
  auto in_b = store.StoreOf(store.ClassByCode(store.Make(kTeacherB, Settings("B")).code)->id);
  // Another connection holds the file's write lock: the first entry's commit waits for it, and
  // the entries arriving meanwhile wait behind that commit.
  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open(dir.File("s.sqlite").c_str(), &holder), SQLITE_OK);
  // BEGIN IMMEDIATE takes SQLite's write lock at once, without waiting for a first write, so the
  // file is locked before the threads start.
  Sql(holder, "BEGIN IMMEDIATE");
  const auto before = store.Commits();
  std::vector<std::thread> threads;
  // Which of the three gets to lead is left open. The checks hold for any order, since whichever
  // comes first leaves two waiting.
  threads.emplace_back([&] { in_a->Submit(Level::kKids, {"A1", 1, "270110"}); });
  threads.emplace_back([&] { in_b->Submit(Level::kKids, {"B1", 1, "270110"}); });
  threads.emplace_back([&] { store.Submit(Level::kKids, {"D1", 1, "270110"}); });
  // One of them leads a commit of its own entry alone; the two others are of two classes.
  for (int i = 0; i < 5000 && store.Queued() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Three entries less the one being committed. The wait above gives up after 5000 tries, and this
  // check then reports that the queue never filled.
  EXPECT_EQ(store.Queued(), 2u);
  // Ends the empty transaction and frees the lock, which lets the leading entry's commit go
  // through.
  Sql(holder, "COMMIT");
  for (auto& t : threads) t.join();
  sqlite3_close(holder);
  // One commit for the leading entry and one for the two that waited behind it.
  EXPECT_EQ(store.Commits() - before, 2u) << "the two waiting entries of two classes shared one commit";
  EXPECT_EQ(in_a->Count(Level::kKids) + in_b->Count(Level::kKids) + store.Count(Level::kKids), 3);
}

// The rankings in memory have to be rebuilt from the file on opening, and renewed when another
// connection changes it. Both are tried on a class, not on the default class.
TEST_F(Classes, AClassesRankingsInMemoryMatchTheFileAfterAReopen) {
  std::string code;
  {
    // The inner block closes this store before the file is opened again, so the second one has
    // nothing but the file to start from.
    vkc::SqliteStore first(dir.File("t.sqlite"), true);
    code = first.Make(kTeacherA, Settings("A")).code;
    auto view = first.StoreOf(first.ClassByCode(code)->id);
    // The two entries share score and date, so their order depends on arrival alone.
    view->Submit(Level::kKids, {"はなこ", 500, "270110"});
    view->Submit(Level::kKids, {"たろう", 500, "270110"});
  }
  vkc::SqliteStore again(dir.File("t.sqlite"), false);
  auto view = again.StoreOf(again.ClassByCode(code)->id);
  // The tie after a restart: the newcomer counts on after the kept rows' arrivals.
  const auto outcome = view->Submit(Level::kKids, {"じろう", 500, "270110"});
  EXPECT_EQ(outcome.total, 3);
  // All three share rank 1 and are listed by arrival. If the count of arrivals began again after
  // the reopening, じろう could come before the older rows.
  EXPECT_EQ(Names(view->Ranking(Level::kKids, 0, 10)), (std::vector<std::string>{"1 はなこ", "1 たろう", "1 じろう"}));
  // Another connection's change (a command run beside the server) is seen.
  vkc::SqliteStore other(dir.File("t.sqlite"), false);
  // The change goes through a second store object on the same file, so the first one's rankings in
  // memory are now out of date.
  EXPECT_EQ(other.RemoveEntry(kTeacherA, code, Level::kKids, "はなこ"), 1);
  view->Generation();  // as every reader of the pages asks first
  EXPECT_EQ(Names(view->Ranking(Level::kKids, 0, 10)), (std::vector<std::string>{"1 たろう", "1 じろう"}));
}

// A store of the one-class servers (layout 1: entries with their arrival, the settings, the
// finished rounds) keeps every row, as the default class's.
TEST(ClassesUpgrade, AOneClassStoreKeepsEveryRowAsTheDefaultClass) {
  const TempDir dir;
  // Built below with plain SQL, because the store itself now writes the newer layout, whose
  // version is checked at the end.
  const std::string path = dir.File("v1.sqlite");
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // はなこ and たろう tie on score and date and differ in arrival, 7 and 8, so their order shows
    // whether arrivals were carried over. The highest arrival, 9, is in the other level. The two
    // rounds have different numbers of rows, so mixing them up would show.
    Sql(db,
        "PRAGMA journal_mode = WAL;"
        "CREATE TABLE entries (level TEXT NOT NULL, name TEXT NOT NULL, score INTEGER NOT NULL, date TEXT NOT NULL,"
        "  date_key INTEGER NOT NULL, arrival INTEGER NOT NULL, arrived INTEGER NOT NULL DEFAULT 0,"
        "  PRIMARY KEY (level, name));"
        "CREATE INDEX entries_order ON entries (level, score DESC, date_key, arrival);"
        "CREATE TABLE settings (name TEXT PRIMARY KEY, value TEXT NOT NULL);"
        "CREATE TABLE rounds (number INTEGER PRIMARY KEY, title TEXT NOT NULL, finished INTEGER NOT NULL);"
        "CREATE TABLE round_entries (round INTEGER NOT NULL, level TEXT NOT NULL, name TEXT NOT NULL,"
        "  score INTEGER NOT NULL, date TEXT NOT NULL, date_key INTEGER NOT NULL, arrival INTEGER NOT NULL,"
        "  arrived INTEGER NOT NULL, PRIMARY KEY (round, level, name));"
        "INSERT INTO entries VALUES ('k', 'はなこ', 500, '261218', 261218, 7, 1800000000),"
        "  ('k', 'たろう', 500, '261218', 261218, 8, 1800000100), ('a', '先生', 900, '000000', 999999, 9, 0);"
        "INSERT INTO settings VALUES ('title', '3年2組'), ('closes', ''), ('words', 'さかな\t魚\n');"
        "INSERT INTO rounds VALUES (1, '12月の大会', 1799999000), (2, '冬の大会', 1799999500);"
        "INSERT INTO round_entries VALUES (1, 'k', 'じろう', 300, '261201', 261201, 1, 1799990000),"
        "  (1, 'a', '先生', 100, '261201', 261201, 2, 1799990001), (2, 'k', 'じろう', 400, '261210', 261210, 3, 0);"
        "PRAGMA application_id = " +
            std::to_string(contest::kStoreApplicationId) + ";PRAGMA user_version = 1;");
    sqlite3_close(db);
  }
  {
    // Opening the old file is what brings it up to the new layout; no separate call is needed.
    vkc::SqliteStore store(path, false);
    EXPECT_EQ(Names(store.Ranking(Level::kKids, 0, 10)), (std::vector<std::string>{"1 はなこ", "1 たろう"}));
    // Index 1 is たろう, whose arrival time differs from はなこ's by 100 seconds, so a value copied from
    // the wrong row is caught.
    EXPECT_EQ(store.Ranking(Level::kKids, 0, 10)[1].entry.arrived, 1800000100);
    EXPECT_EQ(Names(store.Ranking(Level::kAdults, 0, 10)), (std::vector<std::string>{"1 先生"}));
    EXPECT_EQ(store.Settings(),
              (std::map<std::string, std::string>{{"title", "3年2組"}, {"closes", ""}, {"words", "さかな\t魚\n"}}));
    const auto rounds = store.Rounds();
    ASSERT_EQ(rounds.size(), 2u);
    EXPECT_EQ(rounds[0].title, "12月の大会");
    EXPECT_EQ(rounds[0].kids, 1);
    EXPECT_EQ(rounds[0].adults, 1);
    EXPECT_EQ(rounds[1].finished, 1799999500);
    EXPECT_EQ(store.RoundRanking(1, Level::kAdults)[0].entry.score, 100);
    EXPECT_EQ(store.RoundRanking(2, Level::kKids)[0].entry.score, 400);
    // The tie with the kept rows: arrivals go on from the highest kept.
    EXPECT_EQ(store.Submit(Level::kKids, {"さぶろう", 500, "261218"}).rank, 1);
    // さぶろう matches the kept rows in score and date, so he shares rank 1 and comes last just
    // because his arrival is counted after theirs.
    EXPECT_EQ(Names(store.Ranking(Level::kKids, 0, 10)).back(), "1 さぶろう");
    // The old file holds rounds 1 and 2, and the numbering goes on from there.
    EXPECT_EQ(store.NewRound("次", 1800000500), 3);
    EXPECT_EQ(store.IntegrityCheck(), "ok");
  }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &s, nullptr);
  ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
  // The file started at version 1. It is read on a separate connection after the store has closed,
  // so this is what is really kept in the file.
  EXPECT_EQ(sqlite3_column_int(s, 0), 2);
  sqlite3_finalize(s);
  sqlite3_close(db);
}

TEST(ClassesUpgrade, AStoreOfANewerServerIsLeftByteForByte) {
  const TempDir dir;
  const std::string path = dir.File("new.sqlite");
  {
    // The file is made by the store itself and then marked as newer, so that the version number is
    // the one thing wrong with it.
    vkc::SqliteStore store(path, true);
    store.Submit(Level::kKids, {"はなこ", 1, "270110"});
  }
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // Leaving WAL mode brings the log's content into the main file and removes the log, so the
    // bytes compared below are the whole database. Version 3 is one above the version the store
    // writes.
    Sql(db, "PRAGMA journal_mode = DELETE; PRAGMA user_version = 3");
    sqlite3_close(db);
  }
  const std::string before = FileBytes(path);
  // The refusal has to come before any write, including the switch to WAL mode, which would change
  // the file's header.
  EXPECT_THROW(vkc::SqliteStore(path, false), vkc::StoreError);
  EXPECT_EQ(FileBytes(path), before);
  // No log file may be left beside the database by the refused opening either.
  EXPECT_EQ(FileBytes(path + "-wal"), "<missing>");
}

// The end of a school year: what the teachers' classes gathered before it goes; what came
// after it, the classes themselves and the default class stay.
TEST_F(Classes, TheEndOfTheYearDeletesTheTeachersClassesDataFromBeforeItAndNothingElse) {
  // Times in this test are given as distances from this instant, so the sign shows which side of
  // the end a row lies on.
  constexpr std::int64_t kYearEnd = 1'900'000'000;
  ClassSettings settings = Settings("A");
  settings.words = "さかな\t魚\n";
  const std::string a = store.Make(kTeacherA, settings).code;
  const std::string b = store.Make(kTeacherB, Settings("B")).code;
  auto in_a = store.StoreOf(store.ClassByCode(a)->id);
  auto in_b = store.StoreOf(store.ClassByCode(b)->id);
  // The round closed at 50 seconds before the end takes this entry with it, so it goes as part of
  // the round.
  in_a->Submit(Level::kKids, {"まえ", 500, "270110", kYearEnd - 100});
  ASSERT_EQ(store.NewRound(kTeacherA, a, "まえの回", kYearEnd - 50), 1);
  // Sent after the round was closed, so it is a current entry, and the only one the deletion
  // should count as such.
  in_a->Submit(Level::kKids, {"まえ2", 400, "270110", kYearEnd - 10});
  // A round closed after the end holds rows from before it and after it.
  in_b->Submit(Level::kKids, {"またぐ前", 200, "270110", kYearEnd - 5});
  in_b->Submit(Level::kKids, {"またぐ後", 250, "270110", kYearEnd + 5});
  // The round finished after the end, so it has to stay, but of its two rows the one from 5
  // seconds before the end has to go.
  ASSERT_EQ(store.NewRound(kTeacherB, b, "またぐ回", kYearEnd + 20), 1);
  in_b->Submit(Level::kAdults, {"あと", 300, "270110", kYearEnd + 10});
  // The default class gets the oldest data of the test, a closed round and a current entry, so a
  // deletion that forgot to leave this class out would take both.
  store.Submit(Level::kKids, {"いつもの", 100, "270110", kYearEnd - 1000});
  store.NewRound("いつもの回", kYearEnd - 900);
  store.Submit(Level::kKids, {"いつもの", 90, "270110", kYearEnd - 800});
  EXPECT_EQ(in_a->Count(Level::kKids), 1) << "built in memory before, so it must be dropped";

  const auto gone = store.ForgetBefore(kYearEnd);
  // まえ2 alone. The rows removed from rounds, まえ and またぐ前, are not part of this number.
  EXPECT_EQ(gone.entries, 1);
  // Class A's round, which finished before the end. Class B's round loses a row but is not counted
  // as deleted.
  EXPECT_EQ(gone.rounds, 1);
  // Class A's list; class B was made without one.
  EXPECT_EQ(gone.word_lists, 1);
  // The count was read just before the deletion, so a ranking still held in memory would answer 1
  // here.
  EXPECT_EQ(in_a->Count(Level::kKids), 0);
  EXPECT_TRUE(store.Rounds(kTeacherA, a)->empty());
  EXPECT_EQ(store.Find(kTeacherA, a)->settings.words, "");
  EXPECT_EQ(store.Find(kTeacherA, a)->settings.title, "A") << "the class itself stays";
  EXPECT_EQ(Names(in_b->Ranking(Level::kAdults, 0, 10)), (std::vector<std::string>{"1 あと"}));
  ASSERT_EQ(store.Rounds(kTeacherB, b)->size(), 1u);
  // The row that is left holds rank 1 in the finished round.
  EXPECT_EQ(Names(store.RoundRanking(kTeacherB, b, 1, Level::kKids).value()), (std::vector<std::string>{"1 またぐ後"}))
      << "its row from before the end went";
  EXPECT_EQ(Names(store.Ranking(Level::kKids, 0, 10)), (std::vector<std::string>{"1 いつもの"}));
  EXPECT_EQ(store.Rounds().size(), 1u) << "the default class is not touched";
  EXPECT_EQ(store.RoundRanking(1, Level::kKids).size(), 1u);

  // Run again (the hourly check), nothing more goes.
  const auto again = store.ForgetBefore(kYearEnd);
  // The sum is zero only if all three counts are, so a word list already emptied is not counted
  // again.
  EXPECT_EQ(again.entries + again.rounds + again.word_lists, 0);
  EXPECT_EQ(in_b->Count(Level::kAdults), 1);
}

}  // namespace
