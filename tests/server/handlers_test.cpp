// Every answer of the server, called as a function: no socket. The store is the real one on a
// temporary file; the clock is ours.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "server/handlers.h"
#include "server/iso_time.h"
#include "server/sqlite_store.h"
#include "tests/server/support/entries.h"
#include "tests/support/game_fixture.h"

namespace {

using namespace std::chrono_literals;
using server_test::EntryBody;
using server_test::EntryValue;
using server_test::FormEncode;

class FixedClock final : public vkc::Clock {
 public:
  std::chrono::system_clock::time_point Now() const override { return now; }
  std::chrono::system_clock::time_point now = *vkc::ParseIsoTime("2027-01-15T12:00:00+09:00");
};

class Handlers : public ::testing::Test {
 protected:
  void Make(vkc::ContestConfig config = {}) {
    handlers = std::make_unique<vkc::Handlers>(store, clock, std::move(config));
  }
  // The per-minute limit has its own test; elsewhere it would only get in the way.
  void SetUp() override {
    vkc::ContestConfig config;
    config.per_minute = 0;
    Make(config);
  }
  vkc::Response Post(const std::string& path, const std::string& body, const std::string& peer = "127.0.0.1") {
    vkc::Request r;
    r.method = "POST";
    r.path = path;
    r.body = body;
    r.peer = peer;
    return handlers->Handle(r);
  }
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

  TempDir dir;
  vkc::SqliteStore store{dir.File("s.sqlite"), true};
  FixedClock clock;
  std::unique_ptr<vkc::Handlers> handlers;
};

constexpr const char* kKids = "/cgi-bin/vkn_k_oubo.cgi";
constexpr const char* kAdults = "/cgi-bin/vkn_a_oubo.cgi";

TEST_F(Handlers, AnAcceptedEntryNamesItsRankInItsLevel) {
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

  const auto adults = Post(kAdults, EntryBody("たろう", 10));
  EXPECT_NE(adults.body.find("おとなの部 1位／1人"), std::string::npos) << adults.body;

  // The same name again, not higher: still 200, and it says why nothing changed.
  const auto again = Post(kKids, EntryBody("たろう", 2250, "260308"));
  EXPECT_EQ(again.status, 200);
  EXPECT_NE(again.body.find("すでに登録されています"), std::string::npos);
  EXPECT_NE(again.body.find("同じか、より高いスコア"), std::string::npos);
  EXPECT_NE(again.body.find("こどもの部 3位／25人"), std::string::npos);
}

TEST_F(Handlers, EveryRefusalHasItsStatusAndSaysWhy) {
  const std::string v = EntryValue("Taro", 1230);
  std::string broken_check = v;
  broken_check[96] = broken_check[96] == '1' ? '2' : '1';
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
    const std::string text = answer.body + Header(answer, "Allow");
    EXPECT_NE(text.find(c.says), std::string::npos) << answer.body;
    if (c.status == 405) {
      EXPECT_EQ(Header(answer, "Allow"), c.says);
    }
  }
  EXPECT_EQ(store.Count(vkc::Level::kKids), 0) << "nothing refused was kept";
}

TEST_F(Handlers, ABodyOverTheLimitIs413WithoutLookingAtIt) {
  vkc::Request r;
  r.method = "POST";
  r.path = kKids;
  r.peer = "127.0.0.1";
  r.body_too_large = true;  // what the adapter says when more than 4 KiB came
  EXPECT_EQ(handlers->Handle(r).status, 413);
  r.body_too_large = false;
  r.body = EntryBody("a", 1) + "&pad=" + std::string(5 * 1024, 'x');
  EXPECT_EQ(handlers->Handle(r).status, 413);
  EXPECT_EQ(store.Count(vkc::Level::kKids), 0);
}

