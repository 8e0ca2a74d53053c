// The class's road over the wire: the real volkarin-contest serving a small site at /play/
// (every request-target sent byte for byte as written here), the projector page's QR code read
// back by a real decoder, the site found beside an installed server, and the package that
// carries it.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

#include "dialogs/contest_entry.h"
#include "server/sqlite_store.h"
#include "server/static_site.h"
#include "tests/e2e/support/process_support.h"
#include "tests/server/support/entries.h"
#include "tests/server/support/site.h"
#include "tests/support/game_fixture.h"

namespace {

namespace fs = std::filesystem;
using e2e::Child;
using server_test::HttpAnswer;
using server_test::kModule;
using server_test::kScript;

// A server started on a port it picks; its start lines kept.
class Server {
 public:
  // The fixed arguments come first and the test's own after them. The constructor then waits until
  // the port has been printed or the process has ended. A failed start shows as port() == 0, which
  // a test must check before it sends anything; Output() then holds what the server said.
  Server(const TempDir& dir, const std::string& executable, const std::vector<std::string>& args) {
    // Port 0 lets the system pick a free one, so runs side by side do not collide. The store has a
    // fixed name in the test's folder, so a second Server made with the same dir opens the same
    // store; the tests of kept settings rest on that.
    std::vector<std::string> all = {executable, "serve", "--db", dir.File("contest.sqlite"), "--listen", "127.0.0.1:0"};
    all.insert(all.end(), args.begin(), args.end());
    // In English whatever the machine's locale.
    child = std::make_unique<Child>(all, std::vector<std::string>{"LC_ALL=C.UTF-8", "LANGUAGE="}, dir.path(),
                                    dir.File("server-" + std::to_string(++started_) + ".log"), -1, SIGTERM);
    // The lines come out together, once the server answers.
    e2e::WaitUntil([&] { return port() != 0 || !child->Running(); });
  }
  // Reads the port out of the start lines anew at each call. 0 stands for no such line, whether
  // the server has not come that far or has failed.
  int port() const {
    // The slash and the newline after the digits must be there too, so a line of which no more
    // than ":412" has arrived does not pass for port 412.
    static const std::regex line(R"(^listening on http://127\.0\.0\.1:(\d+)/\n)");
    std::smatch m;
    // A named string, because the matches in m point into it.
    const std::string out = child->Output();
    return std::regex_search(out, m, line) ? std::stoi(m[1]) : 0;
  }
  std::string Output() const { return child->Output(); }
  // request_line goes without its HTTP version. Each line in headers must end in \r\n itself, as
  // the blank line that closes the request follows directly. The Host is the server's own address,
  // and the contest address the server answers with is derived from it.
  HttpAnswer Send(const std::string& request_line, const std::string& headers = "") const {
    return server_test::Exchange(port(), request_line + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port()) +
                                             "\r\nConnection: close\r\n" + headers + "\r\n");
  }
  // Public so that a test can stop the server itself and check its exit code; the output stays
  // readable afterwards.
  std::unique_ptr<Child> child;

 private:
  // One count for the whole test program, raised before use: two servers in one folder write
  // server-1.log and server-2.log, so the port of the second is not looked for in the lines of the
  // first.
  static inline int started_ = 0;
};

// A missing header comes back as a marker in angle brackets rather than as empty text, so a table
// can demand its absence by plain comparison. Names are asked for in lower case here.
std::string Header(const HttpAnswer& a, const std::string& name) {
  const auto it = a.headers.find(name);
  return it == a.headers.end() ? "<none>" : it->second;
}

