// Every answer of the server, called as a function: no socket. The store is the real one on a
// temporary file; the clock is ours.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "server/handlers.h"
#include "server/iso_time.h"
#include "server/sqlite_store.h"
#include "tests/server/support/entries.h"
#include "tests/server/support/failing_vfs.h"
#include "tests/support/game_fixture.h"

namespace {

using namespace std::chrono_literals;
using server_test::EntryBody;
using server_test::EntryValue;
using server_test::FormEncode;

// The handlers read the time through this object, so a test that sets or adds to `now` after they
// are built moves their time too. Time stands still otherwise, which makes budgets, waits and the
// contest period come out exact to the second.
class FixedClock final : public vkc::Clock {
 public:
  std::chrono::system_clock::time_point Now() const override { return now; }
  // The result of the parse is dereferenced unchecked, so this text has to stay a complete time
  // with an offset. It lies inside the contest periods set further down, so a test with a period
  // starts while entries are open.
  std::chrono::system_clock::time_point now = *vkc::ParseIsoTime("2027-01-15T12:00:00+09:00");
};

// Runs the handlers over a real store in a folder of its own. Googletest builds a new fixture for
// each test, so each starts with no rows and with the clock back at its first value.
class Handlers : public ::testing::Test {
 protected:
  // Replaces the handlers, while the store and its rows stay. The configuration comes by value, so
  // a test can go on changing its own copy and call this again. Called without an argument it
  // would use the default limits.
  void Make(vkc::ContestConfig config = {}) {
    handlers = std::make_unique<vkc::Handlers>(store, clock, std::move(config));
  }
  // The limits have tests of their own; elsewhere they would only get in the way.
  void SetUp() override {
    // A limit of 0 switches it off, which NoLimitWhenBothLimitsAre0 checks. A test about limits
    // calls Make again with its own configuration.
    vkc::ContestConfig config;
    config.limits.per_address = 0;
    config.limits.per_name = 0;
    Make(config);
  }
  // The body goes in as given, so the caller does the form encoding (EntryBody, or FormEncode by
  // hand). No Accept header is set, so the answer is the HTML page. Posts that leave out `peer`
  // all count as one client.
  vkc::Response Post(const std::string& path, const std::string& body, const std::string& peer = "127.0.0.1") {
    vkc::Request r;
    r.method = "POST";
    r.path = path;
    r.body = body;
    r.peer = peer;
    return handlers->Handle(r);
  }
  // The query is passed apart from the path, already split into names and values; a "?" written
  // into `path` would be part of the path.
  vkc::Response Get(const std::string& path, std::map<std::string, std::string> query = {}) {
    vkc::Request r;
    r.method = "GET";
    r.path = path;
    r.query = std::move(query);
    r.peer = "127.0.0.1";
    return handlers->Handle(r);
  }
  static std::string Header(const vkc::Response& r, const std::string& name) {
    for (const auto& [n, v] : r.headers) {
      if (n == name) return v;
    }
    return "<none>";
  }

  // The order of these members matters: the folder has to exist before the store opens its file in
  // it, and since members are destroyed in reverse, the handlers go before the clock and the store
  // they were given, and the folder goes last.
  TempDir dir;
  vkc::SqliteStore store{dir.File("s.sqlite"), true};
  FixedClock clock;
  std::unique_ptr<vkc::Handlers> handlers;
};

// Entries posted to the first script land in the kids' level and those to the second in the
// adults' level; each level has its own ranking.
constexpr const char* kKids = "/cgi-bin/vkn_k_oubo.cgi";
constexpr const char* kAdults = "/cgi-bin/vkn_a_oubo.cgi";

TEST_F(Handlers, AnAcceptedEntryNamesItsRankInItsLevel) {
  // The scores are 100, 200, up to 2400. The entry of 2250 that follows has just 2300 and 2400
  // above it, so it is third, and it makes the total 25.
  for (int i = 0; i < 24; ++i) ASSERT_EQ(Post(kKids, EntryBody("p" + std::to_string(i), 100 + i * 100)).status, 200);
  const auto r = Post(kKids, EntryBody("たろう", 2250, "260307"));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.content_type, "text/html; charset=utf-8");
  EXPECT_NE(r.body.find("応募を受け付けました"), std::string::npos);
  EXPECT_NE(r.body.find("たろう"), std::string::npos);
  EXPECT_NE(r.body.find(">2250<"), std::string::npos);
  EXPECT_NE(r.body.find("2026-03-07"), std::string::npos);
  EXPECT_NE(r.body.find("こどもの部 3位／25人"), std::string::npos) << r.body;
  EXPECT_NE(r.body.find("href=\"/ranking/k\""), std::string::npos);
  EXPECT_EQ(r.body.find("<script"), std::string::npos);

  // The same name already stands in the other level, yet 10 points are first of one here: neither
  // the name nor the count carries over between levels.
  const auto adults = Post(kAdults, EntryBody("たろう", 10));
  EXPECT_NE(adults.body.find("おとなの部 1位／1人"), std::string::npos) << adults.body;

  // The same name again, not higher: still 200, and it says why nothing changed.
  const auto again = Post(kKids, EntryBody("たろう", 2250, "260308"));
  // An equal score is the edge of "not higher": the entry is answered with 200 and its kept rank,
  // and the total stays at 25 instead of growing to 26.
  EXPECT_EQ(again.status, 200);
  EXPECT_NE(again.body.find("すでに登録されています"), std::string::npos);
  EXPECT_NE(again.body.find("同じか、より高いスコア"), std::string::npos);
  EXPECT_NE(again.body.find("こどもの部 3位／25人"), std::string::npos);
}