TEST_F(Handlers, EntriesOutsideThePeriodAre403) {
  vkc::ContestConfig config;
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
  int n = 0;
  for (const auto& c : cases) {
    clock.now = *vkc::ParseIsoTime(c.at);
    const auto r = Post(kKids, EntryBody("n" + std::to_string(n++), 10));
    EXPECT_EQ(r.status, c.status) << c.at;
    if (c.status == 403) {
      EXPECT_NE(r.body.find("受付期間外です"), std::string::npos);
      EXPECT_NE(r.body.find("2027-01-31T18:00:00+09:00"), std::string::npos) << "the period is told";
    }
  }
  EXPECT_NE(Get("/").body.find("受付期間: 2027-01-10T09:00:00+09:00 〜 2027-01-31T18:00:00+09:00"), std::string::npos);
}

TEST_F(Handlers, OneAddressIsLimitedPerMinuteOthersAreNot) {
  vkc::ContestConfig config;
  config.per_minute = 3;
  config.trusted_proxy = "10.0.0.1";
  Make(config);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Post(kKids, EntryBody("a" + std::to_string(i), 10), "192.0.2.1").status, 200);
  clock.now += 20s;
  auto r = Post(kKids, EntryBody("a3", 10), "192.0.2.1");
  EXPECT_EQ(r.status, 429);
  EXPECT_EQ(Header(r, "Retry-After"), "40");
  EXPECT_EQ(store.Count(vkc::Level::kKids), 3);
  // Bad entries count too: a flood of them is just as much work.
  EXPECT_EQ(Post(kKids, "junk", "192.0.2.1").status, 429);
  EXPECT_EQ(Post(kKids, EntryBody("b", 10), "192.0.2.2").status, 200) << "another address";
  clock.now += 40s;
  EXPECT_EQ(Post(kKids, EntryBody("a3", 10), "192.0.2.1").status, 200) << "a minute after the first";

  // Behind the trusted proxy each client is its own address; elsewhere the header is ignored.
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
  for (int i = 0; i < 3; ++i) EXPECT_EQ(via("198.51.100.7", "203.0.113.9", "s" + std::to_string(i)), 200);
  EXPECT_EQ(via("198.51.100.7", "203.0.113.10", "s3"), 429) << "an untrusted peer's header is no excuse";
}

TEST_F(Handlers, NoLimitWhenPerMinuteIs0) {
  vkc::ContestConfig config;
  config.per_minute = 0;
  Make(config);
  for (int i = 0; i < 50; ++i) {
    const std::string name = "a" + std::to_string(i % 10) + std::to_string(i / 10);
    ASSERT_EQ(Post(kKids, EntryBody(name, 10)).status, 200) << i;
  }
}

TEST(ClientAddress, OnlyTheTrustedProxysLastHop) {
  const struct {
    std::string peer, xff, trusted, address;
  } cases[] = {
      {"192.0.2.1", "", "", "192.0.2.1"},
      {"192.0.2.1", "203.0.113.5", "", "192.0.2.1"},
      {"192.0.2.1", "203.0.113.5", "10.0.0.1", "192.0.2.1"},
      {"10.0.0.1", "203.0.113.5", "10.0.0.1", "203.0.113.5"},
      {"10.0.0.1", "6.6.6.6, 203.0.113.5", "10.0.0.1", "203.0.113.5"},
      {"10.0.0.1", " 2001:db8::1 ", "10.0.0.1", "2001:db8::1"},
      {"10.0.0.1", "not-an-address", "10.0.0.1", "10.0.0.1"},
      {"10.0.0.1", "203.0.113.5,", "10.0.0.1", "10.0.0.1"},
  };
  for (const auto& c : cases) {
    vkc::Request r;
    r.peer = c.peer;
    if (!c.xff.empty()) r.headers["x-forwarded-for"] = c.xff;
    EXPECT_EQ(vkc::ClientAddress(r, c.trusted), c.address) << c.peer << " / " << c.xff;
  }
}