TEST(ClassOverTheWire, TheSiteWithItsTypesBodiesAndValidatorsAndNothingElseEveryAnswerWithItsHeaders) {
  const TempDir dir;
  server_test::WriteSite(dir.File("site"), dir.File("outside"));
  Server server(dir, VOLKARIN_CONTEST_EXE, {"--site", dir.File("site")});
  const int port = server.port();
  ASSERT_NE(port, 0) << server.Output();
  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  EXPECT_EQ(server.Output(),
            "listening on " + base +
                "/\ntitle: VOLKARIN スコアコンテスト\nentries: at any time\n"
                "a device new to this server starts on: adults\nthe game at /play/ from " +
                dir.File("site") + "\npupils open " + base + "/play/\nfor the projector: " + base +
                "/class\nthe ranking for the projector: " + base +
                "/class/ranking\nonly this machine can open it: --listen 0.0.0.0:PORT lets the class in\n");

  const std::string script = std::string("site/") + kScript;
  // An empty type is not compared. An empty body_file says the answer is not a file of the site:
  // body and encoding are then left unchecked, and the policy of the server's own pages is
  // expected. The none marker as encoding demands that the header be absent.
  const struct {
    std::string request_line, headers;
    int status;
    std::string type, encoding, body_file;
  } cases[] = {
      {"GET /play/", "Accept-Encoding: gzip, deflate\r\n", 200, "text/html; charset=utf-8", "gzip",
       "site/index.html.gz"},
      {"GET /play/?seed=3&ticks=0", "", 200, "text/html; charset=utf-8", "<none>", "site/index.html"},
      {"GET /play/" + std::string(kScript), "Accept-Encoding: gzip, deflate, br\r\n", 200, "application/javascript",
       "br", script + ".br"},
      {"GET /play/" + std::string(kModule), "Accept-Encoding: gzip, deflate, br\r\n", 200, "application/wasm", "gzip",
       std::string("site/") + kModule + ".gz"},
      {"GET /play/" + std::string(kModule), "", 200, "application/wasm", "<none>", std::string("site/") + kModule},
      {"GET /play/manifest.webmanifest", "", 200, "application/manifest+json", "<none>", "site/manifest.webmanifest"},
      {"GET /play/icons/icon-192.png", "", 200, "image/png", "<none>", "site/icons/icon-192.png"},
      {"GET /play/sounds/cardspin.wav", "", 200, "audio/wav", "<none>", "site/sounds/cardspin.wav"},
      // What libmicrohttpd would decode into a file of the site: refused as sent.
      {"GET /play/icons%2ficon-192.png", "", 404, "", "", ""},
      {"GET /play/icons%2Ficon-192.png", "", 404, "", "", ""},
      {"GET /play/%2e%2e/outside/secret.txt", "", 404, "", "", ""},
      {"GET /play/../outside/secret.txt", "", 404, "", "", ""},
      {"GET /play/..%2f..%2fcontest.sqlite", "", 404, "", "", ""},
      {"GET /play/icons/%2e%2e/index.html", "", 404, "", "", ""},
      {"GET /play/index.html%00.png", "", 404, "", "", ""},
      {"GET /play/link-out", "", 404, "", "", ""},
      {"GET /play/dir-out/secret.txt", "", 404, "", "", ""},
      {"GET /play/pipe", "", 404, "", "", ""},
      {"GET /play/icons/", "", 404, "", "", ""},
      {"GET /play/.hidden", "", 404, "", "", ""},
      {"GET /pl%61y/index.html", "", 404, "", "", ""},
      {"POST /play/index.html", "Content-Length: 0\r\n", 405, "", "", ""},
      {"GET /play", "", 301, "", "", ""},
      {"GET /class", "", 200, "text/html; charset=utf-8", "", ""},
      {"GET /", "", 200, "text/html; charset=utf-8", "", ""},
      {"GET /play/contest-server.txt", "", 200, "text/plain; charset=utf-8", "", ""},
  };
  for (const auto& c : cases) {
    const HttpAnswer a = server.Send(c.request_line, c.headers);
    EXPECT_EQ(a.status, c.status) << c.request_line;
    // The headers every answer carries, whatever it is.
    EXPECT_EQ(Header(a, "x-content-type-options"), "nosniff") << c.request_line;
    EXPECT_EQ(Header(a, "referrer-policy"), "no-referrer") << c.request_line;
    // Splits the rows between two policies: files of the site get the game's, while the server's
    // own pages, the redirect and the refusals get the page policy. contest-server.txt, though
    // under /play/, is among the latter, as the server writes it.
    const bool file = !c.body_file.empty();
    EXPECT_EQ(Header(a, "content-security-policy"), file ? vkc::kGamePolicy : vkc::kPagePolicy) << c.request_line;
    EXPECT_NE(Header(a, "cache-control"), "<none>") << c.request_line;
    if (!c.type.empty()) {
      EXPECT_EQ(Header(a, "content-type"), c.type) << c.request_line;
    }
    if (file) {
      EXPECT_EQ(Header(a, "content-encoding"), c.encoding) << c.request_line;
      // Compared inside EXPECT_TRUE so that a mismatch prints a size and not a whole binary body.
      EXPECT_TRUE(a.body == dir.Read(c.body_file)) << c.request_line << ": " << a.body.size() << " bytes";
    }
    EXPECT_EQ(a.body.find("not for the web"), std::string::npos) << c.request_line;
  }
  EXPECT_EQ(server.Send("GET /play/contest-server.txt").body, base + "\n");
  EXPECT_EQ(Header(server.Send("GET /play/contest-server.txt"), "cache-control"), "no-store");
  EXPECT_EQ(Header(server.Send("GET /play?seed=3"), "location"), "/play/?seed=3");
  EXPECT_NE(server.Send("GET /").body.find("href=\"/play/\""), std::string::npos);

  // The validator over the wire: the same body again is a 304 with no body.
  const HttpAnswer first = server.Send("GET /play/" + std::string(kScript), "Accept-Encoding: gzip\r\n");
  EXPECT_EQ(Header(first, "cache-control"), vkc::kImmutableCaching);
  EXPECT_EQ(Header(first, "vary"), "Accept-Encoding");
  // The tag is sent with the same Accept-Encoding as before: it names the gzip body, and a client
  // that would now get another body must not be told that it has the right one.
  const HttpAnswer again = server.Send("GET /play/" + std::string(kScript),
                                       "Accept-Encoding: gzip\r\nIf-None-Match: " + Header(first, "etag") + "\r\n");
  EXPECT_EQ(again.status, 304);
  EXPECT_EQ(again.body, "");
  EXPECT_EQ(Header(again, "etag"), Header(first, "etag"));
  EXPECT_EQ(Header(again, "content-security-policy"), vkc::kGamePolicy);
  const HttpAnswer page = server.Send("GET /play/");
  // no-cache lets the browser keep the page but makes it ask before each use, and the 304 below is
  // the short answer to that.
  EXPECT_EQ(Header(page, "cache-control"), "no-cache");
  EXPECT_EQ(server.Send("GET /play/", "If-None-Match: " + Header(page, "etag") + "\r\n").status, 304);

  // curl, as a client that decodes what it asked for: the page itself, and a HEAD with no body.
  const std::string curl = "curl -s --noproxy '*' ";
  // --noproxy '*' keeps a proxy set in the environment from taking these local requests.
  // --compressed makes curl undo the gzip, so the text must match the plain file although
  // compressed bytes travelled.
  const std::string decoded =
      e2e::Capture(curl + "--compressed -H 'Accept-Encoding: gzip' " + base + "/play/" + kScript);
  EXPECT_TRUE(decoded + "\n" == dir.Read(script)) << decoded.size() << " bytes (Capture drops the last newline)";
  // -I sends HEAD and no encoding is asked for, so the length announced must be that of the plain
  // module, not of its .gz.
  const std::string head = e2e::Capture(curl + "-I " + base + "/play/" + kModule);
  EXPECT_NE(head.find("Content-Length: " + std::to_string(dir.Read(std::string("site/") + kModule).size())),
            std::string::npos)
      << head;
  EXPECT_NE(head.find("Content-Type: application/wasm"), std::string::npos) << head;

  // SIGTERM must end in an ordinary exit with code 0, not in death by the signal.
  EXPECT_TRUE(e2e::ExitedWith(server.child->Stop(), 0)) << server.Output();
}