// Sends one request for each reason to refuse and checks the status together with a piece of the
// explanation, so that a request refused for the wrong reason does not pass.
TEST_F(Handlers, EveryRefusalHasItsStatusAndSaysWhy) {
  const std::string v = EntryValue("Taro", 1230);
  std::string broken_check = v;
  // Swaps one check digit for another: a '1' becomes '2' and anything else becomes '1', so the
  // byte differs whatever the entry's real digit was. The rest of the value stays correct, which
  // leaves the check digits as the one thing wrong.
  broken_check[96] = broken_check[96] == '1' ? '2' : '1';
  // For a 405, `says` is the complete Allow header; for the others it is a part of the page's
  // text.
  const struct {
    const char* what;
    std::string method, path, body;
    int status;
    std::string says;
  } cases[] = {
      {"no field", "POST", kKids, "name=Taro", 400, "the form has no field oubodata"},
      {"an empty body", "POST", kKids, "", 400, "the form has no field oubodata"},
      {"a broken escape", "POST", kKids, "oubodata=%4", 400, "broken percent escape"},
      {"the raw value, not form-encoded", "POST", kKids, "oubodata=" + v, 400, "broken percent escape"},
      {"short", "POST", kKids, "oubodata=" + FormEncode(v.substr(0, 200)), 400, "200 bytes long"},
      {"check digits", "POST", kKids, "oubodata=" + FormEncode(broken_check), 400, "the check digits are"},
      {"score 0", "POST", kKids, "oubodata=" + FormEncode(EntryValue("Taro", 0)), 400, "the score is 0"},
      {"30 February", "POST", kKids, "oubodata=" + FormEncode(EntryValue("Taro", 5, "260230")), 400,
       "no day of the calendar"},
      {"a tab in the name", "POST", kKids, "oubodata=" + FormEncode(EntryValue("Ta\tro", 5)), 400, "control character"},
      {"the field twice", "POST", kKids, EntryBody("a", 1) + "&" + EntryBody("a", 1), 400, "more than once"},
      {"GET an entry script", "GET", kKids, "", 405, "POST"},
      {"POST the front page", "POST", "/", "", 405, "GET, HEAD"},
      {"DELETE a ranking", "DELETE", "/ranking/k", "", 405, "GET, HEAD"},
      {"another script", "POST", "/cgi-bin/vkn_x_oubo.cgi", EntryBody("a", 1), 404, "見つかりません"},
      {"a third level", "GET", "/ranking/x", "", 404, "見つかりません"},
      {"a ranking with a tail", "GET", "/ranking/kk", "", 404, "見つかりません"},
      {"a path with ..", "GET", "/../etc/passwd", "", 404, "見つかりません"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    vkc::Request r;
    r.method = c.method;
    r.path = c.path;
    r.body = c.body;
    r.peer = "127.0.0.1";
    const auto answer = handlers->Handle(r);
    EXPECT_EQ(answer.status, c.status);
    // The Allow header is appended to the body so that one search serves both kinds of case. For a
    // 405 the exact comparison below then rules out a header that lists more methods than it
    // should.
    const std::string text = answer.body + Header(answer, "Allow");
    EXPECT_NE(text.find(c.says), std::string::npos) << answer.body;
    if (c.status == 405) {
      EXPECT_EQ(Header(answer, "Allow"), c.says);
    }
  }
  EXPECT_EQ(store.Count(vkc::Level::kKids), 0) << "nothing refused was kept";
}

// The game in a browser posts the page's bytes itself and asks for JSON: the same checks and
// limits, answered as the sentence its box shows.
TEST_F(Handlers, AnEntryAskingForJsonIsAnsweredInJsonThroughTheSameChecks) {
  // The budget of four is chosen to run out inside the table: the entry posted before it takes the
  // first place, the first three cases take the others, and the fourth case is refused. The clock
  // stands still meanwhile, so no place comes back.
  vkc::ContestConfig config;
  config.limits.per_address = 4;
  config.closes = vkc::ParseIsoTime("2027-01-31T18:00:00+09:00");
  config.closes_text = "2027-01-31T18:00:00+09:00";
  Make(config);
  ASSERT_EQ(Post(kKids, EntryBody("はなこ", 3000)).status, 200);
  // Header names are keys in lower case here, as they are for "x-forwarded-for" in the other
  // tests.
  const auto as_json = [&](const std::string& body, const std::string& peer = "127.0.0.1") {
    vkc::Request r;
    r.method = "POST";
    r.path = kKids;
    r.body = body;
    r.peer = peer;
    r.headers["accept"] = "application/json";
    return handlers->Handle(r);
  };
  // The cases depend on their order. With 3000 already there, 2250 is second of two; the 100 that
  // follows needs that 2250 to be refused against, and is still a 200 with `ok` false, since the
  // request itself was in order; the last case needs the budget used up by those before it.
  const struct {
    const char* what;
    std::string body;
    int status;
    bool ok;
    std::string message;  // a part of the sentence shown
  } cases[] = {
      {"accepted, second of two", EntryBody("たろう", 2250), 200, true, "こどもの部 2位／2人"},
      {"the same name with a lower score", EntryBody("たろう", 100), 200, false, "同じか、より高いスコア"},
      {"not the game's data", "oubodata=" + FormEncode(EntryValue("Taro", 0)), 400, false, "ゲームで作られた"},
      {"over the address's budget", EntryBody("じろう", 10), 429, false, "応募が多すぎます"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto r = as_json(c.body);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.content_type, "application/json");
    const auto answer = nlohmann::json::parse(r.body);
    EXPECT_EQ(answer.at("ok"), c.ok);
    EXPECT_NE(answer.at("message").get<std::string>().find(c.message), std::string::npos) << r.body;
  }
  // Asked from another address because the first has no places left. The answer gives the rank of
  // the entry that stayed, 2, and its score of 2250, not the 100 just sent.
  const auto kept = nlohmann::json::parse(as_json(EntryBody("たろう", 100), "192.0.2.9").body);
  EXPECT_EQ(kept.at("rank"), 2);
  EXPECT_EQ(kept.at("kept_score"), 2250) << "the better score stays";

  // The clock is now past the closing time, and the new address has its whole budget, so the
  // refusal can only come from the period.
  clock.now = *vkc::ParseIsoTime("2027-02-01T00:00:00+09:00");
  const auto closed = as_json(EntryBody("さぶろう", 10), "192.0.2.10");
  EXPECT_EQ(closed.status, 403);
  EXPECT_NE(nlohmann::json::parse(closed.body).at("message").get<std::string>().find("受付期間外です"),
            std::string::npos);
  EXPECT_EQ(store.Count(vkc::Level::kKids), 2) << "nothing refused was kept";
  // Without the header, the same entry is answered with the page, as the contest page expects.
  EXPECT_EQ(Post(kKids, EntryBody("しろう", 10), "192.0.2.11").content_type, "text/html; charset=utf-8");
}

// There are two ways to be too large: the flag set by whoever received the request, which counts
// even though `body` is empty here, and the length of `body` itself.
TEST_F(Handlers, ABodyOverTheLimitIs413WithoutLookingAtIt) {
  vkc::Request r;
  r.method = "POST";
  r.path = kKids;
  r.peer = "127.0.0.1";
  r.body_too_large = true;  // what the adapter says when more than 4 KiB came
  EXPECT_EQ(handlers->Handle(r).status, 413);
  r.body_too_large = false;
  // The entry in front of the padding is good, so the size alone causes the refusal. That the
  // extra field does no harm is shown below, where a padded body within the limit is accepted.
  r.body = EntryBody("a", 1) + "&pad=" + std::string(5 * 1024, 'x');
  EXPECT_EQ(handlers->Handle(r).status, 413);
  EXPECT_EQ(store.Count(vkc::Level::kKids), 0);
  // At the edge: exactly 4096 bytes is an entry, one more is not looked at.
  r.body = EntryBody("edge", 1) + "&pad=";
  // Fills up to exactly 4096 bytes whatever length the encoded entry has. The entry must be
  // shorter than that, because the subtraction is unsigned and would wrap to a huge count.
  r.body.append(4096 - r.body.size(), 'x');
  EXPECT_EQ(handlers->Handle(r).status, 200);
  r.body = EntryBody("edge2", 1) + "&pad=";
  r.body.append(4097 - r.body.size(), 'x');
  EXPECT_EQ(handlers->Handle(r).status, 413);
  // One row, from the body of exactly 4096 bytes; the one of 4097 left nothing behind.
  EXPECT_EQ(store.Count(vkc::Level::kKids), 1);
}

// The opening second belongs to the period and the closing second does not: 17:59:59 is accepted
// and 18:00:00 refused. Midnight in UTC is 09:00 at +09:00, the very moment of opening, so the
// instants are compared and not their written form.
TEST_F(Handlers, EntriesOutsideThePeriodAre403) {
  vkc::ContestConfig config;
  // Each bound is given twice, as the instant to compare with and as the text that the pages show
  // with its offset. The two have to be kept the same by hand.
  config.opens = vkc::ParseIsoTime("2027-01-10T09:00:00+09:00");
  config.closes = vkc::ParseIsoTime("2027-01-31T18:00:00+09:00");
  config.opens_text = "2027-01-10T09:00:00+09:00";
  config.closes_text = "2027-01-31T18:00:00+09:00";
  Make(config);
  const struct {
    std::string at;
    int status;
  } cases[] = {
      {"2027-01-10T08:59:59+09:00", 403}, {"2027-01-10T00:00:00Z", 200},  // 09:00 in Japan
      {"2027-01-31T17:59:59+09:00", 200}, {"2027-01-31T18:00:00+09:00", 403}, {"2030-01-01T00:00:00Z", 403},
  };
  // Gives each entry a new name, so that the limit for one name stays out of the result.
  int n = 0;
  for (const auto& c : cases) {
    clock.now = *vkc::ParseIsoTime(c.at);
    const auto r = Post(kKids, EntryBody("n" + std::to_string(n++), 10));
    EXPECT_EQ(r.status, c.status) << c.at;
    if (c.status == 403) {
      EXPECT_NE(r.body.find("受付期間外です"), std::string::npos);
      EXPECT_NE(r.body.find("2027-01-31 18:00 (UTC+09:00)"), std::string::npos) << "the period is told";
    }
  }
  EXPECT_NE(Get("/").body.find("受付期間: 2027-01-10 09:00 (UTC+09:00) 〜 2027-01-31 18:00 (UTC+09:00)"),
            std::string::npos);
}

// The default rule: a class behind one school address is taken whole; one name posted again
// and again is cut; a flood of entries from one address is cut at the address's budget.
TEST_F(Handlers, AClassBehindOneAddressIsTakenOneNameAgainAndAgainIsNot) {
  // Puts back the default limits that SetUp had switched off.
  Make(vkc::ContestConfig{});
  for (int i = 0; i < 40; ++i) {
    // Forty different names from one address within forty seconds all pass, so the default budget
    // of an address has room for at least a class of this size.
    EXPECT_EQ(Post(kKids, EntryBody("pupil" + std::to_string(i), 100 + i), "198.51.100.10").status, 200) << i;
    clock.now += 1s;
  }
  EXPECT_EQ(store.Count(vkc::Level::kKids), 40);

  std::vector<int> statuses;
  // The clock does not move during these thirty posts, so no place comes back, and the scores
  // rise, so none is turned down as too low. Entries 0 to 4 pass and entry 5 is the first 429.
  for (int i = 0; i < 30; ++i) statuses.push_back(Post(kKids, EntryBody("again", 500 + i), "198.51.100.11").status);
  // If no 429 came, this would be 30 and the check of the remaining answers would look at an empty
  // range and pass; the comparison with 5 is what catches that.
  const auto first_429 = std::find(statuses.begin(), statuses.end(), 429) - statuses.begin();
  EXPECT_EQ(first_429, 5) << "five a minute for one name";
  EXPECT_TRUE(std::all_of(statuses.begin() + first_429, statuses.end(), [](int s) { return s == 429; }));
  auto r = Post(kKids, EntryBody("again", 999), "198.51.100.11");
  // Five a minute means one place every 60 / 5 = 12 seconds, and none of that time has gone by
  // yet.
  EXPECT_EQ(Header(r, "Retry-After"), "12") << "one more in a fifth of a minute";
  // Each of these three posts changes one thing, the address, the level or the name, and passes:
  // the budget belongs to the three together.
  EXPECT_EQ(Post(kKids, EntryBody("again", 999), "198.51.100.12").status, 200) << "another address";
  EXPECT_EQ(Post(kAdults, EntryBody("again", 999), "198.51.100.11").status, 200) << "the other level";
  EXPECT_EQ(Post(kKids, EntryBody("other", 1), "198.51.100.11").status, 200) << "another name";
  // The 26 refused posts above did not push the wait back: one place is there after the 12 seconds
  // that were announced.
  clock.now += 12s;
  EXPECT_EQ(Post(kKids, EntryBody("again", 1000), "198.51.100.11").status, 200) << "after the wait";
}

TEST_F(Handlers, AFloodFromOneClientIsCutAtItsBudgetEvenWithJunk) {
  vkc::ContestConfig config;
  // Three a minute gives one place back every 20 seconds, the number that the waits below build
  // on.
  config.limits.per_address = 3;
  Make(config);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Post(kKids, EntryBody("a" + std::to_string(i), 10), "192.0.2.1").status, 200);
  // Half of the 20 seconds for one place, so the next post is refused and told to wait the other
  // 10.
  clock.now += 10s;
  auto r = Post(kKids, EntryBody("a3", 10), "192.0.2.1");
  EXPECT_EQ(r.status, 429);
  EXPECT_EQ(Header(r, "Retry-After"), "10") << "a third of a minute per entry, ten seconds of it gone";
  EXPECT_EQ(store.Count(vkc::Level::kKids), 3);
  // Completes the 20 seconds: exactly one place is back. The junk takes it and gets a 400, not a
  // 429, and the good entry right after it finds nothing left.
  clock.now += 10s;
  EXPECT_EQ(Post(kKids, "junk", "192.0.2.1").status, 400) << "a bad entry costs a place too";
  EXPECT_EQ(Post(kKids, EntryBody("a3", 10), "192.0.2.1").status, 429);
  EXPECT_EQ(Post(kKids, EntryBody("b", 10), "192.0.2.2").status, 200) << "another address";
  // IPv6 clients are counted by their /64: another address of the same network is the same client.
  for (int i = 0; i < 3; ++i) {
    // Three different hosts of one network use up its three places, so a fourth host in the same
    // /64 is refused although it has sent nothing before.
    EXPECT_EQ(Post(kKids, EntryBody("v" + std::to_string(i), 10), "2001:db8:1:2::" + std::to_string(i + 1)).status,
              200);
  }
  EXPECT_EQ(Post(kKids, EntryBody("v3", 10), "2001:db8:1:2:ffff::9").status, 429) << "same /64";
  EXPECT_EQ(Post(kKids, EntryBody("v4", 10), "2001:db8:1:3::1").status, 200) << "the next /64";
  // An IPv4 client is one client however its address is written.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Post(kKids, EntryBody("m" + std::to_string(i), 10), "203.0.113.7").status, 200);
  // The IPv4 address written in its IPv6-mapped form meets the budget already spent under the
  // plain form.
  EXPECT_EQ(Post(kKids, EntryBody("m3", 10), "::ffff:203.0.113.7").status, 429);

  // Behind a trusted proxy each client is its own; elsewhere the header is ignored.
  config.trusted_proxies = {*vkc::AddressRange::Parse("10.0.0.1")};
  // The configuration still holds the budget of three from above; the list of proxies is what is
  // new.
  Make(config);
  // Sends an entry with the connecting peer and the forwarded address chosen separately, to show
  // which of the two is counted.
  const auto via = [&](const std::string& peer, const std::string& xff, const std::string& name) {
    vkc::Request q;
    q.method = "POST";
    q.path = kKids;
    q.peer = peer;
    q.headers["x-forwarded-for"] = xff;
    q.body = EntryBody(name, 10);
    return handlers->Handle(q).status;
  };
  for (int i = 0; i < 3; ++i) EXPECT_EQ(via("10.0.0.1", "203.0.113.5", "p" + std::to_string(i)), 200);
  EXPECT_EQ(via("10.0.0.1", "203.0.113.5", "p3"), 429);
  EXPECT_EQ(via("10.0.0.1", "1.2.3.4, 203.0.113.6", "q"), 200) << "the last hop counts, not what the client wrote";
  // The peer is not in the list of proxies, so all four posts count against the peer itself, and
  // naming a different client in the fourth brings no new budget.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(via("198.51.100.7", "203.0.113.9", "s" + std::to_string(i)), 200);
  EXPECT_EQ(via("198.51.100.7", "203.0.113.10", "s3"), 429) << "an untrusted peer's header is no excuse";
}

