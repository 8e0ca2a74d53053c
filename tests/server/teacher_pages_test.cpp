// The teachers' pages called as functions, with the real accounts on a temporary store and the
// classes in a fake ClassBook: one teacher never reaches another's class, no form counts from
// another site or without its token, and a class's form refuses a bad word list line by line.
#include <gtest/gtest.h>

#include <regex>

#include "server/accounts.h"
#include "server/handlers.h"
#include "server/iso_time.h"
#include "server/sqlite_store.h"
#include "server/teacher_pages.h"
#include "tests/server/support/entries.h"
#include "tests/server/support/fake_class_book.h"
#include "tests/support/game_fixture.h"

namespace {

using namespace std::chrono_literals;
using server_test::FormEncode;

// Time stands still until a test assigns `now`, so session ages and dates typed without a year
// come out alike on every run. Accounts, pages and handlers are all handed this one clock, so one
// assignment moves time for the three of them.
class TestClock final : public vkc::Clock {
 public:
  std::chrono::system_clock::time_point Now() const override { return now; }
  // The forms below rely on this date: "1/10 9:00", typed with no year, is expected to be read as
  // 10 January 2027. The parsed value is used unchecked, so the text must stay a readable ISO
  // time.
  std::chrono::system_clock::time_point now = *vkc::ParseIsoTime("2027-01-15T08:00:00+09:00");
};

using Fields = std::vector<std::pair<std::string, std::string>>;

// Joins the pairs in the order given, each name and value encoded by itself, so an '&' or a line
// break inside a value is not taken for a separator. {"title", "x"}, {"level", "k"} becomes
// title=x&level=k; no fields give an empty body.
std::string Body(const Fields& fields) {
  std::string out;
  for (const auto& [name, value] : fields) {
    if (!out.empty()) out += '&';
    out += FormEncode(name);
    out += '=';
    out += FormEncode(value);
  }
  return out;
}

std::string Header(const vkc::Response& r, const std::string& name) {
  for (const auto& [n, v] : r.headers) {
    if (n == name) return v;
  }
  return "<none>";
}

// A class's state as the teacher's pages could change it, to compare before and after.
std::string Snapshot(server_test::FakeClassBook& book, const std::string& code) {
  // Peek takes no teacher id, so the state can be read whoever the test is acting for.
  const auto kept = book.Peek(code);
  if (!kept) return "<gone>";
  std::string out = kept->info.settings.title + "|" + kept->info.settings.opens + "|" + kept->info.settings.closes +
                    "|" + kept->info.settings.words + "|" + std::to_string(kept->rounds.size());
  for (const auto& [level, rows] : kept->ranking) {
    // Each row adds its name and score, as in "|はなこ=700", so a removed entry changes the text.
    // Past rounds go in by their number only.
    for (const auto& row : rows) out += "|" + row.entry.name + "=" + std::to_string(row.entry.score);
  }
  return out;
}

// A fresh world for each test: real accounts and handlers over a temporary directory, a fake class
// book, and two teachers already signed in. Tests act through Get and Post, then look into `book`
// or `accounts` directly to see what really changed.
class TeacherPagesTest : public ::testing::Test {
 protected:
  TeacherPagesTest() {
    // The handlers are given only the address of `pages`, which is declared before them and so is
    // destroyed after them.
    handlers.AttachTeacherPages(&pages);
    tanaka = Teacher("tanaka", "田中先生");
    sato = Teacher("sato", "佐藤先生");
  }
  // The id is for calls made straight to the book, the session for the cookie, the token for
  // forms. These are copies, so a test can go on sending them after the session has ended.
  struct Signed {
    vkc::TeacherId id;
    std::string session;
    std::string form_token;
  };
  // Takes a new teacher's own route: Add gives a setup token, and SetPassword uses it up and
  // returns a session, so the sign-in page is not needed. The session is taken unchecked, so the
  // password must be one the rules accept.
  Signed Teacher(const std::string& login, const std::string& name) {
    const auto made = accounts.Add({{login, name}});
    const std::string session = *accounts.SetPassword(made[0].setup_token, "k7#pQ2xZ-ok");
    return {made[0].teacher.id, session, vkc::Accounts::FormTokenOf(session)};
  }
  // Builds the request without sending it, so a test can still change the peer, the query or the
  // body flag before it goes to Handle or BodyLimit.
  vkc::Request Ask(const std::string& method, const std::string& path, const Signed* who, const Fields& fields = {},
                   std::map<std::string, std::string> headers = {}) {
    vkc::Request r;
    r.method = method;
    r.path = path;
    r.peer = "192.0.2.50";
    // Keys are in lower case, and a test's own headers must be too, or they would be added beside
    // these instead of replacing them. The host is what an Origin is compared with and what the
    // printed play address is built from.
    r.headers = {{"host", "school.example"}, {"accept-language", "ja,en;q=0.5"}};
    // A POST starts out as a browser would send it from our own page, so a test names only the
    // header it wants to spoil.
    if (method == "POST") {
      r.headers["origin"] = "http://school.example";
      r.headers["sec-fetch-site"] = "same-origin";
    }
    // The session comes after an unrelated cookie, so the pages have to find it by name and not by
    // place.
    if (who != nullptr) r.headers["cookie"] = "theme=dark; " + std::string(vkc::kSessionCookie) + "=" + who->session;
    // Applied last, so a test's value wins over the defaults, the cookie included. An empty value
    // takes the header away: {"origin", ""} makes a POST with no Origin at all.
    for (auto& [name, value] : headers) {
      if (value.empty()) {
        r.headers.erase(name);
      } else {
        r.headers[name] = value;
      }
    }
    r.body = Body(fields);
    return r;
  }
  vkc::Response Get(const std::string& path, const Signed* who, std::map<std::string, std::string> headers = {}) {
    return handlers.Handle(Ask("GET", path, who, {}, std::move(headers)));
  }
  // A POST with the teacher's form token first, as every form of ours carries it.
  vkc::Response Post(const std::string& path, const Signed* who, Fields fields = {},
                     std::map<std::string, std::string> headers = {}) {
    // `fields` is this call's own copy, so the caller's list stays as it was. With nobody signed
    // in there is no token to add.
    if (who != nullptr) fields.insert(fields.begin(), {"form_token", who->form_token});
    return handlers.Handle(Ask("POST", path, who, fields, std::move(headers)));
  }
  // The period and the word list stay at their defaults; tests that care about those send them
  // through the form.
  vkc::ClassSettings Settings(const std::string& title) {
    vkc::ClassSettings s;
    s.title = title;
    s.level = vkc::Level::kKids;
    return s;
  }