// The page for the projector, rendered as a browser would draw it and read by a QR decoder.
std::string DecodeQr(const TempDir& dir, const std::string& page, std::size_t which = 0) {
  std::size_t at = 0;
  // Walks to the drawing with index which, counting from 0. A later search starts one character
  // past the last hit: with which = 1 and the first drawing at 100, the second search starts at
  // 101.
  for (std::size_t i = 0; i <= which; ++i) {
    at = page.find("<svg", i == 0 ? 0 : at + 1);
    if (at == std::string::npos) return "<no svg>";
  }
  const std::size_t end = page.find("</svg>", at);
  dir.Write("qr.svg", page.substr(at, end + 6 - at));
  // --raw prints the content alone, without the kind of code in front. The && matters when a test
  // decodes twice in one folder: if the second conversion fails, the picture left by the first is
  // not read in its place.
  const std::string decoded = e2e::Capture("rsvg-convert -w 600 -b white '" + dir.File("qr.svg") + "' -o '" +
                                           dir.File("qr.png") + "' && zbarimg -q --raw '" + dir.File("qr.png") + "'");
  // Drops the newlines at the end. If there is nothing else, find_last_not_of gives npos, and npos
  // + 1 is 0, so the result is empty.
  return decoded.substr(0, decoded.find_last_not_of('\n') + 1);
}