TEST_F(Handlers, NoLimitWhenBothLimitsAre0) {
  vkc::ContestConfig config;
  config.limits.per_address = 0;
  config.limits.per_name = 0;
  Make(config);
  // With the clock standing still, the even rounds post one name 150 times and the odd ones post
  // 150 new names, so a limit still working on either the name or the address would show up as a
  // 429.
  for (int i = 0; i < 300; ++i) {
    const std::string name = i % 2 == 0 ? "same" : "a" + std::to_string(i);
    ASSERT_EQ(Post(kKids, EntryBody(name, 10 + i)).status, 200) << i;
  }
}

// The forwarded header is believed only when the peer falls in a trusted range, and then only what
// follows its last comma, with the spaces around it removed. If that is no address, or is empty
// because the header ends in a comma, the peer itself is the client. IPv4 addresses match their
// IPv6-mapped form in both directions.
TEST(ClientAddress, OnlyATrustedProxysLastHop) {
  // Dereferences each parse, so the ranges in the table have to be valid ones; invalid texts are
  // tried at the end of the test.
  const auto ranges = [](std::vector<std::string> texts) {
    std::vector<vkc::AddressRange> out;
    for (const auto& t : texts) out.push_back(*vkc::AddressRange::Parse(t));
    return out;
  };
  const struct {
    std::string peer, xff;
    std::vector<std::string> trusted;
    std::string address;
  } cases[] = {
      {"192.0.2.1", "", {}, "192.0.2.1"},
      {"192.0.2.1", "203.0.113.5", {}, "192.0.2.1"},
      {"192.0.2.1", "203.0.113.5", {"10.0.0.1"}, "192.0.2.1"},
      {"10.0.0.1", "203.0.113.5", {"10.0.0.1"}, "203.0.113.5"},
      {"10.0.0.1", "6.6.6.6, 203.0.113.5", {"10.0.0.1"}, "203.0.113.5"},
      {"10.0.0.1", " 2001:db8::1 ", {"10.0.0.1"}, "2001:db8::1"},
      {"10.0.0.1", "not-an-address", {"10.0.0.1"}, "10.0.0.1"},
      {"10.0.0.1", "203.0.113.5,", {"10.0.0.1"}, "10.0.0.1"},
      // Ranges, compared as addresses.
      {"10.20.30.40", "203.0.113.5", {"10.0.0.0/8"}, "203.0.113.5"},
      {"11.0.0.1", "203.0.113.5", {"10.0.0.0/8"}, "11.0.0.1"},
      {"::ffff:127.0.0.1", "203.0.113.5", {"127.0.0.1"}, "203.0.113.5"},
      {"127.0.0.1", "203.0.113.5", {"::ffff:127.0.0.1"}, "203.0.113.5"},
      {"::ffff:10.1.2.3", "203.0.113.5", {"10.0.0.0/8"}, "203.0.113.5"},
      {"::1", "203.0.113.5", {"127.0.0.1"}, "::1"},
      {"0:0:0:0:0:0:0:1", "203.0.113.5", {"::1"}, "203.0.113.5"},
      {"2001:db8:0:0:1::7", "203.0.113.5", {"2001:db8::/48"}, "203.0.113.5"},
      {"2001:db9::7", "203.0.113.5", {"2001:db8::/48"}, "2001:db9::7"},
      // Two proxies: either is believed.
      {"127.0.0.1", "203.0.113.5", {"127.0.0.1", "::1"}, "203.0.113.5"},
      {"::1", "203.0.113.6", {"127.0.0.1", "::1"}, "203.0.113.6"},
      {"127.0.0.2", "203.0.113.6", {"127.0.0.1", "::1"}, "127.0.0.2"},
      {"0.0.0.5", "203.0.113.6", {"0.0.0.0/0"}, "203.0.113.6"},
  };
  for (const auto& c : cases) {
    vkc::Request r;
    r.peer = c.peer;
    // An empty `xff` stands for a request without the header, not for one with an empty header.
    if (!c.xff.empty()) r.headers["x-forwarded-for"] = c.xff;
    EXPECT_EQ(vkc::ClientAddress(r, ranges(c.trusted)), c.address) << c.peer << " / " << c.xff;
  }
  // Parsing is strict: host names, an octet of 256, prefixes longer than the address (33 bits for
  // IPv4, 129 for IPv6), empty or negative prefixes and leftover characters are refused. A space
  // at the end is refused too, although the forwarded header may have spaces around its address.
  for (const std::string bad : {"", "localhost", "127.0.0.256", "127.0.0.1/33", "10.0.0.0/", "10.0.0.0/-1",
                                "10.0.0.0/8x", "::1/129", "1.2.3", "::g", "127.0.0.1 ", "/8", "10.0.0.0/8/8"}) {
    EXPECT_FALSE(vkc::AddressRange::Parse(bad).has_value()) << bad;
  }
}

