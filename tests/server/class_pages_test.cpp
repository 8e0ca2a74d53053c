// The pupils' pages of a school's classes under /c/CODE/, answered as functions of the request
// by the server's own handlers with the classes attached: two classes of two teachers beside the
// server's default class, a small site on disk, the real store, a clock of the test's own.
#include <gtest/gtest.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <thread>

#include "server/class_pages.h"
#include "server/classroom.h"
#include "server/handlers.h"
#include "server/iso_time.h"
#include "server/sqlite_store.h"
#include "server/static_site.h"
#include "server/year_end.h"
#include "tests/server/support/entries.h"
#include "tests/server/support/site.h"
#include "tests/support/game_fixture.h"

namespace {

using server_test::EntryBody;
using vkc::Level;

// Enter puts a class path in front of this path, so an empty prefix posts to the server's default
// class and "/c/CODE" posts to a teacher's class.
constexpr const char* kKidsScript = "/cgi-bin/vkn_k_oubo.cgi";
constexpr vkc::TeacherId kTeacherA = 1;
constexpr vkc::TeacherId kTeacherB = 2;

// The handlers and the class pages read time through this object, so a test moves the period
// forward by assigning to now. It starts at noon on 15 January 2027, Japanese time, and the
// opening and closing times in the tests below are chosen around that instant.
class TestClock final : public vkc::Clock {
 public:
  std::chrono::system_clock::time_point Now() const override { return now; }
  std::chrono::system_clock::time_point now = *vkc::ParseIsoTime("2027-01-15T12:00:00+09:00");
};

std::string Header(const vkc::Response& r, const std::string& name) {
  for (const auto& [n, v] : r.headers) {
    if (n == name) return v;
  }
  return "<none>";
}

std::string LowerCase(std::string text) {
  // The cast to unsigned char is needed because std::tolower is undefined for a negative char,
  // which the bytes of UTF-8 text can be.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Holds one store with two classes and rebuilds the serving objects around it. Requests go
// straight into Handlers::Handle, so the tests need no socket or port.
class ClassPages : public ::testing::Test {
 protected:
  void SetUp() override {
    // The site has to be on disk before Load is asked for it, and the later steps dereference
    // site, hence the ASSERT that ends SetUp when loading fails.
    server_test::WriteSite(dir.File("site"), dir.File("outside"));
    std::string error;
    site = vkc::StaticSite::Load(dir.File("site"), error);
    ASSERT_TRUE(site) << error;
    vkc::ClassSettings a;
    // The angle brackets are there for the ranking test, which expects them on the page as &lt;
    // and &gt;.
    a.title = "1年1組 <たいかい>";
    a.level = Level::kKids;
    // One word to a line, with a tab between reading and spelling. These two lines are what "2こ"
    // and "count":2 in the address test refer to. Class B gets no list, so its class-words.json is
    // a 404.
    a.words = "さかな\t魚\nこうえん\t公園\n";
    class_a = store.Make(kTeacherA, a).code;
    vkc::ClassSettings b;
    b.title = "2年2組";
    b.level = Level::kAdults;
    class_b = store.Make(kTeacherB, b).code;
    vkc::ContestConfig config;
    // Zero switches the two limits off: the tests that use this configuration post several entries
    // from one address and expect 200 for them.
    config.limits.per_address = 0;
    config.limits.per_name = 0;
    Make(config);
  }
  // Called by SetUp, and again by tests that need another configuration. The store, the clock and
  // the site are kept, so the classes made in SetUp and their codes stay valid across the call.
  void Make(const vkc::ContestConfig& config) {
    const std::vector<std::string> pupil_pages = {"http://192.168.1.20:8080/play/"};
    classroom = std::make_unique<vkc::Classroom>(&*site, pupil_pages, "いつもの大会", config.trusted_proxies);
    handlers = std::make_unique<vkc::Handlers>(store, clock, config);
    handlers->AttachClassroom(classroom.get());
    // The class pages share the limiter that belongs to the handlers, so the handlers must be
    // built first. Attaching passes plain pointers; the fixture keeps the ownership.
    pages = std::make_unique<vkc::ClassPages>(store, clock, &*site, pupil_pages, config, handlers->Limiter());
    handlers->AttachClasses(pages.get());
  }
  // Builds the request as the web server library would and returns the handlers' answer. The
  // target stays as written while the path is decoded, so the handlers can tell a %-encoded
  // address from a plain one.
  vkc::Response Ask(const std::string& method, const std::string& target, const std::string& body = "",
                    const std::string& peer = "192.168.1.30") {
    vkc::Request r;
    r.method = method;
    r.target = target;
    // What libmicrohttpd hands over as the path: the target without its query, %XX decoded.
    const std::string raw = target.substr(0, target.find('?'));
    for (std::size_t i = 0; i < raw.size(); ++i) {
      // A % counts as an escape only with two hex digits after it; otherwise it is copied as it
      // stands, as in "/c/%" followed by the rest of a code. The size test keeps both look-aheads
      // inside the string.
      if (raw[i] == '%' && i + 2 < raw.size() && std::isxdigit(static_cast<unsigned char>(raw[i + 1])) &&
          std::isxdigit(static_cast<unsigned char>(raw[i + 2]))) {
        // For "%2e" the two digits are read in base 16 as 46, a dot. The index then skips them,
        // and the loop's own step passes the percent sign.
        r.path += static_cast<char>(std::stoi(raw.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        r.path += raw[i];
      }
    }
    // What libmicrohttpd would hand over as the arguments (plain ones only here).
    for (std::size_t at = target.find('?'); at != std::string::npos; at = target.find('&', at + 1)) {
      // For "/ranking/k?page=2" the first round starts at the question mark and takes "page=2",
      // and the search for the next & ends the loop. On the last pair the length comes out huge,
      // and substr cuts it at the end of the string.
      const std::string pair = target.substr(at + 1, target.find('&', at + 1) - at - 1);
      // An argument without an equals sign is kept under its whole text with an empty value.
      r.query[pair.substr(0, pair.find('='))] =
          pair.find('=') == std::string::npos ? "" : pair.substr(pair.find('=') + 1);
    }
    r.headers["host"] = "school.example";
    r.body = body;
    r.peer = peer;
    return handlers->Handle(r);
  }
  vkc::Response Get(const std::string& target) { return Ask("GET", target); }
  vkc::Response Enter(const std::string& class_path, const std::string& name, int score,
                      const std::string& peer = "192.168.1.30") {
    return Ask("POST", class_path + kKidsScript, EntryBody(name, score), peer);
  }
  // Gives the names in the order of the JSON array, so a comparison checks the ranking order too.
  // The status check is an EXPECT because a gtest ASSERT cannot be used in a function that returns
  // a value.
  std::vector<std::string> JsonNames(const std::string& target) {
    const auto r = Get(target);
    EXPECT_EQ(r.status, 200) << target;
    std::vector<std::string> names;
    for (const auto& row : nlohmann::json::parse(r.Body())) names.push_back(row["name"]);
    return names;
  }

  // The order of the members matters: the store opens a file inside dir, so dir is built before it
  // and removed after the store has closed. The site likewise outlives the objects that hold a
  // pointer to it.
  TempDir dir;
  vkc::SqliteStore store{dir.File("s.sqlite"), true};
  TestClock clock;
  std::optional<vkc::StaticSite> site;
  std::string class_a, class_b;
  std::unique_ptr<vkc::Classroom> classroom;
  std::unique_ptr<vkc::Handlers> handlers;
  std::unique_ptr<vkc::ClassPages> pages;
};

// Posts four entries to three classes, one of them through a lower-case code, and then looks for
// leaks in the JSON, in the HTML pages and in the store itself.
TEST_F(ClassPages, AnEntryOfOneClassReachesThatClassAndNoOther) {
  const std::string a = "/c/" + class_a;
  const std::string b = "/c/" + class_b;
  const auto entered = Enter(a, "Hanako", 700);
  ASSERT_EQ(entered.status, 200) << entered.body;
  // First place of one entry: the counts on the result page are those of the class.
  EXPECT_NE(entered.body.find("こどもの部 1位／1人"), std::string::npos);
  EXPECT_NE(entered.body.find("href=\"" + a + "/ranking/k\""), std::string::npos) << "its link stays in its class";
  // Typed in lower case by a pupil: the same class.
  ASSERT_EQ(Enter("/c/" + LowerCase(class_a), "Taro", 500).status, 200);
  ASSERT_EQ(Enter(b, "Jiro", 300).status, 200);
  ASSERT_EQ(Enter("", "Saburo", 100).status, 200);

  EXPECT_EQ(JsonNames(a + "/api/ranking/k.json"), (std::vector<std::string>{"Hanako", "Taro"}));
  EXPECT_EQ(JsonNames(b + "/api/ranking/k.json"), (std::vector<std::string>{"Jiro"}));
  EXPECT_EQ(JsonNames("/api/ranking/k.json"), (std::vector<std::string>{"Saburo"}));
  EXPECT_TRUE(JsonNames(a + "/api/ranking/a.json").empty());
  // The pages of each: only its own names.
  const struct {
    // The names are searched for between > and <, so a match has to be the text of an element and
    // not a piece of a link or a script. Each row pairs a name the page must show with one from
    // another class.
    std::string target, present, absent;
  } cases[] = {
      {a + "/ranking", ">Hanako<", ">Jiro<"},   {a + "/ranking", ">Taro<", ">Saburo<"},
      {a + "/ranking/k", ">Hanako<", ">Jiro<"}, {b + "/ranking", ">Jiro<", ">Hanako<"},
      {b + "/ranking/k", ">Jiro<", ">Saburo<"}, {"/", ">Saburo<", ">Hanako<"},
      {"/class/ranking", ">Saburo<", ">Jiro<"}, {"/ranking/k", ">Saburo<", ">Taro<"},
  };
  for (const auto& c : cases) {
    const auto r = Get(c.target);
    EXPECT_EQ(r.status, 200) << c.target;
    EXPECT_NE(r.body.find(c.present), std::string::npos) << c.target;
    EXPECT_EQ(r.body.find(c.absent), std::string::npos) << c.target;
  }
  EXPECT_NE(Get(a + "/ranking").body.find("1年1組 &lt;たいかい&gt;"), std::string::npos) << "the class's own title";
  // What the teachers' CSV and the command line's export are made from.
  const auto csv_b = store.Ranking(kTeacherB, class_b, Level::kKids);
  ASSERT_TRUE(csv_b);
  ASSERT_EQ(csv_b->size(), 1u);
  EXPECT_EQ(csv_b->front().entry.name, "Jiro");
  // Without a teacher and a code, Ranking reads the server's default class, which holds the one
  // entry posted with an empty class path.
  ASSERT_EQ(store.Ranking(Level::kKids, 0, 100).size(), 1u);
  EXPECT_EQ(store.Ranking(Level::kKids, 0, 100).front().entry.name, "Saburo");
}

TEST_F(ClassPages, TheAddressesOfAClassAndWhatIsNoClassAtAll) {
  const std::string a = "/c/" + class_a;
  const std::string b = "/c/" + class_b;
  // The answer to a path that exists nowhere is the yardstick: rows with an empty body must match
  // it byte for byte, so a wrong code tells the asker nothing more than any wrong address.
  const auto unknown = Get("/no-such-page");
  ASSERT_EQ(unknown.status, 404);
  // Room for a percent sign, two hex digits and the closing zero. A code starting with K would
  // give "%4B".
  char first[4];
  std::snprintf(first, sizeof first, "%%%02X", static_cast<unsigned char>(class_a[0]));
  // Once decoded this is the class's own code, yet the row that uses it expects the plain 404. The
  // handlers therefore have to look at the target as it was sent, not just at the decoded path.
  const std::string encoded = first + class_a.substr(1);
  const struct {
    std::string target;
    int status;
    std::string body;      // found in the body ("" = the server's plain 404, byte for byte)
    std::string location;  // of a redirect
  } cases[] = {
      {a + "/", 200, "http://school.example" + a + "/play/", ""},
      {a + "/", 200, class_a, ""},
      {a + "/", 200, "href=\"" + a + "/ranking\"", ""},
      {a + "/", 200, "今週のことば 2こ（こどもの部）", ""},
      {a, 301, a + "/", a + "/"},
      {a + "?x=1", 301, a + "/?x=1", a + "/?x=1"},
      {"/c/" + LowerCase(class_a) + "/", 301, a + "/", a + "/"},
      {"/c/" + LowerCase(class_a) + "/play/?seed=1", 301, a + "/play/?seed=1", a + "/play/?seed=1"},
      {a + "/play", 301, a + "/play/", a + "/play/"},
      {a + "/play/", 200, "<", ""},
      {a + "/play/contest-server.txt", 200, "http://school.example" + a + "\n", ""},
      {a + "/play/contest-level.txt", 200, "k\n", ""},
      {b + "/play/contest-level.txt", 200, "a\n", ""},
      {a + "/play/class-words.json", 200, "\"count\":2", ""},
      {b + "/play/class-words.json", 404, "", ""},
      {a + "/ranking", 200, "こどもの部", ""},
      {a + "/api/ranking/a.json", 200, "[]", ""},
      {a + "/ranking/k?page=2", 404, "このページはありません", ""},
      // What the default class has and a class does not.
      {a + "/class", 404, "", ""},
      {a + "/class/ranking", 404, "", ""},
      {a + "/healthz", 404, "", ""},
      {a + "/api/ranking/x.json", 404, "", ""},
      {a + "/play/no-such-file.js", 404, "", ""},
      // Codes of no class: the plain 404 of any unknown path.
      {"/c/", 404, "", ""},
      {"/c//", 404, "", ""},
      {"/c/" + std::string(class_a == "333333" ? "444444" : "333333") + "/", 404, "", ""},
      {"/c/" + class_a.substr(0, 5) + "/", 404, "", ""},
      {"/c/" + class_a + "0/", 404, "", ""},
      {"/c/%" + class_a.substr(1) + "/", 404, "", ""},
      {"/c/" + encoded + "/", 404, "", ""},  // the code %-encoded: never the class's address
      // Out of the class's folder or the site, written or %-encoded.
      {a + "/../ranking/k", 404, "", ""},
      {a + "/play/../../s.sqlite", 404, "", ""},
      {a + "/play/%2e%2e/%2e%2e/s.sqlite", 404, "", ""},
      {a + "/play/..%2fsecret.txt", 404, "", ""},
      {a + "/play/.hidden", 404, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const auto r = Get(c.target);
    EXPECT_EQ(r.status, c.status);
    if (c.body.empty()) {
      EXPECT_EQ(r.Body(), unknown.Body());
    } else {
      EXPECT_NE(r.Body().find(c.body), std::string::npos) << r.Body().substr(0, 2000);
    }
    if (!c.location.empty()) {
      EXPECT_EQ(Header(r, "Location"), c.location);
    }
  }
  // Only reading: a form posted to a page of a class is refused as on the default class's.
  EXPECT_EQ(Ask("POST", a + "/ranking").status, 405);
  EXPECT_EQ(Ask("POST", a + "/").status, 405);
  // The reverse case: the script that takes entries refuses a GET.
  EXPECT_EQ(Ask("GET", a + kKidsScript).status, 405);
  // A deleted class is no class from the next request on.
  ASSERT_TRUE(store.Delete(kTeacherA, class_a));
  // The handlers and pages are not rebuilt after the deletion, so an answer kept from the requests
  // above would show up here.
  for (const std::string& gone : {a + "/", a + "/ranking", a + "/play/contest-server.txt"}) {
    EXPECT_EQ(Get(gone).Body(), unknown.Body()) << gone;
  }
  EXPECT_EQ(Enter(a, "Late", 1).status, 404);
}

// Three periods run side by side against one clock: the default class is closed, class A is closed
// and class B is not open yet.
TEST_F(ClassPages, EachClassHasItsOwnPeriodAndTitleFromItsTeachersLastChange) {
  // The default class closed and titled: none of it is a class's.
  vkc::ContestConfig config;
  config.limits.per_address = 0;
  config.limits.per_name = 0;
  config.title = "いつもの大会";
  config.closes_text = "2027-01-15T09:00:00+09:00";
  // The closing time is set twice, as text and as the instant parsed from it. It lies three hours
  // before the test clock's noon.
  config.closes = vkc::ParseIsoTime(config.closes_text);
  Make(config);
  // Change takes a whole set of settings, so the test starts from the stored ones and alters a
  // field; the level and the words go back unchanged.
  vkc::ClassSettings closed = store.Find(kTeacherA, class_a)->settings;
  // Eighteen hours before the clock's time, so class A is closed as soon as the change is stored.
  // Make is not called again: the pages have to pick up the change from the store.
  closed.closes = "2027-01-14T18:00:00+09:00";
  ASSERT_TRUE(store.Change(kTeacherA, class_a, closed));
  vkc::ClassSettings later = store.Find(kTeacherB, class_b)->settings;
  later.opens = "2027-01-20T09:00:00+09:00";
  ASSERT_TRUE(store.Change(kTeacherB, class_b, later));

  const auto a = Enter("/c/" + class_a, "Hanako", 700);
  EXPECT_EQ(a.status, 403);
  EXPECT_NE(a.body.find("受付は終了しました"), std::string::npos);
  EXPECT_NE(a.body.find("href=\"/c/" + class_a + "/ranking\""), std::string::npos) << "the way back is its class";
  const auto b = Enter("/c/" + class_b, "Jiro", 300);
  EXPECT_EQ(b.status, 403);
  EXPECT_NE(b.body.find("受付開始は 2027-01-20 09:00"), std::string::npos);
  EXPECT_EQ(Enter("", "Saburo", 100).status, 403) << "the default class keeps its own period";
  EXPECT_NE(Get("/c/" + class_a + "/ranking").body.find("受付は終了しました"), std::string::npos);
  EXPECT_NE(Get("/c/" + class_b + "/ranking").body.find("受付は 1月20日 09:00 から"), std::string::npos);

  // The teacher opens the class again: the next entry is taken, under the new title.
  closed.closes = "";
  closed.title = "1年1組 さいかい";
  ASSERT_TRUE(store.Change(kTeacherA, class_a, closed));
  EXPECT_EQ(Enter("/c/" + class_a, "Hanako", 700).status, 200);
  const auto shown = Get("/c/" + class_a + "/ranking").body;
  EXPECT_NE(shown.find("1年1組 さいかい"), std::string::npos);
  EXPECT_EQ(shown.find("いつもの大会"), std::string::npos);
  // Exactly the opening instant of class B, which shows that the opening time itself already
  // belongs to the period.
  clock.now = *vkc::ParseIsoTime("2027-01-20T09:00:00+09:00");
  EXPECT_EQ(Enter("/c/" + class_b, "Jiro", 300).status, 200);
}

// The steps depend on their order, since each entry uses up budget that the later ones find spent.
TEST_F(ClassPages, EachClassHasItsOwnLimitsInTheServersLimiter) {
  vkc::ContestConfig config;
  // In class A the client spends its three on Hanako, the refused second Hanako and Taro, so Jiro
  // is the fourth and gets 429. A refused entry thus counts against the address. In class B and
  // the default class the same client has made two entries each, below the limit.
  config.limits.per_address = 3;
  config.limits.per_name = 1;
  Make(config);
  const std::string a = "/c/" + class_a;
  const std::string b = "/c/" + class_b;
  const struct {
    std::string where, name;
    int status;
  } steps[] = {
      {a, "Hanako", 200},  {a, "Hanako", 429},                    // the name's budget in class A
      {b, "Hanako", 200},                                         // the same name in class B: a budget of its own
      {"", "Hanako", 200}, {a, "Taro", 200},   {a, "Jiro", 429},  // the client's budget in A: Hanako twice and Taro
      {b, "Jiro", 200},    {"", "Jiro", 200},
  };
  for (const auto& s : steps) {
    const auto r = Enter(s.where, s.name, 100);
    EXPECT_EQ(r.status, s.status) << "'" << s.where << "' " << s.name << ": " << r.body;
  }
  // The name is new to class A and so is the address, while the first client's budget there is
  // already spent.
  EXPECT_EQ(Enter(a, "Saburo", 100, "192.168.1.31").status, 200) << "another pupil's budget";
}

// A clock another thread reads while the test moves it.
class MovingClock final : public vkc::Clock {
 public:
  std::chrono::system_clock::time_point Now() const override {
    // The counter is taken as whole seconds since the epoch, the same scale as the arrival times
    // given to Submit.
    return std::chrono::system_clock::time_point(std::chrono::seconds(seconds.load()));
  }
  // Atomic because the thread begun by YearEnd::Start reads it while the test thread writes it.
  std::atomic<std::int64_t> seconds{0};
};

TEST(YearEnd, LookedAtHourlyItDeletesOnceTheDateHasPassedAndNotBefore) {
  constexpr std::int64_t kYearEnd = 1'900'000'000;
  const TempDir dir;
  vkc::SqliteStore store(dir.File("s.sqlite"), true);
  vkc::ClassSettings settings;
  settings.title = "A";
  const auto code = store.Make(kTeacherA, settings).code;
  auto in_a = store.StoreOf(store.ClassByCode(code)->id);
  // Arrived a minute before the end of the year, so this is the one entry that has to go. The
  // default class gets an entry of the same age below, which has to stay.
  in_a->Submit(Level::kKids, {"去年", 1, "270110", kYearEnd - 60});
  store.Submit(Level::kKids, {"いつもの", 1, "270110", kYearEnd - 60});
  MovingClock clock;
  clock.seconds = kYearEnd - 1;
  vkc::YearEnd year_end(store, clock, std::chrono::system_clock::time_point(std::chrono::seconds(kYearEnd)));
  // Check is called directly here, before the thread exists, to try the boundary without any
  // timing.
  EXPECT_EQ(year_end.Check().entries, 0) << "a second before the end";
  EXPECT_EQ(in_a->Count(Level::kKids), 1);

  std::atomic<int> told{0};
  // Five milliseconds stand in for the hourly interval. The callback adds to told from the other
  // thread, hence the atomic.
  year_end.Start(std::chrono::milliseconds(5), [&](const vkc::Forgotten& gone, const std::string& error) {
    EXPECT_EQ(error, "");
    told += gone.entries;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(in_a->Count(Level::kKids), 1) << "looked at many times, still before the end";
  clock.seconds = kYearEnd;
  // Waits up to ten seconds, 2000 times 5 ms, but leaves as soon as the deletion is reported, so a
  // slow machine does not fail the test.
  for (int i = 0; i < 2000 && told == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // The callback refers to told, which is declared after year_end and so is destroyed before it.
  // Stopping here ends the looks while told still exists.
  year_end.Stop();
  EXPECT_EQ(told, 1) << "told once: the looks after the first find nothing more";
  EXPECT_EQ(in_a->Count(Level::kKids), 0);
  EXPECT_EQ(store.Count(Level::kKids), 1) << "the server's own class is not touched";
}

}  // namespace