// The class's words are one of the kept settings: given once, they stay for the next start;
// a changed file given again replaces them; none gives the level its own words back.
TEST(ClassOverTheWire, TheClassWordsAreKeptFromStartToStartUntilReplacedOrCleared) {
  const TempDir dir;
  server_test::WriteSite(dir.File("site"), dir.File("outside"));
  dir.Write("words.txt", "くるま\t車\nばす\tバス\n");
  // Runs one whole start: serve, fetch the class's words, stop, and sum it up in one string. That
  // is the status in angle brackets if there is no list, else the kids' writings and the number of
  // words told in the start lines.
  const auto words_at = [&](const std::vector<std::string>& more) {
    std::vector<std::string> args = {"--site", dir.File("site")};
    args.insert(args.end(), more.begin(), more.end());
    Server server(dir, VOLKARIN_CONTEST_EXE, args);
    // EXPECT rather than ASSERT, as a failed ASSERT returns nothing and this lambda must return a
    // string.
    EXPECT_NE(server.port(), 0) << server.Output();
    const HttpAnswer a = server.Send("GET /play/class-words.json");
    EXPECT_TRUE(e2e::ExitedWith(server.child->Stop(), 0)) << server.Output();
    if (a.status != 200) return std::string("<") + std::to_string(a.status) + ">";
    const std::string out = server.Output();
    const auto said = out.find(" words this week");
    // The number stands between the last slash before the phrase and the phrase itself. In "/ 2
    // words this week" the slash is at 0 and the phrase, with its leading space, at 3: the text
    // starts at 0 + 2 and is 3 - 0 - 2 = 1 long, "2".
    return nlohmann::json::parse(a.body).at("files").at("writings_k.txt").get<std::string>() + " | " +
           (said == std::string::npos ? std::string("?")
                                      : out.substr(out.rfind('/', said) + 2, said - out.rfind('/', said) - 2)) +
           " words this week";
  };
  EXPECT_EQ(words_at({}), "<404>");
  const std::string given = words_at({"--words", dir.File("words.txt")});
  // rfind with position 0 matches at the very start or not at all. The file was written with \n
  // and comes back with \r\n.
  EXPECT_EQ(given.rfind("くるま\t車\r\nばす\tバス\r\n | 2 words this week", 0), 0u) << given;
  dir.Write("words.txt", "ふね\t船\n");  // changed on disk, not given: the kept list plays on
  EXPECT_NE(words_at({}).find("くるま"), std::string::npos);
  EXPECT_NE(words_at({"--words", dir.File("words.txt")}).find("ふね\t船"), std::string::npos);
  EXPECT_EQ(words_at({"--words", "none"}), "<404>");
  // The clearing is kept as well: a start without the option does not bring the list back.
  EXPECT_EQ(words_at({}), "<404>");
}