TEST_F(Handlers, RankingPagesEscapeEveryNameAndCarryNoScript) {
  for (const std::string name : {"<script>", "a&b", "\"q\"", "'s'"})
    ASSERT_EQ(Post(kKids, EntryBody(name, 5)).status, 200);
  for (const auto& path : {"/", "/ranking/k"}) {
    const auto r = Get(path);
    EXPECT_EQ(r.status, 200);
    // Looking for the absence of the raw tag is not enough, since a page that dropped the name
    // would pass as well; the escaped form has to be there.
    EXPECT_EQ(r.body.find("<script"), std::string::npos) << path;
    EXPECT_NE(r.body.find("&lt;script&gt;"), std::string::npos) << path;
    EXPECT_NE(r.body.find("a&amp;b"), std::string::npos);
    EXPECT_NE(r.body.find("&quot;q&quot;"), std::string::npos);
    EXPECT_NE(r.body.find("&#39;s&#39;"), std::string::npos);
  }
  vkc::ContestConfig config;
  // The title comes from the configuration and not from a player, and is escaped all the same.
  config.title = "<i>club</i>";
  config.limits.per_address = 0;
  Make(config);
  EXPECT_NE(Get("/").body.find("&lt;i&gt;club&lt;/i&gt;"), std::string::npos);
}

// There are 121 rows in all, so the pages hold 50, 50 and 21 rows, and page 4 is the first that
// does not exist.
TEST_F(Handlers, RankingsInPagesOf50AndAsJson) {
  // The rows go straight into the store with falling scores, so n0 is first, and row n has rank n
  // + 1. The total returned each time shows that each name became a new row.
  for (int i = 0; i < 120; ++i)
    ASSERT_EQ(store.Submit(vkc::Level::kKids, {"n" + std::to_string(i), 1000 - i, "260101"}).total, i + 1);
  // A date of six zeros is stored as it is and comes out as an empty string in the JSON. The score
  // of 1 puts this row last, at rank 121.
  store.Submit(vkc::Level::kKids, {"nodate", 1, "000000"});
  const auto front = Get("/");
  EXPECT_NE(front.body.find(">n19<"), std::string::npos);
  EXPECT_EQ(front.body.find(">n20<"), std::string::npos) << "top 20 on the front page";
  // `first` and `last` have to be on the page and `absent` must not be, which pins both ends of
  // each page. For an error, the first two hold parts of the message, and `absent` makes sure no
  // table came with it. A page number that is no positive number of a sensible size is a 400,
  // while a good number past the end is a 404.
  const struct {
    std::string page;
    int status;
    std::string first, last, absent;
  } cases[] = {
      {"", 200, ">n0<", ">n49<", ">n50<"},
      {"1", 200, ">n0<", ">n49<", ">n50<"},
      {"2", 200, ">n50<", ">n99<", ">n49<"},
      {"3", 200, ">n100<", ">nodate<", ">n99<"},
      {"4", 404, "このページはありません", "3 ページまで", "<table"},
      {"0", 400, "ページ番号", "ページ番号", "<table"},
      {"-1", 400, "ページ番号", "ページ番号", "<table"},
      {"2x", 400, "ページ番号", "ページ番号", "<table"},
      {"99999999999", 400, "ページ番号", "ページ番号", "<table"},
  };
  for (const auto& c : cases) {
    std::map<std::string, std::string> query;
    // An empty `page` leaves the parameter out altogether, which has to give the same as page 1.
    if (!c.page.empty()) query["page"] = c.page;
    const auto r = Get("/ranking/k", query);
    EXPECT_EQ(r.status, c.status) << c.page;
    EXPECT_NE(r.body.find(c.first), std::string::npos) << c.page;
    EXPECT_NE(r.body.find(c.last), std::string::npos) << c.page;
    EXPECT_EQ(r.body.find(c.absent), std::string::npos) << c.page;
  }
  const auto json = Get("/api/ranking/k.json");
  EXPECT_EQ(json.content_type, "application/json");
  // Read through Body() and not `body`, because the ranking's JSON is held in a body shared
  // between answers.
  const auto rows = nlohmann::json::parse(json.Body());
  ASSERT_EQ(rows.size(), 121u);
  EXPECT_EQ(rows[0], (nlohmann::json{{"rank", 1}, {"name", "n0"}, {"score", 1000}, {"date", "2026-01-01"}}));
  EXPECT_EQ(rows[120], (nlohmann::json{{"rank", 121}, {"name", "nodate"}, {"score", 1}, {"date", ""}}));
  EXPECT_EQ(nlohmann::json::parse(Get("/api/ranking/a.json").Body()), nlohmann::json::array());
  const auto health = Get("/healthz");
  EXPECT_EQ(health.status, 200);
  EXPECT_EQ(health.body, "ok");
}