TEST_F(Handlers, RankingPagesEscapeEveryNameAndCarryNoScript) {
  for (const std::string name : {"<script>", "a&b", "\"q\"", "'s'"})
    ASSERT_EQ(Post(kKids, EntryBody(name, 5)).status, 200);
  for (const auto& path : {"/", "/ranking/k"}) {
    const auto r = Get(path);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body.find("<script"), std::string::npos) << path;
    EXPECT_NE(r.body.find("&lt;script&gt;"), std::string::npos) << path;
    EXPECT_NE(r.body.find("a&amp;b"), std::string::npos);
    EXPECT_NE(r.body.find("&quot;q&quot;"), std::string::npos);
    EXPECT_NE(r.body.find("&#39;s&#39;"), std::string::npos);
  }
  vkc::ContestConfig config;
  config.title = "<i>club</i>";
  config.per_minute = 0;
  Make(config);
  EXPECT_NE(Get("/").body.find("&lt;i&gt;club&lt;/i&gt;"), std::string::npos);
}

TEST_F(Handlers, RankingsInPagesOf50AndAsJson) {
  for (int i = 0; i < 120; ++i)
    ASSERT_EQ(store.Submit(vkc::Level::kKids, {"n" + std::to_string(i), 1000 - i, "260101"}).total, i + 1);
  store.Submit(vkc::Level::kKids, {"nodate", 1, "000000"});
  const auto front = Get("/");
  EXPECT_NE(front.body.find(">n19<"), std::string::npos);
  EXPECT_EQ(front.body.find(">n20<"), std::string::npos) << "top 20 on the front page";
  const struct {
    std::string page;
    int status;
    std::string first, last, absent;
  } cases[] = {
      {"", 200, ">n0<", ">n49<", ">n50<"},
      {"1", 200, ">n0<", ">n49<", ">n50<"},
      {"2", 200, ">n50<", ">n99<", ">n49<"},
      {"3", 200, ">n100<", ">nodate<", ">n99<"},
      {"4", 200, "まだ応募はありません", "前のページ", "次のページ"},
      {"0", 400, "ページ番号", "ページ番号", "<table"},
      {"-1", 400, "ページ番号", "ページ番号", "<table"},
      {"2x", 400, "ページ番号", "ページ番号", "<table"},
      {"99999999999", 400, "ページ番号", "ページ番号", "<table"},
  };
  for (const auto& c : cases) {
    std::map<std::string, std::string> query;
    if (!c.page.empty()) query["page"] = c.page;
    const auto r = Get("/ranking/k", query);
    EXPECT_EQ(r.status, c.status) << c.page;
    EXPECT_NE(r.body.find(c.first), std::string::npos) << c.page;
    EXPECT_NE(r.body.find(c.last), std::string::npos) << c.page;
    EXPECT_EQ(r.body.find(c.absent), std::string::npos) << c.page;
  }
  const auto json = Get("/api/ranking/k.json");
  EXPECT_EQ(json.content_type, "application/json");
  const auto rows = nlohmann::json::parse(json.body);
  ASSERT_EQ(rows.size(), 121u);
  EXPECT_EQ(rows[0], (nlohmann::json{{"rank", 1}, {"name", "n0"}, {"score", 1000}, {"date", "2026-01-01"}}));
  EXPECT_EQ(rows[120], (nlohmann::json{{"rank", 121}, {"name", "nodate"}, {"score", 1}, {"date", ""}}));
  EXPECT_EQ(nlohmann::json::parse(Get("/api/ranking/a.json").body), nlohmann::json::array());
  const auto health = Get("/healthz");
  EXPECT_EQ(health.status, 200);
  EXPECT_EQ(health.body, "ok");
}

TEST_F(Handlers, AKeptRankingPageIsMadeAfreshOnceAnEntryArrives) {
  EXPECT_NE(Get("/ranking/k").body.find("まだ応募はありません"), std::string::npos);
  ASSERT_EQ(Post(kKids, EntryBody("Hanako", 77)).status, 200);
  EXPECT_NE(Get("/ranking/k").body.find(">Hanako<"), std::string::npos);
  EXPECT_NE(Get("/").body.find(">Hanako<"), std::string::npos);
  store.Remove(vkc::Level::kKids, "Hanako");
  EXPECT_EQ(Get("/ranking/k").body.find(">Hanako<"), std::string::npos);
}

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