// One level for a class: with no level given or kept, a class with its own words starts new
// devices where its words are dealt (the kids'), and the start lines, /class, the level file and
// the words file all say that one level; a level given, or kept from the last start, rules both.
TEST(ClassOverTheWire, TheLevelNewDevicesStartOnIsTheLevelTheClassWordsAreDealtAt) {
  // Each inner list holds the arguments of one start, so an empty one is a start with nothing
  // said, not a missing start. level and words tell what must hold in the last start.
  const struct {
    const char* what;
    std::vector<std::vector<std::string>> starts;  // the last one is looked at
    char level;
    bool words;
  } cases[] = {
      {"words, no level", {{"--words", "words.txt"}}, 'k', true},
      {"words, the adults' level", {{"--words", "words.txt", "--level", "adults"}}, 'a', true},
      {"words and the kids' level", {{"--words", "words.txt", "--level", "k"}}, 'k', true},
      {"no words, no level", {{}}, 'a', false},
      {"words kept, no level", {{"--words", "words.txt"}, {}}, 'k', true},
      {"words kept, the adults' level given now", {{"--words", "words.txt"}, {"--level", "a"}}, 'a', true},
      {"the adults' level kept, words given now", {{"--level", "a"}, {"--words", "words.txt"}}, 'a', true},
      {"words cleared", {{"--words", "words.txt"}, {"--words", "none"}}, 'a', false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new folder for each case, or the settings kept by one would rule the next.
    const TempDir dir;
    server_test::WriteSite(dir.File("site"), dir.File("outside"));
    dir.Write("words.txt", "くるま\t車\nばす\tバス\n");
    for (std::size_t i = 0; i < c.starts.size(); ++i) {
      std::vector<std::string> args = {"--site", dir.File("site")};
      for (const auto& a : c.starts[i]) args.push_back(a == "words.txt" ? dir.File(a) : a);
      Server server(dir, VOLKARIN_CONTEST_EXE, args);
      ASSERT_NE(server.port(), 0) << server.Output();
      // Earlier starts are there for what they leave in the store. Each is stopped before the next
      // one opens the same file.
      if (i + 1 < c.starts.size()) {
        EXPECT_TRUE(e2e::ExitedWith(server.child->Stop(), 0));
        continue;
      }
      const bool kids = c.level == 'k';
      EXPECT_EQ(server.Send("GET /play/contest-level.txt").body, std::string(1, c.level) + "\n");
      const HttpAnswer words = server.Send("GET /play/class-words.json");
      const std::string page = server.Send("GET /class").body;
      EXPECT_NE(page.find(std::string("はじめてつなぐ端末は") + (kids ? "こども" : "おとな") + "の部で始まります"),
                std::string::npos);
      EXPECT_TRUE(e2e::ExitedWith(server.child->Stop(), 0));
      const std::string out = server.Output();
      EXPECT_NE(out.find(std::string("a device new to this server starts on: ") + (kids ? "kids" : "adults")),
                std::string::npos)
          << out;
      if (!c.words) {
        EXPECT_EQ(words.status, 404);
        continue;
      }
      // ASSERT, because parsing the text of a refusal as JSON would throw.
      ASSERT_EQ(words.status, 200);
      EXPECT_EQ(nlohmann::json::parse(words.body).at("level"), std::string(1, c.level));
      EXPECT_NE(page.find(std::string("今週のことば 2こ（") + (kids ? "こども" : "おとな") + "の部）"),
                std::string::npos);
      EXPECT_NE(out.find(std::string(" words this week (") + (kids ? "kids" : "adults") + " level)"), std::string::npos)
          << out;
    }
  }
}

TEST(ClassOverTheWire, TheProjectorsQrCodeReadsAsTheAddressThePupilsOpen) {
  ASSERT_EQ(::access("/usr/bin/rsvg-convert", X_OK), 0) << "rsvg-convert is needed (librsvg2-bin, [server])";
  ASSERT_EQ(::access("/usr/bin/zbarimg", X_OK), 0) << "zbarimg is needed (zbar-tools, [server])";
  const TempDir dir;
  server_test::WriteSite(dir.File("site"), dir.File("outside"));
  Server server(dir, VOLKARIN_CONTEST_EXE, {"--site", dir.File("site"), "--title", "3年2組 スコア大会"});
  ASSERT_NE(server.port(), 0) << server.Output();
  static const std::regex printed_line(R"(\npupils open (\S+)\n)");
  std::smatch printed;
  const std::string output = server.Output();
  ASSERT_TRUE(std::regex_search(output, printed, printed_line)) << output;

  const HttpAnswer page = server.Send("GET /class");
  ASSERT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("3年2組 スコア大会"), std::string::npos);
  EXPECT_NE(page.body.find(">" + printed[1].str() + "<"), std::string::npos) << "in large type, as printed";
  EXPECT_EQ(DecodeQr(dir, page.body), printed[1].str());

  // Reached under another name (the proxy's, a long IPv6 address): the code of that address.
  for (const std::string host : {"contest.example.org", "[2001:db8:1234:5678:9abc:def0:1234:5678]:65535"}) {
    const HttpAnswer named =
        server_test::Exchange(server.port(), "GET /class HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n");
    // The IPv6 case is the long one: its address comes to 59 characters, against 28 for the
    // loopback address with a five-digit port, so the code must hold more and still be readable.
    EXPECT_EQ(DecodeQr(dir, named.body), "http://" + host + "/play/") << host;
  }
  EXPECT_TRUE(e2e::ExitedWith(server.child->Stop(), 0)) << server.Output();
}