  // The order of these members matters, for they are built from top to bottom: the directory
  // before the two that open a file in it, the clock before the accounts, and accounts, book and
  // clock before the pages that use them. Destruction runs the other way, so the directory goes
  // last.
  TempDir dir;
  vkc::SqliteStore store{dir.File("s.sqlite"), true};
  TestClock clock;
  // The constructor sets two passwords for every test, so the cost chosen here is paid at least
  // twice each time.
  vkc::Accounts accounts{dir.File("s.sqlite"), clock, vkc::LeastPasswordCost()};
  server_test::FakeClassBook book;
  vkc::TeacherPages pages{accounts, book, clock, {*vkc::AddressRange::Parse("127.0.0.1")}};
  vkc::Handlers handlers{store, clock, {}};
  Signed tanaka, sato;
};

// Sato, signed in, asks for Tanaka's class by every page and action: each answer is, byte for
// byte, the answer for a class that does not exist, and Tanaka's class is as it was.
TEST_F(TeacherPagesTest, AnotherTeachersClassAnswersAsAMissingOneByEveryPageAndAction) {
  // The entry added before NewRound ends up in the past round, the later one in the current
  // ranking, so both the round's CSV and remove-entry have something to reach.
  const std::string code = book.Make(tanaka.id, Settings("3年1組")).code;
  book.AddEntry(code, vkc::Level::kKids, "たろう", 900);
  book.NewRound(tanaka.id, code, "1月", 1'800'000'000);
  book.AddEntry(code, vkc::Level::kKids, "はなこ", 700);
  const std::string before = Snapshot(book, code);
  // Apart from the row marked as a bad form, the fields are ones the owner could send with
  // success, so a 404 comes from whose class it is and not from the form. The empty action is the
  // class page itself.
  const struct {
    const char* method;
    const char* action;
    Fields fields;
  } asks[] = {
      {"GET", "", {}},
      {"GET", "edit", {}},
      {"GET", "sheet", {}},
      {"GET", "ranking.csv", {}},
      {"GET", "delete", {}},
      {"POST", "edit", {{"title", "乗っ取り"}, {"level", "a"}, {"opens", ""}, {"closes", ""}, {"words", ""}}},
      {"POST", "edit", {{"title", ""}, {"level", "x"}}},  // a bad form says no more than a good one
      {"POST", "new-round", {}},
      {"POST", "remove-entry", {{"level", "k"}, {"name", "はなこ"}}},
      {"POST", "delete", {}},
  };
  for (const auto& ask : asks) {
    SCOPED_TRACE(std::string(ask.method) + " " + ask.action);
    // Only the code in the path differs between the two calls; the cookie, token and fields are
    // the same, so any difference in the answers comes from the class.
    const auto answer = [&](const std::string& which) {
      const std::string path = "/teacher/c/" + which + "/" + ask.action;
      return std::string(ask.method) == "GET" ? Get(path, &sato) : Post(path, &sato, ask.fields);
    };
    const auto theirs = answer(code);
    const auto none = answer("ZZZZZ");
    EXPECT_EQ(theirs.status, 404);
    EXPECT_EQ(theirs.status, none.status);
    EXPECT_EQ(theirs.body, none.body);
    // Headers count as well: an extra Location or cookie would tell the two cases apart even with
    // equal pages.
    EXPECT_EQ(theirs.headers, none.headers);
    EXPECT_EQ(Snapshot(book, code), before);
  }
  EXPECT_EQ(Get("/teacher/", &sato).body.find(code), std::string::npos);
  // Without its last slash, a code is sent on to its page, and anything else is no class.
  EXPECT_EQ(Header(Get("/teacher/c/" + code, &sato), "Location"), "/teacher/c/" + code + "/");
  // A line break copied into Location would begin a header of its own, so this path must get the
  // missing class's page and not a redirect.
  EXPECT_EQ(Get("/teacher/c/AB\r\nSet-Cookie: x=1", &sato).body, Get("/teacher/c/ZZZZZ/", &sato).body);
  // The round's CSV by its number too.
  vkc::Request csv = Ask("GET", "/teacher/c/" + code + "/ranking.csv", &sato);
  // Ask has no parameter for the query, so it is set on the request. Round 1 does exist, made by
  // NewRound above, so the 404 is not for want of a round.
  csv.query["round"] = "1";
  EXPECT_EQ(handlers.Handle(csv).status, 404);
  // Tanaka reaches every page of it.
  for (const char* action : {"", "edit", "sheet", "ranking.csv", "delete"}) {
    // The counterpart of the 404s above: the same paths work for the owner, so those refusals do
    // not come from a mistyped action.
    EXPECT_EQ(Get("/teacher/c/" + code + "/" + action, &tanaka).status, 200) << action;
  }
}

// A form from another site, or without this session's token, changes nothing; the same form
// from our own page does.
TEST_F(TeacherPagesTest, AFormFromAnotherOriginOrWithoutItsTokenChangesNothing) {
  const std::string code = book.Make(tanaka.id, Settings("3年1組")).code;
  book.AddEntry(code, vkc::Level::kKids, "たろう", 900);
  const std::string path = "/teacher/c/" + code + "/remove-entry";
  const Fields fields = {{"level", "k"}, {"name", "たろう"}};
  const std::string before = Snapshot(book, code);
  // Each row has one thing wrong: the origin rows keep the right token, and the token rows keep
  // our own origin. That way each check is seen to refuse by itself, with no help from the other.
  const struct {
    const char* why;
    std::map<std::string, std::string> headers;
    std::optional<std::string> token;  // nullopt: the teacher's own
  } refused[] = {
      {"another origin", {{"origin", "https://evil.example"}}, std::nullopt},
      {"another port", {{"origin", "http://school.example:8080"}}, std::nullopt},
      {"an opaque origin", {{"origin", "null"}}, std::nullopt},
      {"another site by fetch metadata", {{"sec-fetch-site", "cross-site"}, {"origin", ""}}, std::nullopt},
      {"a sibling site", {{"sec-fetch-site", "same-site"}}, std::nullopt},
      {"no token", {}, ""},
      {"a token of another session", {}, sato.form_token},
      {"a token cut short", {}, tanaka.form_token.substr(0, 20)},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.why);
    Fields sent = fields;
    if (c.token) sent.insert(sent.begin(), {"form_token", *c.token});
    // A row's own token goes through Ask, because Post would put Tanaka's valid token in front of
    // it.
    const auto r =
        c.token ? handlers.Handle(Ask("POST", path, &tanaka, sent, c.headers)) : Post(path, &tanaka, sent, c.headers);
    EXPECT_EQ(r.status, 403);
    EXPECT_EQ(Snapshot(book, code), before);
  }
  // Sign-out is a form too: from elsewhere, the session stays.
  EXPECT_EQ(Post("/teacher/sign-out", &tanaka, {}, {{"origin", "https://evil.example"}}).status, 403);
  EXPECT_TRUE(accounts.Session(tanaka.session));
  // Our own page's form: taken. With no Origin and no fetch metadata (an old browser), the
  // token alone decides.
  EXPECT_EQ(Post(path, &tanaka, fields, {{"origin", "HTTP://School.Example:80"}}).status, 303);
  // The POST before has removed the entry, so it is put back for the next one to act on.
  book.AddEntry(code, vkc::Level::kKids, "たろう", 900);
  EXPECT_EQ(Post(path, &tanaka, fields, {{"origin", ""}, {"sec-fetch-site", ""}}).status, 303);
  // The 303s alone do not show that anything was removed; the count does.
  EXPECT_EQ(book.Peek(code)->info.kids, 0);
}

TEST_F(TeacherPagesTest, SigningInSetsAStrictCookieAndWrongPasswordsAreAnsweredAlike) {
  // Signs in with neither a cookie nor a form token, as there is no session yet to take a token
  // from.
  const auto sign_in = [&](const std::string& login, const std::string& password,
                           std::map<std::string, std::string> headers = {}) {
    return Post("/teacher/sign-in", nullptr, {{"login", login}, {"password", password}}, std::move(headers));
  };
  const auto ok = sign_in("tanaka", "k7#pQ2xZ-ok");
  ASSERT_EQ(ok.status, 303);
  const std::string cookie = Header(ok, "Set-Cookie");
  // The whole header is matched, so an attribute added or lost fails the test. The request came
  // over plain http, hence no Secure here.
  EXPECT_TRUE(std::regex_match(cookie, std::regex("volkarin_teacher=[A-Za-z0-9_-]{43}; Path=/teacher/; HttpOnly; "
                                                  "SameSite=Strict")))
      << cookie;
  // Behind the trusted proxy, over https: Secure. An untrusted peer saying https is not believed.
  vkc::Request proxied = Ask("POST", "/teacher/sign-in", nullptr, {{"login", "tanaka"}, {"password", "k7#pQ2xZ-ok"}},
                             {{"x-forwarded-proto", "https"}});
  // The same request is sent twice and only the peer changes, so the difference in Secure can come
  // from nothing else.
  EXPECT_EQ(Header(handlers.Handle(proxied), "Set-Cookie").find("; Secure"), std::string::npos);
  proxied.peer = "127.0.0.1";
  EXPECT_NE(Header(handlers.Handle(proxied), "Set-Cookie").find("; Secure"), std::string::npos);

  // The same answers, statuses and pages for a login that exists and one that does not: the
  // pages differ only by the login typed back into the form.
  std::vector<std::pair<int, std::string>> existing, missing;
  // Twelve tries are enough to go from the 403 of the first to the 429 of the last. Comparing the
  // whole lists also checks that both logins reach the 429 at the same try, and with the clock
  // standing still Retry-After cannot drift between them.
  for (int i = 0; i < 12; ++i) {
    const auto a = sign_in("tanaka", "wrong" + std::to_string(i));
    existing.emplace_back(a.status,
                          std::regex_replace(a.body, std::regex("tanaka"), "LOGIN") + Header(a, "Retry-After"));
    const auto b = sign_in("nobody", "wrong" + std::to_string(i), {{"x-forwarded-for", ""}});
    missing.emplace_back(b.status,
                         std::regex_replace(b.body, std::regex("nobody"), "LOGIN") + Header(b, "Retry-After"));
  }
  EXPECT_EQ(existing, missing);
  EXPECT_EQ(existing.front().first, 403);
  EXPECT_EQ(existing.back().first, 429);
  EXPECT_EQ(Header(ok, "Set-Cookie").find("k7#pQ2xZ"), std::string::npos);
}

// Each ending has a teacher of its own: Tanaka signs out, Sato stays idle, and a third is reset,
// so no session is already over when its turn comes.
TEST_F(TeacherPagesTest, SignOutResetAndIdleTimeEachEndTheSession) {
  EXPECT_EQ(Get("/teacher/", &tanaka).status, 200);
  EXPECT_NE(Get("/teacher/", &tanaka).body.find("わたしのクラス"), std::string::npos);
  const auto out = Post("/teacher/sign-out", &tanaka);
  EXPECT_EQ(out.status, 303);
  // Max-Age=0 makes the browser drop its cookie at once; the lines after it check that the server
  // has forgotten the session too.
  EXPECT_NE(Header(out, "Set-Cookie").find("Max-Age=0"), std::string::npos);
  // The old cookie sent again opens nothing: the sign-in form.
  EXPECT_NE(Get("/teacher/", &tanaka).body.find("name=\"password\""), std::string::npos);
  EXPECT_EQ(Get("/teacher/classes/new", &tanaka).status, 303);

  EXPECT_EQ(Get("/teacher/classes/new", &sato).status, 200);
  // Sato's last request was at the old time, so the idle time is now exactly the limit, and that
  // already counts as over.
  clock.now += vkc::kSessionIdle;
  EXPECT_EQ(Get("/teacher/classes/new", &sato).status, 303);

  // Made after the clock was moved, so this session starts from the new time and is not idle.
  const auto again = Teacher("suzuki", "鈴木先生");
  EXPECT_EQ(Get("/teacher/classes/new", &again).status, 200);
  accounts.Reset("suzuki");
  EXPECT_EQ(Get("/teacher/classes/new", &again).status, 303);
  // The token still matches the old session, but without a live session that is not enough. A form
  // gets 403 here where the GET was redirected.
  EXPECT_EQ(Post("/teacher/classes/new", &again, {{"title", "x"}, {"level", "k"}}).status, 403);
  EXPECT_TRUE(book.ClassesOf(again.id).empty());
}

TEST_F(TeacherPagesTest, TheSetupAddressSetsAPasswordOnceAndSignsIn) {
  // Add is called directly because the Teacher helper would use up the setup token.
  const auto made = accounts.Add({{"ito", "伊藤先生"}});
  const std::string path = "/teacher/setup/" + made[0].setup_token;
  const auto form = Get(path, nullptr);
  EXPECT_EQ(form.status, 200);
  EXPECT_NE(form.body.find("伊藤先生"), std::string::npos);
  // The address itself holds the setup token, and this policy keeps it from being sent to other
  // sites as a referrer. With no-referrer, browsers would send "Origin: null" with the form, an
  // origin refused in the table of the test above.
  EXPECT_EQ(Header(form, "Referrer-Policy"), "same-origin");
  // One row for each rule: too short, too common, containing the login name, and the two fields
  // differing, there only in the case of the last letter.
  const struct {
    const char* password;
    const char* again;
    const char* said;
  } refused[] = {
      {"short", "short", "8文字以上"},
      {"password123", "password123", "よく使われる"},
      {"ito-no-password", "ito-no-password", "ログイン名"},
      {"k7#pQ2xZ-ok", "k7#pQ2xZ-oK", "同じではありません"},
  };
  for (const auto& c : refused) {
    const auto r = Post(path, nullptr, {{"password", c.password}, {"again", c.again}});
    EXPECT_EQ(r.status, 400) << c.password;
    EXPECT_NE(r.body.find(c.said), std::string::npos) << c.password;
    EXPECT_EQ(r.body.find(c.password), std::string::npos) << "a password is never shown";
  }
  // This password would do, so the 403 is for the origin alone. It must not use up the token
  // either: the next POST succeeds at the same address.
  EXPECT_EQ(
      Post(path, nullptr, {{"password", "k7#pQ2xZ-ok"}, {"again", "k7#pQ2xZ-ok"}}, {{"origin", "https://evil.example"}})
          .status,
      403);
  const auto set = Post(path, nullptr, {{"password", "k7#pQ2xZ-ok"}, {"again", "k7#pQ2xZ-ok"}});
  EXPECT_EQ(set.status, 303);
  EXPECT_NE(Header(set, "Set-Cookie").find("volkarin_teacher="), std::string::npos);
  // Once used, the address answers 404 like the made-up token below. The second password is an
  // acceptable one, so its 404 is about the token too.
  EXPECT_EQ(Get(path, nullptr).status, 404);
  EXPECT_EQ(Post(path, nullptr, {{"password", "other-pass-1"}, {"again", "other-pass-1"}}).status, 404);
  EXPECT_EQ(Get("/teacher/setup/" + std::string(43, 'A'), nullptr).status, 404);
}

// A pasted list with a bad line: refused with that line's reason beside the form, the other
// fields kept as typed, nothing saved; mended, the class is made with its period as ISO 8601.
TEST_F(TeacherPagesTest, AClassFormRefusesABadWordLineWithItsReasonAndSavesNothingUntilMended) {
  // Lines end in \r\n, as browsers send a textarea; the kept list is expected with \n alone.
  const std::string good = "さくら\t桜\r\nひまわり\t向日葵\r\n";
  const Fields bad_form = {{"title", "3年1組 <今週>"},
                           {"level", "k"},
                           {"opens", "1/10 9:00"},
                           {"closes", "2027-01-31"},
                           {"words", good + "abc\r\n"}};
  const auto refused = Post("/teacher/classes/new", &tanaka, bad_form);
  EXPECT_EQ(refused.status, 400);
  EXPECT_NE(refused.body.find("ことば:3:"), std::string::npos) << refused.body;
  // The angle brackets in the title must come back escaped, and the period below as it was typed,
  // not rewritten as a full date.
  EXPECT_NE(refused.body.find("3年1組 &lt;今週&gt;"), std::string::npos);
  EXPECT_NE(refused.body.find("value=\"1/10 9:00\""), std::string::npos);
  EXPECT_TRUE(book.ClassesOf(tanaka.id).empty());

  // Each row spoils one field of a good form. A title of spaces counts as empty, and "1/9" is a
  // readable date refused only because it falls before the opening on 1/10.
  const struct {
    const char* field;
    const char* value;
    const char* said;
  } other_problems[] = {
      {"title", "  ", "題名を書いてください"},
      {"level", "z", "部を選んでください"},
      {"opens", "そのうち", "日時として読めません"},
      {"closes", "1/9", "受付終了が受付開始より後"},
  };
  for (const auto& c : other_problems) {
    // Built anew for each row, so the last row's bad value is not carried into the next.
    Fields form = {{"title", "3年1組"}, {"level", "k"}, {"opens", "1/10 9:00"}, {"closes", ""}, {"words", good}};
    for (auto& [name, value] : form) {
      if (name == c.field) value = c.value;
    }
    const auto r = Post("/teacher/classes/new", &tanaka, form);
    EXPECT_EQ(r.status, 400) << c.field;
    EXPECT_NE(r.body.find(c.said), std::string::npos) << c.field;
    EXPECT_TRUE(book.ClassesOf(tanaka.id).empty());
  }

  Fields mended = bad_form;
  mended.back().second = good;
  const auto made = Post("/teacher/classes/new", &tanaka, mended);
  ASSERT_EQ(made.status, 303);
  const auto classes = book.ClassesOf(tanaka.id);
  ASSERT_EQ(classes.size(), 1u);
  EXPECT_EQ(Header(made, "Location"), "/teacher/c/" + classes[0].code + "/");
  const auto& s = classes[0].settings;
  EXPECT_EQ(s.title, "3年1組 <今週>");
  EXPECT_EQ(s.words, "さくら\t桜\nひまわり\t向日葵\n");
  // Both sides are parsed, so moments are compared and not their spelling. The opening had no year
  // and must still equal 2027-01-10 09:00. The closing is a bare date, read according to the edge
  // of the period it belongs to.
  EXPECT_EQ(vkc::ParseIsoTime(s.opens),
            vkc::ParsePeriodTime("2027-01-10 09:00", vkc::PeriodEdge::kOpens, clock.now)->at);
  EXPECT_EQ(vkc::ParseIsoTime(s.closes), vkc::ParsePeriodTime("2027-01-31", vkc::PeriodEdge::kCloses, clock.now)->at);

  // Changed: the form shows what is kept, and an empty list goes back to the game's words.
  const std::string edit = "/teacher/c/" + classes[0].code + "/edit";
  EXPECT_NE(Get(edit, &tanaka).body.find("value=\"2027-01-10 09:00\""), std::string::npos);
  // Opens and closes are not sent at all, which counts as empty and clears the period set before.
  EXPECT_EQ(Post(edit, &tanaka, {{"title", "3年2組"}, {"level", "a"}, {"words", "\r\n"}}).status, 303);
  const auto changed = book.Find(tanaka.id, classes[0].code)->settings;
  EXPECT_EQ(changed.title, "3年2組");
  EXPECT_EQ(changed.level, vkc::Level::kAdults);
  EXPECT_EQ(changed.words, "");
  EXPECT_EQ(changed.opens, "");
}

TEST_F(TeacherPagesTest, TheClassPageItsActionsSheetAndCsv) {
  // Two names are there for their characters: one starts like a spreadsheet formula, for the CSV,
  // and one holds HTML tags, for the page.
  const std::string code = book.Make(tanaka.id, Settings("3年1組")).code;
  book.AddEntry(code, vkc::Level::kKids, "たろう", 900);
  book.AddEntry(code, vkc::Level::kKids, "=cmd()", 800);
  book.AddEntry(code, vkc::Level::kAdults, "<b>先生</b>", 1200);
  const std::string here = "/teacher/c/" + code + "/";

  const auto page = Get(here, &tanaka);
  ASSERT_EQ(page.status, 200);
  for (const std::string& shown : {code, "http://school.example/c/" + code + "/play/", std::string("&lt;b&gt;先生"),
                                   std::string("value=\"" + tanaka.form_token + "\"")}) {
    EXPECT_NE(page.body.find(shown), std::string::npos) << shown;
  }
  EXPECT_EQ(page.body.find("<b>先生"), std::string::npos);

  const auto sheet = Get(here + "sheet", &tanaka);
  EXPECT_NE(sheet.body.find("<svg"), std::string::npos);
  EXPECT_NE(sheet.body.find("http://school.example/c/" + code + "/play/"), std::string::npos);

  const auto csv = Get(here + "ranking.csv", &tanaka);
  EXPECT_EQ(csv.content_type, "text/csv; charset=utf-8");
  EXPECT_EQ(Header(csv, "Content-Disposition"), "attachment; filename=\"" + code + ".csv\"");
  // rfind with position 0 can match only at the start, so this means "begins with". The three
  // bytes are the UTF-8 byte order mark, by which spreadsheets recognise the encoding. The text
  // stops before the arrival time, which is left open.
  EXPECT_EQ(csv.body.rfind("\xEF\xBB\xBF部,順位,名前,得点,日付,受付\r\nこども,1,\"たろう\",900,\"2027-01-10\",", 0), 0u)
      << csv.body;
  // The quote mark put before '=' makes a spreadsheet show the name as text instead of working it
  // out.
  EXPECT_NE(csv.body.find("\"'=cmd()\""), std::string::npos);
  // English has no q and so weighs 1 against 0.3 for Japanese; both the column names and the
  // level's value change with the language.
  EXPECT_EQ(Get(here + "ranking.csv", &tanaka, {{"accept-language", "en-GB,en;q=0.9,ja;q=0.3"}})
                .body.rfind("\xEF\xBB\xBFlevel,rank,name,score,date,arrived\r\nk,1,", 0),
            0u);

  EXPECT_EQ(Post(here + "remove-entry", &tanaka, {{"level", "k"}, {"name", "たろう"}}).status, 303);
  // Of two children's entries, "=cmd()" is left, and it is the one looked for in the round's CSV
  // below.
  EXPECT_EQ(book.Peek(code)->info.kids, 1);
  EXPECT_EQ(Post(here + "new-round", &tanaka).status, 303);
  // No title was sent for the round, so it takes the class's own.
  EXPECT_EQ(book.Peek(code)->rounds.at(0).title, "3年1組");
  EXPECT_EQ(book.Peek(code)->info.kids + book.Peek(code)->info.adults, 0);
  vkc::Request round_csv = Ask("GET", here + "ranking.csv", &tanaka);
  round_csv.query["round"] = "1";
  EXPECT_NE(handlers.Handle(round_csv).body.find("=cmd()"), std::string::npos);

  // Deleting asks first; the GET changes nothing.
  EXPECT_NE(Get(here + "delete", &tanaka).body.find("元にもどせません"), std::string::npos);
  EXPECT_TRUE(book.Peek(code));
  EXPECT_EQ(Post(here + "delete", &tanaka).status, 303);
  EXPECT_FALSE(book.Peek(code));
  EXPECT_EQ(Get(here, &tanaka).status, 404);
}

TEST_F(TeacherPagesTest, PagesFollowTheBrowsersLanguage) {
  // The highest q wins, whatever the order, and a missing q counts as 1. "ja-JP" is Japanese, but
  // "jam" is another language that merely begins with the same letters. The empty value sends no
  // header, which gives English.
  const struct {
    const char* accept;
    const char* said;
  } cases[] = {
      {"ja", "サインイン"},
      {"ja-JP,ja;q=0.9,en-US;q=0.8", "サインイン"},
      {"en-US,en;q=0.9,ja;q=0.8", "Sign in"},
      {"en;q=0.5,ja;q=0.8", "サインイン"},
      {"", "Sign in"},
      {"jam", "Sign in"},
  };
  for (const auto& c : cases) {
    const auto r = Get("/teacher/", nullptr, {{"accept-language", c.accept}});
    // Looks for the heading with its closing tag, so the same words elsewhere on the page do not
    // count.
    EXPECT_NE(r.body.find(std::string(">") + c.said + "</h1>"), std::string::npos) << c.accept;
  }
}

// Only a signed-in teacher's class form may send a word list's worth; a larger body is refused
// before it is read, and one refused on the way is answered without saving.
TEST_F(TeacherPagesTest, OnlyASignedInTeachersClassFormMaySendALongList) {
  const std::string code = book.Make(tanaka.id, Settings("3年1組")).code;
  // The larger limit needs both a class form's path and a live session; the other rows lack one or
  // the other.
  const struct {
    std::string path;
    const Signed* who;
    std::size_t limit;
  } cases[] = {
      {"/teacher/classes/new", &tanaka, vkc::kMaxClassFormBody},
      {"/teacher/c/" + code + "/edit", &tanaka, vkc::kMaxClassFormBody},
      {"/teacher/classes/new", nullptr, vkc::kMaxBody},
      {"/teacher/sign-in", nullptr, vkc::kMaxBody},
      {"/teacher/c/" + code + "/remove-entry", &tanaka, vkc::kMaxBody},
      {"/cgi-bin/vkn_k_oubo.cgi", &tanaka, vkc::kMaxBody},
  };
  for (const auto& c : cases) EXPECT_EQ(handlers.BodyLimit(Ask("POST", c.path, c.who)), c.limit) << c.path;
  // The cookie names no session, so this counts as nobody signed in. The valid id makes no
  // difference, since Ask never sends it.
  const Signed gone{tanaka.id, "not-a-session", ""};
  EXPECT_EQ(handlers.BodyLimit(Ask("POST", "/teacher/classes/new", &gone)), vkc::kMaxBody);
  vkc::Request big = Ask("POST", "/teacher/classes/new", &tanaka);
  // The body is in fact empty, so the 413 comes from the flag alone. The one class counted below
  // is the one made at the start.
  big.body_too_large = true;
  EXPECT_EQ(handlers.Handle(big).status, 413);
  EXPECT_EQ(book.ClassesOf(tanaka.id).size(), 1u);
}

}  // namespace