// The first request lets the empty page be kept, so the later ones show whether a kept page gives
// way to a change.
TEST_F(Handlers, AKeptRankingPageIsMadeAfreshOnceAnEntryArrives) {
  EXPECT_NE(Get("/ranking/k").body.find("まだ応募はありません"), std::string::npos);
  ASSERT_EQ(Post(kKids, EntryBody("Hanako", 77)).status, 200);
  EXPECT_NE(Get("/ranking/k").body.find(">Hanako<"), std::string::npos);
  EXPECT_NE(Get("/").body.find(">Hanako<"), std::string::npos);
  // Removed in the store itself, without a request: the handlers have to notice the change from
  // the store, not just from entries they took themselves.
  store.Remove(vkc::Level::kKids, "Hanako");
  EXPECT_EQ(Get("/ranking/k").body.find(">Hanako<"), std::string::npos);
}

// The accepted times are one instant written with different offsets, 18:00 at +09:00 being 09:00
// in UTC and 04:00 at -05:00, and a real leap day. Seconds may be left out, the offset may not. A
// leap day in a common year, month 13, hour 24 and an offset with a one-digit hour are refused.
TEST(IsoTime, CompleteTimesWithAnOffsetOnly) {
  using std::chrono::system_clock;
  const auto epoch = [](long long s) { return system_clock::time_point(std::chrono::seconds(s)); };
  const struct {
    std::string text;
    std::optional<system_clock::time_point> at;
  } cases[] = {
      {"2027-01-31T18:00:00+09:00", epoch(1801386000)},
      {"2027-01-31T09:00:00Z", epoch(1801386000)},
      {"2027-01-31T04:00:00-05:00", epoch(1801386000)},
      {"2027-01-31T18:00+09:00", epoch(1801386000)},
      {"2024-02-29T00:00:00Z", epoch(1709164800)},
      {"2027-01-31T18:00:00", std::nullopt},
      {"2027-01-31", std::nullopt},
      {"2025-02-29T00:00:00Z", std::nullopt},
      {"2027-13-01T00:00:00Z", std::nullopt},
      {"2027-01-31T24:00:00Z", std::nullopt},
      {"2027-01-31T18:00:00+9:00", std::nullopt},
      {"tomorrow", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(vkc::ParseIsoTime(c.text), c.at) << c.text;
}

}  // namespace

namespace {

using namespace std::chrono_literals;
using server_test::EntryBody;

constexpr const char* kKidsPath = "/cgi-bin/vkn_k_oubo.cgi";

// The real store behind a counter of the calls that read rows, and a switch that makes every
// call throw: an error of the store, or anything else.
class WatchedStore final : public vkc::Store {
 public:
  // Holds only a reference, so the real store has to outlive this one.
  explicit WatchedStore(vkc::Store& real) : real_(real) {}
  // kStore throws the store's own error type and kOther an exception of a different kind, so a
  // test can tell apart how the handlers answer the two.
  enum class Failure { kNone, kStore, kOther };
  Failure failure = Failure::kNone;
  // The counters are atomic because a test sends requests from several threads at once. The plain
  // switches beside them are to be changed only while no request is running.
  std::atomic<int> rankings = 0;      // calls of Ranking
  std::atomic<int> whole = 0;         // of them, for a whole level
  std::chrono::milliseconds slow{0};  // how long each reading of the rows takes
  vkc::SubmitOutcome Submit(vkc::Level level, const vkc::EntryRow& entry) override {
    Fail();
    return real_.Submit(level, entry);
  }
  // A failing call throws before it is counted, so the counters hold just the readings that
  // reached the rows. The pause comes before the real reading and holds no lock, so overlapping
  // calls would all be counted.
  std::vector<vkc::RankedRow> Ranking(vkc::Level level, int offset, int limit) override {
    Fail();
    ++rankings;
    // Adds 1 when the limit is the largest int, the value with which the handlers ask for a whole
    // level.
    whole += limit == std::numeric_limits<int>::max();
    std::this_thread::sleep_for(slow);
    return real_.Ranking(level, offset, limit);
  }
  int Count(vkc::Level level) override {
    Fail();
    return real_.Count(level);
  }
  int Remove(vkc::Level level, const std::string& name) override { return real_.Remove(level, name); }
  // Passes on the real generation unless a test has set its own. It does not go through Fail, and
  // neither does Remove, so both work while the other calls throw.
  std::uint64_t Generation() override { return generation ? *generation : real_.Generation(); }
  std::optional<std::uint64_t> generation;  // what Generation says, when set

 private:
  void Fail() const {
    if (failure == Failure::kStore) throw vkc::StoreError("disk I/O error");
    if (failure == Failure::kOther) throw std::bad_alloc();
  }
  vkc::Store& real_;
};

// The handlers see the store through the watching one, while a test can use `store` directly
// without being counted or failed. Nothing builds the handlers by itself: a test adjusts `config`
// if it needs to and then calls Make, before the first Get or Post, since the pointer is null
// until then.
class Served : public ::testing::Test {
 protected:
  Served() {
    config.limits.per_address = 0;
    config.limits.per_name = 0;
  }
  // New handlers begin with no kept pages, so calling this again forces the next request to go to
  // the store.
  void Make() { handlers = std::make_unique<vkc::Handlers>(watched, clock, config); }
  vkc::Response Get(const std::string& path, const std::string& page = "") {
    vkc::Request r;
    r.method = "GET";
    r.path = path;
    if (!page.empty()) r.query["page"] = page;
    r.peer = "127.0.0.1";
    return handlers->Handle(r);
  }
  vkc::Response Post(const std::string& body, const std::string& path = kKidsPath) {
    vkc::Request r;
    r.method = "POST";
    r.path = path;
    r.body = body;
    r.peer = "127.0.0.1";
    return handlers->Handle(r);
  }
  TempDir dir;
  vkc::SqliteStore store{dir.File("s.sqlite"), true};
  WatchedStore watched{store};
  FixedClock clock;
  vkc::ContestConfig config;
  std::unique_ptr<vkc::Handlers> handlers;
};

TEST_F(Served, PagesCostTheSameAtAnyDepthAndAreMadeOncePerChange) {
  Make();
  // A thousand rows make 20 full pages, so page 21 is the first one past the end. Writing them
  // through `store` leaves the counters alone.
  for (int i = 0; i < 1000; ++i) {
    store.Submit(vkc::Level::kKids, {std::string("n").append(std::to_string(i)), 5000 - i, "260101"});
  }
  // Past the last page: 404 from the count, no rows read.
  for (const std::string page : {"21", "22", "1000000", "99999999"}) {
    EXPECT_EQ(Get("/ranking/k", page).status, 404) << page;
  }
  EXPECT_EQ(Get("/ranking/a", "2").status, 404);
  EXPECT_EQ(Get("/ranking/a").status, 200) << "the first page of an empty level is there";
  // The one reading is for the first page of the empty level; the five 404s before it cost none.
  EXPECT_EQ(watched.rankings, 1);
  // The deepest page holds the last rows, with their ranks.
  const auto last = Get("/ranking/k", "20");
  // Page 20 starts after 19 * 50 = 950 rows, so its first row is n950 at rank 951.
  EXPECT_NE(last.body.find("<td class=\"n\">951位</td><td>n950<"), std::string::npos) << last.body;
  EXPECT_NE(last.body.find(">n999<"), std::string::npos);
  // The front page and the JSONs keep their places however many page numbers are asked for.
  Get("/");
  Get("/api/ranking/k.json");
  // By now page 20, the front page and the JSON have each been made, and are not to be made again
  // below.
  const int before = watched.rankings;
  // Sixty requests for twenty pages: 19 of the pages are made in the first round, page 20 was kept
  // from before, and the later rounds read nothing.
  for (int round = 0; round < 3; ++round) {
    for (int page = 1; page <= 20; ++page) Get("/ranking/k", std::to_string(page));
  }
  EXPECT_EQ(watched.rankings, before + 19)
      << "each page made once (the last one was already), kept while nothing changes";
  for (int i = 0; i < 10; ++i) {
    Get("/");
    Get("/api/ranking/k.json");
  }
  EXPECT_EQ(watched.rankings, before + 19) << "the front page and the JSON were still kept";
  EXPECT_EQ(watched.whole, 1) << "the whole level read once for its JSON";
  // A change: each is made once more, on the next request.
  ASSERT_EQ(Post(EntryBody("new", 1)).status, 200);
  // Five requests after the change, but a single new reading of the level.
  for (int i = 0; i < 5; ++i) Get("/api/ranking/k.json");
  EXPECT_EQ(watched.whole, 2);
  EXPECT_NE(Get("/api/ranking/k.json").Body().find("\"new\""), std::string::npos);
}

// After an entry every reader of the rankings asks at once: the JSON (megabytes at 100,000
// rows) is made by the first of them while the others wait for it, and all get the one body.
TEST_F(Served, TheJsonIsMadeOnceHoweverManyAskAtOnceAndAllShareOneBody) {
  Make();
  for (int i = 0; i < 30; ++i) ASSERT_EQ(Post(EntryBody("n" + std::to_string(i), 100 + i)).status, 200);
  // Each reading now takes long enough for the twelve requests to overlap. Without the pause the
  // first could be done before the next begins, and the test would say nothing about waiting.
  watched.slow = 100ms;
  const int before = watched.whole;
  std::vector<std::future<vkc::Response>> asked;
  // The launch policy asks for a thread each; with the default policy the calls could be put off
  // and run one after another in get().
  for (int i = 0; i < 12; ++i) {
    asked.push_back(std::async(std::launch::async, [this] { return Get("/api/ranking/k.json"); }));
  }
  // Collects the addresses of the bodies, not their text, since copies with equal text would look
  // the same.
  std::set<const std::string*> bodies;
  std::shared_ptr<const std::string> held;  // so that no later body can take its address
  for (auto& a : asked) {
    const vkc::Response r = a.get();
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(nlohmann::json::parse(r.Body()).size(), 30u);
    bodies.insert(r.shared_body.get());
    held = r.shared_body;
  }
  EXPECT_EQ(watched.whole, before + 1) << "made once for twelve at once";
  EXPECT_EQ(bodies.size(), 1u) << "one body, not a copy each";
  // Needed because twelve answers without a shared body would also leave a single element here, a
  // null pointer.
  EXPECT_NE(*bodies.begin(), nullptr);
  // A change: a new body, made once again.
  watched.slow = 0ms;
  ASSERT_EQ(Post(EntryBody("late", 1)).status, 200);
  const auto after = Get("/api/ranking/k.json");
  // The old body is still alive in `held`, so a different address really means a different body.
  EXPECT_NE(after.shared_body.get(), *bodies.begin());
  EXPECT_EQ(Get("/api/ranking/k.json").shared_body, after.shared_body);
  EXPECT_EQ(watched.whole, before + 2);
}

// A reader that asked for the generation just before an entry moved it on, and reaches the
// cache after a newer reader, gets its answer made for it alone and leaves the newer one kept.
TEST_F(Served, AReaderOfAnOlderGenerationLeavesTheNewerOneKept) {
  Make();
  ASSERT_EQ(Post(EntryBody("a", 5)).status, 200);
  const int before = watched.whole;
  // Setting the generation by hand lets one thread play both readers in a fixed order: 1000 is
  // made once and then kept, 999 is made without being kept, and a return to 1000 still finds the
  // first one.
  watched.generation = 1000;
  EXPECT_EQ(Get("/api/ranking/k.json").status, 200);
  EXPECT_EQ(Get("/api/ranking/k.json").status, 200);
  EXPECT_EQ(watched.whole, before + 1);
  watched.generation = 999;
  EXPECT_EQ(Get("/api/ranking/k.json").status, 200);
  EXPECT_EQ(watched.whole, before + 2) << "made for the older reader";
  watched.generation = 1000;
  EXPECT_EQ(Get("/api/ranking/k.json").status, 200);
  EXPECT_EQ(watched.whole, before + 2) << "the newer one still kept";
}

TEST_F(Served, AFailureOfTheStoreIs503AnyOtherIs500AndTheNextRequestIsServed) {
  Make();
  ASSERT_EQ(Post(EntryBody("a", 5)).status, 200);
  const struct {
    WatchedStore::Failure failure;
    int status;
  } failures[] = {{WatchedStore::Failure::kStore, 503}, {WatchedStore::Failure::kOther, 500}};
  for (const auto& f : failures) {
    watched.failure = f.failure;
    // Without new handlers a page kept from an earlier request could be answered without touching
    // the failing store.
    Make();  // nothing kept from before
    testing::internal::CaptureStderr();
    for (const std::string path : {"/", "/ranking/k", "/api/ranking/k.json"}) {
      const auto r = Get(path);
      EXPECT_EQ(r.status, f.status) << path;
      EXPECT_EQ(r.body.find("<script"), std::string::npos);
    }
    const auto entry = Post(EntryBody("b", 7));
    EXPECT_EQ(entry.status, f.status);
    const std::string logged = testing::internal::GetCapturedStderr();
    // Three pages and one entry were refused, and each has to leave exactly one line in the log.
    EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 4) << "one line for each\n" << logged;
    EXPECT_NE(logged.find("GET /ranking/k answered " + std::to_string(f.status)), std::string::npos) << logged;
    // The same handlers go on after the failure. In the second round "c" already stands there with
    // 9 points, which is still a 200, like any entry that is not higher.
    watched.failure = WatchedStore::Failure::kNone;
    EXPECT_EQ(Get("/").status, 200);
    EXPECT_EQ(Post(EntryBody("c", 9)).status, 200);
  }
}

// Pages made from the rankings may be stored but must be checked again before use (no-cache).
// Answers to entries, errors and the health check are not to be stored at all (no-store). The
// content security policy is the same on all of them, errors included.
TEST_F(Served, EveryAnswerCarriesItsHeaders) {
  Make();
  ASSERT_EQ(Post(EntryBody("a", 5)).status, 200);
  const struct {
    std::string method, path, body, content_type, cache_control;
    int status;
  } cases[] = {
      {"GET", "/", "", "text/html; charset=utf-8", "no-cache", 200},
      {"GET", "/ranking/k", "", "text/html; charset=utf-8", "no-cache", 200},
      {"GET", "/api/ranking/k.json", "", "application/json", "no-cache", 200},
      {"GET", "/healthz", "", "text/plain; charset=utf-8", "no-store", 200},
      {"POST", kKidsPath, EntryBody("b", 6), "text/html; charset=utf-8", "no-store", 200},
      {"POST", kKidsPath, "junk", "text/html; charset=utf-8", "no-store", 400},
      {"GET", "/nothing", "", "text/html; charset=utf-8", "no-store", 404},
      {"GET", "/ranking/k?page=9", "", "text/html; charset=utf-8", "no-store", 404},
      {"PUT", "/", "", "text/html; charset=utf-8", "no-store", 405},
  };
  for (const auto& c : cases) {
    vkc::Request r;
    r.method = c.method;
    // A path in the table may carry a page number, which is split off here because the handlers
    // take the query separately. The 6 skips "?page=". Without a "?" the position is npos, and
    // substr keeps the whole path.
    const auto q = c.path.find('?');
    r.path = c.path.substr(0, q);
    if (q != std::string::npos) r.query["page"] = c.path.substr(q + 6);
    r.body = c.body;
    r.peer = "127.0.0.1";
    const auto a = handlers->Handle(r);
    EXPECT_EQ(a.status, c.status) << c.path;
    EXPECT_EQ(a.content_type, c.content_type) << c.path;
    EXPECT_EQ(a.cache_control, c.cache_control) << c.path;
    EXPECT_EQ(a.content_security_policy,
              "default-src 'none'; style-src 'unsafe-inline'; frame-ancestors 'none'; base-uri 'none'; "
              "form-action 'self'")
        << c.path;
  }
}

// Spaces after a name, of either width, are dropped, and spaces before it are kept as part of it.
// The number of rows tells whether an entry was taken for the same person or for a new one.
TEST_F(Served, NamesAreKeptAsAPersonSeesThem) {
  Make();
  const struct {
    std::string typed;  // the 10 bytes' text before padding (UTF-8)
    int status;
    int rows_after;
  } cases[] = {
      {"やまだ", 200, 1},
      {"やまだ\u3000", 200, 1},        // the same person
      {"やまだ\u3000\u3000", 200, 1},  // still
      {"やまだ \u3000", 200, 1},
      {"\u3000やまだ", 200, 2},        // a leading space is the player's
      {"\u3000\u3000\u3000", 400, 2},  // nothing but spaces: no name
      {"\u3000 \u3000 ", 400, 2},
  };
  int score = 100;
  for (const auto& c : cases) {
    // The score rises with each post, so an entry under a known name is accepted as a better one
    // and not turned down for its score.
    const auto r = Post(EntryBody(c.typed, ++score));
    EXPECT_EQ(r.status, c.status) << c.typed;
    if (c.status == 400) {
      EXPECT_NE(r.body.find("the name is blank"), std::string::npos) << r.body;
    }
    EXPECT_EQ(store.Count(vkc::Level::kKids), c.rows_after) << c.typed;
  }
  // A set, because the ranks do not matter here: two names are left, and the kept one has no
  // spaces at its end.
  std::set<std::string> names;
  for (const auto& row : store.Ranking(vkc::Level::kKids, 0, 10)) names.insert(row.entry.name);
  EXPECT_EQ(names, (std::set<std::string>{"やまだ", "\u3000やまだ"}));
}

TEST_F(Served, ThePagesSayWhenEntriesAreNotOpenYetOrClosed) {
  config.opens = vkc::ParseIsoTime("2027-01-10T09:00:00+09:00");
  config.closes = vkc::ParseIsoTime("2027-01-31T18:00:00+09:00");
  config.opens_text = "2027-01-10T09:00:00+09:00";
  config.closes_text = "2027-01-31T18:00:00+09:00";
  Make();
  const std::string period = "受付期間: 2027-01-10 09:00 (UTC+09:00) 〜 2027-01-31 18:00 (UTC+09:00)";
  // An empty `says` marks the time when entries are open, for which the pages must show neither of
  // the two notices. The period itself is shown in all three cases.
  const struct {
    std::string at, says, entry_says;
    int entry;
  } cases[] = {
      {"2027-01-09T12:00:00+09:00", "まだ受付前です。受付開始は 2027-01-10 09:00 (UTC+09:00) です。",
       "まだ受付前です。", 403},
      {"2027-01-15T12:00:00+09:00", "", "応募を受け付けました", 200},
      {"2027-02-01T12:00:00+09:00", "受付は終了しました。", "受付は終了しました。", 403},
  };
  for (const auto& c : cases) {
    clock.now = *vkc::ParseIsoTime(c.at);
    for (const std::string path : {"/", "/ranking/k"}) {
      const auto page = Get(path);
      EXPECT_NE(page.body.find(period), std::string::npos) << c.at << page.body;
      if (!c.says.empty()) {
        EXPECT_NE(page.body.find(c.says), std::string::npos) << c.at << " " << path;
      } else {
        EXPECT_EQ(page.body.find("受付前"), std::string::npos) << c.at;
        EXPECT_EQ(page.body.find("終了"), std::string::npos) << c.at;
      }
    }
    const auto entry = Post(EntryBody("t", 5));
    EXPECT_EQ(entry.status, c.entry) << c.at;
    EXPECT_NE(entry.body.find(c.entry_says), std::string::npos) << c.at << entry.body;
    // A refused entry gets the general sentence as well as the one that tells whether it came too
    // early or too late.
    if (c.entry == 403) {
      EXPECT_NE(entry.body.find("受付期間外です"), std::string::npos);
    }
  }
  // The time is shown in the offset it was written with and not converted: midnight with a Z stays
  // midnight, marked UTC. Seconds are dropped, and may be missing from the start.
  const struct {
    std::string iso, shown;
  } times[] = {{"2027-01-10T09:00:00+09:00", "2027-01-10 09:00 (UTC+09:00)"},
               {"2027-01-10T00:00:00Z", "2027-01-10 00:00 (UTC)"},
               {"2027-01-10T09:30-05:00", "2027-01-10 09:30 (UTC-05:00)"}};
  for (const auto& t : times) EXPECT_EQ(vkc::ShownTime(t.iso), t.shown);
}

// A disk that fails under the store (a SQLite file layer of ours): entries and pages answer 503
// while it fails, every entry waiting on the failing commit is answered, and once the disk is
// well again everything is taken as before.
TEST(FailingDisk, EntriesAndPagesAnswer503AndRecoverWhenTheDiskDoes) {
  const TempDir dir;
  // The store is opened on the failing file layer while that still works, so setting up the file
  // succeeds and the failures begin later, under a store already in use.
  vkc::SqliteStore store(dir.File("s.sqlite"), true, failing_vfs::Name());
  FixedClock clock;
  vkc::ContestConfig config;
  // All entries here come from one address, so with limits on, some could be answered 429 and hide
  // what the store does.
  config.limits.per_address = 0;
  config.limits.per_name = 0;
  vkc::Handlers handlers(store, clock, config);
  const auto post = [&](const std::string& name, int score) {
    vkc::Request r;
    r.method = "POST";
    r.path = kKidsPath;
    r.body = EntryBody(name, score);
    r.peer = "127.0.0.1";
    return handlers.Handle(r).status;
  };
  const auto get = [&](const std::string& path) {
    vkc::Request r;
    r.method = "GET";
    r.path = path;
    r.peer = "127.0.0.1";
    return handlers.Handle(r);
  };
  ASSERT_EQ(post("before", 10), 200);
  testing::internal::CaptureStderr();
  // With 0, the very first write already fails. Reads fail as well, so the rankings cannot be made
  // from the file either.
  failing_vfs::FailWritesAfter(0);
  failing_vfs::FailReads(true);
  // Many entries at once, most of them waiting on a commit led by another: each is answered.
  std::vector<std::future<int>> sent;
  for (int i = 0; i < 24; ++i) {
    // The loop variable is captured by value because it changes while the threads run; the rest
    // can be taken by reference, as all futures are waited for below.
    sent.push_back(std::async(std::launch::async, [&, i] { return post("f" + std::to_string(i), 20 + i); }));
  }
  for (auto& f : sent) {
    ASSERT_EQ(f.wait_for(60s), std::future_status::ready) << "an entry waits for ever";
    EXPECT_EQ(f.get(), 503);
  }
  for (const std::string path : {"/", "/ranking/k", "/api/ranking/k.json"}) EXPECT_EQ(get(path).status, 503) << path;
  // The health check does not depend on the store, so it stays 200 while the disk is broken.
  EXPECT_EQ(get("/healthz").status, 200);
  // Shows that the failures really came from the file layer under the store, and that the 503s had
  // no other cause.
  EXPECT_GT(failing_vfs::FailedWrites(), 0);
  testing::internal::GetCapturedStderr();

  // The same store and handlers go on from here; neither is opened or built again.
  failing_vfs::Heal();
  EXPECT_EQ(get("/").status, 200);
  EXPECT_EQ(post("after", 30), 200);
  const auto page = get("/ranking/k");
  EXPECT_NE(page.body.find(">before<"), std::string::npos);
  EXPECT_NE(page.body.find(">after<"), std::string::npos);
  EXPECT_EQ(page.body.find(">f1<"), std::string::npos) << "no entry answered 503 was kept";
  // "before" and "after" make two, which rules out all 24 failed entries and not just the one
  // looked for above.
  EXPECT_EQ(store.Count(vkc::Level::kKids), 2);
  EXPECT_EQ(store.IntegrityCheck(), "ok");

  // A write failing in the middle of a commit (after a few writes went through) as well.
  for (const long after : {1L, 2L, 3L, 5L}) {
    // Lets this many writes through before the rest fail, so the commit breaks off at different
    // points. The entry has to vanish completely each time, and the next one has to be accepted.
    failing_vfs::FailWritesAfter(after);
    EXPECT_EQ(post("mid" + std::to_string(after), 40), 503) << after;
    failing_vfs::Heal();
    EXPECT_EQ(post("ok" + std::to_string(after), 41), 200) << after;
  }
  // The two rows from before and the four "ok" entries make six; none of the "mid" entries was
  // kept.
  EXPECT_EQ(store.Count(vkc::Level::kKids), 6);
  EXPECT_EQ(store.IntegrityCheck(), "ok");

  // After a failed commit each reader reads the rows again, whoever asks first: a ranking page
  // does not wait for someone to open the front page or post.
  testing::internal::CaptureStderr();
  // Each path gets a failed commit of its own and is then the first to be asked, so none can
  // profit from another page having been read before it.
  for (const std::string path : {"/ranking/k", "/api/ranking/k.json", "/", "/class/ranking"}) {
    failing_vfs::FailWritesAfter(0);
    EXPECT_EQ(post("lost", 50), 503) << path;
    failing_vfs::Heal();
    const auto first = get(path);
    EXPECT_EQ(first.status, 200) << path << " asked first after the failure";
    // The last entry accepted above. Finding it shows that the page holds the real rows after the
    // failure and is not just an empty 200.
    EXPECT_NE(first.Body().find("ok5"), std::string::npos) << path;
  }
  testing::internal::GetCapturedStderr();
}

// A failing store answers the game in the form it asked for: the game's JSON (an entry posted
// with Accept: application/json, a ranking's .json) as a small JSON body it can tell from a lost
// network, with the same Retry-After as the page; a browser's page as the page.
TEST(FailingDisk, AStoreFailureIsJsonWhenTheGameAskedForJson) {
  const TempDir dir;
  vkc::SqliteStore store(dir.File("s.sqlite"), true, failing_vfs::Name());
  FixedClock clock;
  vkc::ContestConfig config;
  config.limits.per_address = 0;
  config.limits.per_name = 0;
  vkc::Handlers handlers(store, clock, config);
  const struct {
    const char* method;
    std::string path;
    const char* accept;  // "" for none
    bool json;
  } cases[] = {
      {"POST", kKidsPath, "application/json", true},
      {"POST", kKidsPath, "application/json, text/plain, */*", true},
      {"POST", kKidsPath, "", false},
      {"POST", kKidsPath, "text/html", false},
      {"GET", "/api/ranking/k.json", "", true},
      {"GET", "/api/ranking/a.json", "*/*", true},
      {"GET", "/", "application/json", true},
      {"GET", "/", "", false},
      {"GET", "/ranking/k", "text/html,*/*", false},
  };
  testing::internal::CaptureStderr();
  for (const auto& c : cases) {
    const std::string what = std::string(c.method) + " " + c.path + " Accept: " + c.accept;
    failing_vfs::FailWritesAfter(0);
    failing_vfs::FailReads(true);
    vkc::Request r;
    r.method = c.method;
    r.path = c.path;
    r.peer = "127.0.0.1";
    if (*c.accept != '\0') r.headers["accept"] = c.accept;
    if (r.method == "POST") r.body = EntryBody("はなこ", 100);
    const vkc::Response answer = handlers.Handle(r);
    // The failure is switched for the file layer as a whole and not for this store alone, so it is
    // healed before the checks: the ASSERT below leaves the test at once and would otherwise leave
    // the layer failing for whatever runs next.
    failing_vfs::Heal();
    EXPECT_EQ(answer.status, 503) << what;
    // The wait is checked before the two forms part, because the page and the JSON both have to
    // carry it.
    bool retry = false;
    for (const auto& [name, value] : answer.headers) retry = retry || (name == "Retry-After" && value == "10");
    EXPECT_TRUE(retry) << what;
    if (!c.json) {
      EXPECT_EQ(answer.content_type, "text/html; charset=utf-8") << what;
      continue;
    }
    EXPECT_EQ(answer.content_type, "application/json") << what;
    // Parsing without exceptions turns a body that is no JSON into a value that is not an object,
    // so the check below fails and prints the body instead of the test ending in an exception.
    const auto body = nlohmann::json::parse(answer.body, nullptr, false);
    ASSERT_TRUE(body.is_object()) << what << ": " << answer.body;
    // The fallback values are chosen to fail: a missing "error" reads as empty, a missing "ok" as
    // true and a missing "message" as empty, so each field has to be there.
    EXPECT_EQ(body.value("error", ""), "store") << what;
    EXPECT_EQ(body.value("ok", true), false) << what;
    EXPECT_FALSE(body.value("message", "").empty()) << what;
  }
  testing::internal::GetCapturedStderr();
}

}  // namespace