// A teacher's class: its projector page's QR code reads as the class's own game, and the game's
// entry, posted where the game's own code puts it from the class's contest address, is ranked in
// that class and nowhere else.
TEST(ClassOverTheWire, AClassesQrCodeIsItsOwnGameAndItsGamePostsToIt) {
  const TempDir dir;
  server_test::WriteSite(dir.File("site"), dir.File("outside"));
  // Declared outside the block below, whose end closes the store before the server opens the same
  // file.
  std::string code;
  {
    vkc::SqliteStore store(dir.File("contest.sqlite"), true);
    vkc::ClassSettings settings;
    settings.title = "1年1組";
    code = store.Make(7, settings).code;
  }
  Server server(dir, VOLKARIN_CONTEST_EXE, {"--site", dir.File("site")});
  ASSERT_NE(server.port(), 0) << server.Output();
  const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
  const HttpAnswer page = server.Send("GET /c/" + code + "/");
  ASSERT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("1年1組"), std::string::npos);
  EXPECT_NE(page.body.find(code), std::string::npos);
  EXPECT_EQ(DecodeQr(dir, page.body), base + "/c/" + code + "/play/");
  const HttpAnswer named = server_test::Exchange(
      server.port(), "GET /c/" + code + "/ HTTP/1.1\r\nHost: school.example\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(DecodeQr(dir, named.body), "http://school.example/c/" + code + "/play/");

  const HttpAnswer address = server.Send("GET /c/" + code + "/play/contest-server.txt");
  ASSERT_EQ(address.status, 200);
  ASSERT_EQ(address.body, base + "/c/" + code + "\n");
  // The address without its newline goes through the game's own URL builder. Then base is cut off,
  // since the request needs the path alone: with a base of 22 characters, what is left starts at
  // index 22, with /c/.
  const std::string script = contest::ScriptUrl(address.body.substr(0, address.body.size() - 1), 0).substr(base.size());
  const HttpAnswer entered =
      server_test::Post(server.port(), script, server_test::EntryBody("Hanako", 700), "Accept: application/json\r\n");
  EXPECT_EQ(entered.status, 200) << entered.body;
  EXPECT_NE(server.Send("GET /c/" + code + "/api/ranking/k.json").body.find("Hanako"), std::string::npos);
  EXPECT_EQ(server.Send("GET /api/ranking/k.json").body, "[]");
  EXPECT_TRUE(e2e::ExitedWith(server.child->Stop(), 0)) << server.Output();
}

TEST(ClassOverTheWire, AnInstalledServerFindsTheSiteBesideItAndWithoutOneSaysThereIsNoGame) {
  const TempDir dir;
  // An install in a folder of its own: <prefix>/bin/volkarin-contest, a copy, not the built file.
  fs::create_directories(dir.File("prefix/bin"));
  // A copy and not a link: a link leads back to the built server, which looks in the source tree
  // first, and a site there would hide what is tested here.
  fs::copy_file(VOLKARIN_CONTEST_EXE, dir.File("prefix/bin/volkarin-contest"));
  fs::permissions(dir.File("prefix/bin/volkarin-contest"), fs::perms::owner_all);
  const std::string installed = dir.File("prefix/bin/volkarin-contest");
  {
    Server server(dir, installed, {});
    ASSERT_NE(server.port(), 0) << server.Output();
    EXPECT_NE(server.Output().find("\nno game at /play/: no site folder (--site DIR, the web build's site)\n"),
              std::string::npos)
        << server.Output();
    EXPECT_EQ(server.Send("GET /play/").status, 404);
    EXPECT_EQ(server.Send("GET /class").status, 404);
    EXPECT_EQ(server.Send("GET /").body.find("/play/"), std::string::npos);
    EXPECT_TRUE(e2e::ExitedWith(server.child->Stop(), 0)) << server.Output();
  }
  // From prefix/bin the server looks in prefix/share, so the same program started again without
  // arguments must now find a game.
  server_test::WriteSite(dir.File("prefix/share/volkarin-contest/site"), dir.File("outside"));
  {
    Server server(dir, installed, {});
    ASSERT_NE(server.port(), 0) << server.Output();
    EXPECT_NE(
        server.Output().find("\nthe game at /play/ from " + dir.File("prefix/share/volkarin-contest/site") + "\n"),
        std::string::npos)
        << server.Output();
    EXPECT_EQ(server.Send("GET /play/").body, dir.Read("prefix/share/volkarin-contest/site/index.html"));
    EXPECT_TRUE(e2e::ExitedWith(server.child->Stop(), 0)) << server.Output();
  }
}

TEST(ClassOverTheWire, ASiteThatCannotBeServedStopsTheStartInOneLineWithNothingChanged) {
  const TempDir dir;
  dir.Write("a-file", "x");
  fs::create_directories(dir.File("no-page"));
  // A list of the page's script hashes that would open the policy to any inline script.
  fs::create_directories(dir.File("open-policy"));
  dir.Write("open-policy/index.html", "<script>start()</script>");
  // The lines of this list end up in the policy's script rule, so one that is no hash must stop
  // the start instead of being passed on.
  dir.Write(std::string("open-policy/") + vkc::kScriptHashesFile, "'unsafe-inline'\n");
  const struct {
    std::string site, says;
  } cases[] = {
      {dir.File("missing"), "No such file or directory"},
      {dir.File("a-file"), "Not a directory"},
      {dir.File("no-page"), "no index.html"},
      {dir.File("open-policy"), std::string(vkc::kScriptHashesFile) + ": line 1 is not sha256-<base64>"},
  };
  for (const auto& c : cases) {
    // Run through the shell to its end, as no port is expected. Errors and output go to separate
    // files, since one must hold the single line and the other stay empty.
    const std::string command = std::string(VOLKARIN_CONTEST_EXE) + " serve --listen 127.0.0.1:0 --db '" +
                                dir.File("contest.sqlite") + "' --site '" + c.site + "' 2>'" + dir.File("err.txt") +
                                "' >'" + dir.File("out.txt") + "' </dev/null";
    const int status = std::system(command.c_str());
    // The status from std::system is not the exit code itself: WIFEXITED rules out death by a
    // signal before the code is taken out.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << c.site;
    const std::string err = dir.Read("err.txt");
    EXPECT_EQ(err.rfind("volkarin-contest: --site " + c.site + ": ", 0), 0u) << err;
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
    // The first newline must be the last character, which makes it one line. Empty text would pass
    // here, as npos equals 0 - 1, but it fails the prefix check above.
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
    EXPECT_EQ(dir.Read("out.txt"), "");
    EXPECT_FALSE(dir.Exists("contest.sqlite")) << "no store made";
  }
}

TEST(ClassPackage, TheServerPackageCarriesTheSiteAndItsServerServesItUntoldAndLintianStaysQuiet) {
  const TempDir dir;
  server_test::WriteSite(dir.File("site"), dir.File("outside"));
  // The links and the pipe are the server's tests, not a site anyone builds.
  for (const char* odd : {"link-out", "dir-out", "link-in", "pipe"}) fs::remove(dir.File(std::string("site/") + odd));
  const std::string out = dir.File("package");
  // cpack's own output is thrown away and its exit code echoed, as Capture hands back text.
  // VOLKARIN_WEB_SITE points the packing at the small site.
  const std::string pack = e2e::Capture("cd '" + dir.path() + "' && VOLKARIN_WEB_SITE='" + dir.File("site") + "' '" +
                                        VOLKARIN_CPACK "' -G DEB --config '" + std::string(VOLKARIN_BUILD_DIR) +
                                        "/CPackConfig.cmake' -B '" + out + "' >/dev/null 2>&1; echo status=$?");
  ASSERT_NE(pack.find("status=0"), std::string::npos) << pack;
  const std::string deb = out + "/volkarin-contest-server_1.05_amd64.deb";
  // Capture drops the last newline, and line_of needs one after each path, so it is put back.
  const std::string listing = e2e::Capture("dpkg-deb -c '" + deb + "'") + "\n";
  // Gives what dpkg-deb prints before the path, starting with mode and owner. The space before the
  // path and the newline after it make the match exact, so index.html does not find index.html.gz.
  // On the first line rfind gives npos, and npos + 1 is 0, the start of the listing.
  const auto line_of = [&](const std::string& path) {
    const auto at = listing.find(" ./usr/share/volkarin-contest/site/" + path + "\n");
    if (at == std::string::npos) return std::string("<missing>");
    const auto start = listing.rfind('\n', at) + 1;
    return listing.substr(start, at - start);
  };
  for (const std::string& file :
       {std::string("index.html"), std::string("index.html.gz"), std::string(kScript), std::string(kScript) + ".gz",
        std::string(kScript) + ".br", std::string(kModule), std::string(kModule) + ".gz",
        std::string("manifest.webmanifest"), std::string("icons/icon-192.png"), std::string("sounds/cardspin.wav")}) {
    // A leading dash is a plain file; its mode must be 0644 and its owner root, whoever built the
    // package.
    EXPECT_EQ(line_of(file).rfind("-rw-r--r-- root/root ", 0), 0u) << file << "\n" << listing;
  }
  EXPECT_EQ(listing.find(".hidden"), std::string::npos) << listing;
  EXPECT_EQ(e2e::Capture("dpkg-deb -c '" + out + "/volkarin_1.05_amd64.deb' | grep -c volkarin-contest/site"), "0")
      << "the game's package has no site";

  // The server from the package, with no --site, serves the site from the package.
  ASSERT_EQ(std::system(("dpkg-deb -x '" + deb + "' '" + dir.File("root") + "'").c_str()), 0);
  {
    Server server(dir, dir.File("root/usr/bin/volkarin-contest"), {});
    ASSERT_NE(server.port(), 0) << server.Output();
    EXPECT_EQ(server.Send("GET /play/" + std::string(kModule)).body, dir.Read(std::string("site/") + kModule));
    EXPECT_TRUE(e2e::ExitedWith(server.child->Stop(), 0)) << server.Output();
  }

  ASSERT_EQ(::access("/usr/bin/lintian", X_OK), 0) << "lintian is needed (scripts/packages.txt)";
  const std::string lint = e2e::Capture("lintian --allow-root '" + deb + "' 2>&1; echo status=$?");
  std::istringstream lines(lint);
  for (std::string line; std::getline(lines, line);) {
    // E: is an error and W: a warning; each such line fails by itself, and lines of other kinds
    // pass.
    EXPECT_FALSE(line.rfind("E: ", 0) == 0 || line.rfind("W: ", 0) == 0) << line;
  }
  EXPECT_NE(lint.find("status=0"), std::string::npos) << lint;
}

}  // namespace
