// The game at /play/, its contest address and the projector page, answered as functions of the
// request: a small site on disk, the real handlers in front of it, no socket.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <thread>

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include "server/addresses.h"
#include "server/classroom.h"
#include "server/handlers.h"
#include "server/site_folder.h"
#include "server/sqlite_store.h"
#include "server/static_site.h"
#include "tests/server/support/site.h"
#include "tests/support/game_fixture.h"

namespace {

namespace fs = std::filesystem;
using server_test::kModule;
using server_test::kScript;

// The comparison is exact and the handlers write these names with capitals, so Cache-Control is
// asked for here where the test over the wire asks for cache-control. The first match wins.
std::string Header(const vkc::Response& r, const std::string& name) {
  for (const auto& [n, v] : r.headers) {
    if (n == name) return v;
  }
  return "<none>";
}

// An answer holds its bytes in one of two places: shared_body if it is set, else body. Tests that
// may meet either go through this.
std::string BodyOf(const vkc::Response& r) { return r.shared_body ? *r.shared_body : r.body; }

// What libmicrohttpd hands over as the path: the target without its query, %XX decoded, cut
// at a NUL.
std::string DecodedPath(const std::string& target) {
  const std::string raw = target.substr(0, target.find('?'));
  std::string out;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    // Both digits must be there: %2 at the very end and %zz stay as written. The casts are needed
    // because isxdigit takes no negative values, and a byte of UTF-8 may be one as a plain char.
    if (raw[i] == '%' && i + 2 < raw.size() && std::isxdigit(static_cast<unsigned char>(raw[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(raw[i + 2]))) {
      // %2e gives 0x2e, a dot. Two more characters are skipped here and the third by the loop, so
      // decoding happens once: %252e becomes %2e and not a dot.
      out += static_cast<char>(std::stoi(raw.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += raw[i];
    }
  }
  // index.html%00.png ends up as index.html, a file that exists, so the handlers cannot tell the
  // two apart by the path and need the target as well.
  return out.substr(0, out.find('\0'));
}

class FixedClock final : public vkc::Clock {
 public:
  // The epoch, 1970-01-01T00:00:00Z. The ranking test sets its opening and closing times against
  // it.
  std::chrono::system_clock::time_point Now() const override { return {}; }
};

// Requests built in memory go straight to the handlers, with a real store and site behind them.
// Members are destroyed in the reverse order of their declaration: the handlers go before the
// classroom, clock and store they were given, and the folder with the files goes last.
class Classroom : public ::testing::Test {
 protected:
  void SetUp() override {
    server_test::WriteSite(dir.File("site"), dir.File("outside"));
    std::string error;
    site = vkc::StaticSite::Load(dir.File("site"), error);
    ASSERT_TRUE(site) << error;
    Attach(&*site);
  }
  // May be called again within a test to change the site, addresses, level or period. The store is
  // a member and stays, so entries made before a call are still ranked after it. Until the new
  // handlers are made, the old ones have a classroom that is gone, so nothing may be asked in
  // between.
  void Attach(const vkc::StaticSite* served, std::vector<std::string> pupil_pages = {"http://192.168.1.20:8080/play/"},
              vkc::Level level = vkc::Level::kAdults, vkc::ContestConfig config = {}) {
    classroom =
        std::make_unique<vkc::Classroom>(served, std::move(pupil_pages), "3年2組 <大会>",
                                         std::vector<vkc::AddressRange>{*vkc::AddressRange::Parse("10.0.0.1")}, level);
    handlers = std::make_unique<vkc::Handlers>(store, clock, std::move(config));
    handlers->AttachClassroom(classroom.get());
  }
  // Fills in both forms of the address, target as sent and path as decoded, since the difference
  // between them is what several tests turn on. Header names are given in lower case.
  vkc::Response Get(const std::string& target, std::map<std::string, std::string> headers = {},
                    const std::string& method = "GET", const std::string& peer = "127.0.0.1") {
    vkc::Request r;
    r.method = method;
    r.target = target;
    r.path = DecodedPath(target);
    r.headers = std::move(headers);
    r.peer = peer;
    return handlers->Handle(r);
  }

  TempDir dir;
  vkc::SqliteStore store{dir.File("s.sqlite"), true};
  FixedClock clock;
  std::optional<vkc::StaticSite> site;
  std::unique_ptr<vkc::Classroom> classroom;
  std::unique_ptr<vkc::Handlers> handlers;
};

TEST_F(Classroom, EachFileWithItsTypeItsCachingAndTheBodyTheClientAccepts) {
  const std::string script = std::string("site/") + kScript;
  const std::string module = std::string("site/") + kModule;
  // An empty accept_encoding leaves the header out. The script's rows show the choice: q=0 rules a
  // coding out, the higher q wins (gzip at 0.5 over br at 0.4), and on a tie, as with a plain list
  // or a star, br goes before gzip. The module is expected as gzip even from a client that takes
  // br.
  const struct {
    std::string target, accept_encoding;
    std::string type, cache, encoding, body_file;
    bool varies;
  } cases[] = {
      {"/play/", "", "text/html; charset=utf-8", "no-cache", "<none>", "site/index.html", true},
      {"/play/?seed=5&today=2027-01-10", "gzip, deflate", "text/html; charset=utf-8", "no-cache", "gzip",
       "site/index.html.gz", true},
      {"/play/index.html", "identity", "text/html; charset=utf-8", "no-cache", "<none>", "site/index.html", true},
      {"/play/" + std::string(kScript), "gzip, deflate, br", "application/javascript", vkc::kImmutableCaching, "br",
       script + ".br", true},
      {"/play/" + std::string(kScript), "gzip, deflate", "application/javascript", vkc::kImmutableCaching, "gzip",
       script + ".gz", true},
      {"/play/" + std::string(kScript), "br;q=0, gzip", "application/javascript", vkc::kImmutableCaching, "gzip",
       script + ".gz", true},
      {"/play/" + std::string(kScript), "gzip;q=0.5, br;q=0.4", "application/javascript", vkc::kImmutableCaching,
       "gzip", script + ".gz", true},
      {"/play/" + std::string(kScript), "*", "application/javascript", vkc::kImmutableCaching, "br", script + ".br",
       true},
      {"/play/" + std::string(kScript), "gzip;q=0, br;q=0", "application/javascript", vkc::kImmutableCaching, "<none>",
       script, true},
      {"/play/" + std::string(kScript), "GZIP;Q=1", "application/javascript", vkc::kImmutableCaching, "gzip",
       script + ".gz", true},
      {"/play/" + std::string(kModule), "gzip, deflate, br", "application/wasm", vkc::kImmutableCaching, "gzip",
       module + ".gz", true},
      {"/play/" + std::string(kModule), "", "application/wasm", vkc::kImmutableCaching, "<none>", module, true},
      {"/play/manifest.webmanifest", "gzip", "application/manifest+json", "no-cache", "<none>",
       "site/manifest.webmanifest", false},
      {"/play/sw.js", "gzip", "application/javascript", "no-cache", "<none>", "site/sw.js", false},
      {"/play/icons/icon-192.png", "", "image/png", "no-cache", "<none>", "site/icons/icon-192.png", false},
      {"/play/sounds/cardspin.wav", "", "audio/wav", "no-cache", "<none>", "site/sounds/cardspin.wav", false},
      {"/play/words.data", "", "application/octet-stream", "no-cache", "<none>", "site/words.data", false},
      {"/play/lone.txt.gz", "gzip", "application/gzip", "no-cache", "<none>", "site/lone.txt.gz", false},
  };
  for (const auto& c : cases) {
    std::map<std::string, std::string> headers;
    if (!c.accept_encoding.empty()) headers["accept-encoding"] = c.accept_encoding;
    const vkc::Response r = Get(c.target, headers);
    const std::string what = c.target + " (" + c.accept_encoding + ")";
    EXPECT_EQ(r.status, 200) << what;
    EXPECT_EQ(r.content_type, c.type) << what;
    EXPECT_EQ(Header(r, "Cache-Control"), c.cache) << what;
    EXPECT_EQ(Header(r, "Content-Encoding"), c.encoding) << what;
    // Vary is due even when the plain body is sent, as long as the file has a compressed copy;
    // otherwise a shared cache could hand one client's coding to another that did not ask for it.
    EXPECT_EQ(Header(r, "Vary"), c.varies ? "Accept-Encoding" : "<none>") << what;
    EXPECT_EQ(Header(r, "Content-Security-Policy"), vkc::kGamePolicy) << what;
    EXPECT_TRUE(BodyOf(r) == dir.Read(c.body_file)) << what << ": " << BodyOf(r).size() << " bytes";
    EXPECT_NE(Header(r, "ETag"), "<none>") << what;
  }
}

TEST_F(Classroom, AClientHoldingTheSameBodyGets304AndEveryOtherBodyHasItsOwnTag) {
  const std::string target = "/play/" + std::string(kScript);
  const vkc::Response plain = Get(target);
  const vkc::Response gzip = Get(target, {{"accept-encoding", "gzip"}});
  const vkc::Response brotli = Get(target, {{"accept-encoding", "br"}});
  const std::string tag = Header(plain, "ETag");
  // Quotes at both ends make it a strong tag; one starting with W/ would fail here. The unquoted
  // row of the table, cut from 1 to size - 2, counts on them too.
  ASSERT_EQ(tag.front(), '"');
  ASSERT_EQ(tag.back(), '"');
  // With one tag for all codings, a client holding the gzip body could be told that its copy
  // answers a request for the plain one.
  EXPECT_NE(tag, Header(gzip, "ETag"));
  EXPECT_NE(tag, Header(brotli, "ETag"));
  EXPECT_NE(Header(gzip, "ETag"), Header(brotli, "ETag"));

  // The W/ form matches too, since If-None-Match compares weakly, and so do a list that holds the
  // tag and a star. The tag must be that of the body this very request would get, which is why the
  // plain tag with gzip accepted gives 200.
  const struct {
    std::string if_none_match, accept_encoding;
    int status;
  } cases[] = {
      {tag, "", 304},
      {"W/" + tag, "", 304},
      {"\"other\", " + tag, "", 304},
      {"*", "", 304},
      {Header(gzip, "ETag"), "gzip", 304},
      {Header(gzip, "ETag"), "", 200},  // the tag of a body the client would not get now
      {tag, "gzip", 200},
      {"\"other\"", "", 200},
      {tag.substr(1, tag.size() - 2), "", 200},  // unquoted: not an entity tag
      {"", "", 200},
  };
  for (const auto& c : cases) {
    // The header is sent even when its value is empty, which must count as no match.
    std::map<std::string, std::string> headers{{"if-none-match", c.if_none_match}};
    if (!c.accept_encoding.empty()) headers["accept-encoding"] = c.accept_encoding;
    const vkc::Response r = Get(target, headers);
    EXPECT_EQ(r.status, c.status) << c.if_none_match << " / " << c.accept_encoding;
    if (r.status == 304) {
      EXPECT_EQ(BodyOf(r), "");
      EXPECT_EQ(Header(r, "Cache-Control"), vkc::kImmutableCaching);
      EXPECT_EQ(Header(r, "Vary"), "Accept-Encoding");
      EXPECT_NE(Header(r, "ETag"), "<none>");
    }
  }

  // A tag belongs to the bytes: the same bytes read again keep it, changed bytes lose it.
  std::string error;
  auto again = vkc::StaticSite::Load(dir.File("site"), error);
  ASSERT_TRUE(again) << error;
  // The second load is another object read at another time, so an equal tag must come from the
  // content.
  EXPECT_EQ(again->Find(kScript)->plain.etag, site->Find(kScript)->plain.etag);
  // Two slashes change the bytes but not the name. site keeps the tag taken in SetUp, which the
  // new one is held against.
  dir.Write(std::string("site/") + kScript, dir.Read(std::string("site/") + kScript) + "//");
  again = vkc::StaticSite::Load(dir.File("site"), error);
  ASSERT_TRUE(again) << error;
  EXPECT_NE(again->Find(kScript)->plain.etag, site->Find(kScript)->plain.etag);
}

TEST_F(Classroom, NothingOutsideTheSiteNorAnyFolderNorAnythingOddlyNamedIsServed) {
  // Several of these decode to the path of a served file: icons%2ficon-192.png to
  // icons/icon-192.png, index.html%00.png to index.html, /pl%61y/ to /play/. A check of the
  // decoded path alone would serve them, so the target as sent must be judged.
  for (const std::string& target : std::vector<std::string>{
           "/play/../s.sqlite",
           "/play/..%2fs.sqlite",
           "/play/%2e%2e/outside/secret.txt",
           "/play/%2E%2E/outside/secret.txt",
           "/play/.%2e/outside/secret.txt",
           "/play/icons/../index.html",
           "/play/icons/%2e%2e/index.html",
           "/play/./index.html",
           "/play/%2e/index.html",
           "/play//index.html",
           "/play/icons%2ficon-192.png",  // an encoded separator, though the file is there
           "/play/icons%2Ficon-192.png",
           "/play/icons%5cicon-192.png",
           "/play/icons\\icon-192.png",
           "/play/index.html%00.png",
           "/play/index.html%0a",
           "/play/%zzindex.html",
           "/play/index.html%2",
           "/play/link-out",
           "/play/dir-out/secret.txt",
           "/play/link-in",
           "/play/pipe",
           "/play/.hidden",
           "/play/icons",
           "/play/icons/",
           "/play/sounds/",
           "/play/index.html/",
           "/play/" + std::string(kScript) + ".gz",  // a compressed copy is the script, not a file of its own
           "/play/no-such-file.js",
           "/play/contest-server.txt/x",
           "/pl%61y/index.html",
       }) {
    const vkc::Response r = Get(target);
    EXPECT_EQ(r.status, 404) << target;
    EXPECT_EQ(r.body.find("not for the web"), std::string::npos) << target;
    // A refusal must not carry a file's bytes along, whatever its status says.
    EXPECT_EQ(r.shared_body, nullptr) << target;
  }
  // These names are not in the loaded site at all, so their refusal does not hang on the checks of
  // the request.
  EXPECT_EQ(site->Find("link-out"), nullptr);
  EXPECT_EQ(site->Find("dir-out/secret.txt"), nullptr);
  EXPECT_EQ(site->Find("pipe"), nullptr);
  EXPECT_EQ(site->Find(".hidden"), nullptr);
}

TEST_F(Classroom, OnlyGetAndHeadAndThePlainPathRedirectedToTheFolder) {
  EXPECT_EQ(Get("/play/", {}, "HEAD").status, 200);
  const vkc::Response post = Get("/play/", {}, "POST");
  EXPECT_EQ(post.status, 405);
  EXPECT_EQ(Header(post, "Allow"), "GET, HEAD");
  EXPECT_EQ(Get("/class", {}, "PUT").status, 405);
  EXPECT_EQ(Get("/play/contest-server.txt", {{"host", "a.example"}}, "POST").status, 405);
  // A missing file gives 404 whatever the method; 405 is for a name that is there.
  EXPECT_EQ(Get("/play/no-such-file", {}, "POST").status, 404);
  for (const auto& [target, location] : std::vector<std::pair<std::string, std::string>>{
           {"/play", "/play/"}, {"/play?seed=12&ticks=0", "/play/?seed=12&ticks=0"}}) {
    const vkc::Response r = Get(target);
    EXPECT_EQ(r.status, 301) << target;
    EXPECT_EQ(Header(r, "Location"), location);
  }
}

TEST_F(Classroom, TheContestAddressIsThisServerAsTheBrowserReachedIt) {
  const struct {
    std::string host, peer, proto;
    int status;
    std::string body;
  } cases[] = {
      {"127.0.0.1:8080", "127.0.0.1", "", 200, "http://127.0.0.1:8080\n"},
      {"Class.Example.org", "192.168.1.30", "", 200, "http://Class.Example.org\n"},
      {"[::1]:8080", "::1", "", 200, "http://[::1]:8080\n"},
      {"192.168.1.20:8080", "192.168.1.30", "", 200, "http://192.168.1.20:8080\n"},
      {"contest.example.org", "10.0.0.1", "https", 200, "https://contest.example.org\n"},  // the trusted proxy
      {"contest.example.org", "10.0.0.1", "http", 200, "http://contest.example.org\n"},
      {"contest.example.org", "10.0.0.9", "https", 200, "http://contest.example.org\n"},  // anybody else
      {"", "127.0.0.1", "", 400, ""},
      {"-", "127.0.0.1", "", 400, ""},  // no Host at all
      {"evil.example/cgi-bin", "127.0.0.1", "", 400, ""},
      {"user@evil.example", "127.0.0.1", "", 400, ""},
      {"a b", "127.0.0.1", "", 400, ""},
      {"host:0", "127.0.0.1", "", 400, ""},
      {"host:99999", "127.0.0.1", "", 400, ""},
      {"host:", "127.0.0.1", "", 400, ""},
      {"-bad-.example", "127.0.0.1", "", 400, ""},
      {"\"><script>", "127.0.0.1", "", 400, ""},
      {"[::1", "127.0.0.1", "", 400, ""},
  };
  for (const auto& c : cases) {
    std::map<std::string, std::string> headers;
    if (c.host != "-") headers["host"] = c.host;
    if (!c.proto.empty()) headers["x-forwarded-proto"] = c.proto;
    const vkc::Response r = Get("/play/contest-server.txt", headers, "GET", c.peer);
    EXPECT_EQ(r.status, c.status) << c.host;
    // Asked of the refusals too: a stored 400 could otherwise meet the next good request.
    EXPECT_EQ(Header(r, "Cache-Control"), "no-store") << c.host;
    EXPECT_EQ(r.content_type, "text/plain; charset=utf-8");
    if (c.status == 200) {
      EXPECT_EQ(r.body, c.body) << c.host;
    }
  }
  // A contest-server.txt an organiser left in the folder is not what this server answers.
  dir.Write("site/contest-server.txt", "http://elsewhere.example\n");
  std::string error;
  auto with_file = vkc::StaticSite::Load(dir.File("site"), error);
  ASSERT_TRUE(with_file) << error;
  // with_file is a local of this test, so the handlers may be asked nothing more once the body has
  // ended.
  Attach(&*with_file);
  EXPECT_EQ(Get("/play/contest-server.txt", {{"host", "127.0.0.1:8080"}}).body, "http://127.0.0.1:8080\n");
}

TEST_F(Classroom, TheProjectorPageShowsTheAddressPupilsCanReach) {
  // Opened on the laptop itself: the addresses found at start.
  Attach(&*site, {"http://192.168.1.20:8080/play/", "http://[2001:db8::20]:8080/play/"});
  vkc::Response r = Get("/class", {{"host", "localhost:8080"}});
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.content_type, "text/html; charset=utf-8");
  EXPECT_NE(r.body.find(">http://192.168.1.20:8080/play/<"), std::string::npos) << r.body;
  EXPECT_NE(r.body.find(">http://[2001:db8::20]:8080/play/<"), std::string::npos);
  EXPECT_NE(r.body.find("3年2組 &lt;大会&gt;"), std::string::npos) << "the title, escaped";
  EXPECT_EQ(r.body.find("<大会>"), std::string::npos);
  std::size_t codes = 0;
  for (std::size_t at = r.body.find("<svg"); at != std::string::npos; at = r.body.find("<svg", at + 1)) ++codes;
  EXPECT_EQ(codes, 2u);
  EXPECT_EQ(r.body.find("<script"), std::string::npos);
  EXPECT_EQ(r.body.find("<img"), std::string::npos);
  // The handlers leave this header to the layer that sends the answer; over the wire the process
  // test finds the page policy on /class.
  EXPECT_EQ(Header(r, "Content-Security-Policy"), "<none>") << "the server's page policy, as every page";

  // All of 127.0.0.0/8 is this machine (127.0.1.1 is the address Debian gives its own name).
  for (const std::string host : {"127.0.0.1:8080", "127.0.1.1:8080", "127.1.1.1", "127.255.255.254:80", "[::1]:8080",
                                 "LOCALHOST", "class.localhost:8080", "", "a/b"}) {
    // In each of these the Host is no use to a pupil: it names this very machine, or is empty, or
    // is no host at all. The page then falls back on the addresses found at the start.
    r = Get("/class", {{"host", host}});
    EXPECT_NE(r.body.find(">http://192.168.1.20:8080/play/<"), std::string::npos) << host;
  }
  // Reached by a name or an address the pupils share: that one, and only that one.
  r = Get("/class", {{"host", "laptop.local:8080"}});
  EXPECT_NE(r.body.find(">http://laptop.local:8080/play/<"), std::string::npos) << r.body;
  EXPECT_EQ(r.body.find("192.168.1.20"), std::string::npos);
  r = Get("/class", {{"host", "contest.example.org"}, {"x-forwarded-proto", "https"}}, "GET", "10.0.0.1");
  EXPECT_NE(r.body.find(">https://contest.example.org/play/<"), std::string::npos) << r.body;
}

TEST_F(Classroom, TheStartSaysWhereTheGameIsWhatPupilsOpenAndWhenOnlyThisMachineCan) {
  Attach(&*site, {"http://192.168.1.20:8080/play/", "http://[2001:db8::20]:8080/play/"});
  // There is a pupils line for each address, while the two projector lines name the first address
  // alone. The list is compared whole, so the hint about this machine must be absent here.
  EXPECT_EQ(classroom->StartLines(),
            (std::vector<std::string>{
                "the game at /play/ from " + dir.File("site"), "pupils open http://192.168.1.20:8080/play/",
                "pupils open http://[2001:db8::20]:8080/play/", "for the projector: http://192.168.1.20:8080/class",
                "the ranking for the projector: http://192.168.1.20:8080/class/ranking"}));
  // With nothing but loopback addresses the hint appears, as the last line.
  Attach(&*site, {"http://127.0.0.1:8080/play/", "http://[::1]:8080/play/"});
  EXPECT_EQ(classroom->StartLines().back(), "only this machine can open it: --listen 0.0.0.0:PORT lets the class in");
}

TEST_F(Classroom, WithoutASiteThereIsNoGameNoProjectorPageAndNoLink) {
  EXPECT_NE(Get("/").body.find("href=\"/play/\""), std::string::npos);
  EXPECT_NE(Get("/").body.find("href=\"/class\""), std::string::npos);
  // No site, but still a classroom: its one start line must say why there is no game.
  Attach(nullptr);
  for (const char* target : {"/play/", "/play", "/play/index.html", "/class", "/play/contest-server.txt"}) {
    EXPECT_EQ(Get(target, {{"host", "127.0.0.1"}}).status, 404) << target;
  }
  EXPECT_EQ(Get("/").status, 200);
  EXPECT_EQ(Get("/").body.find("/play/"), std::string::npos);
  EXPECT_EQ(classroom->StartLines(),
            std::vector<std::string>{"no game at /play/: no site folder (--site DIR, the web build's site)"});
}

TEST(StaticSiteLoad, AFolderThatIsNoSiteIsRefusedWithItsReason) {
  const TempDir dir;
  dir.Write("plain-file", "x");
  std::filesystem::create_directories(dir.File("no-page/sub"));
  dir.Write("no-page/sub/index.html", "not at the top");
  std::string deep = dir.File("deep");
  // Eighteen folders inside each other pass the limit of 16. The index.html at the top makes sure
  // that depth, not a missing page, is the reason for the refusal.
  for (int i = 0; i < 18; ++i) deep += "/d";
  std::filesystem::create_directories(deep);
  dir.Write("deep/index.html", "x");
  std::filesystem::create_directories(dir.File("linked-page"));
  // A link does not count as the page, even though its target is an existing file.
  std::filesystem::create_symlink(dir.File("plain-file"), dir.File("linked-page/index.html"));
  const struct {
    std::string folder, says;
  } cases[] = {
      {dir.File("missing"), "No such file or directory"},
      {dir.File("plain-file"), "Not a directory"},
      {dir.File("no-page"), "no index.html"},
      {dir.File("linked-page"), "no index.html"},
      {dir.File("deep"), "deeper than 16"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(vkc::StaticSite::Load(c.folder, error)) << c.folder;
    EXPECT_NE(error.find("--site " + c.folder + ": "), std::string::npos) << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    // The start reports this text in one line, so it must not bring a newline of its own.
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

TEST(StaticSiteLoad, ThePagesOwnScriptsAreAllowedByTheirHashesAndNothingElse) {
  // A build that wrote scripts inside its page lists their hashes beside it: every answer's
  // policy allows exactly those, and the list itself is no file of the site.
  const std::string a = "sha256-" + std::string(43, 'A') + "=";
  // Both values have 44 characters after the prefix, 43 + 1 in a and 20 + 2 + 22 here; b brings in
  // the + and / of base64.
  const std::string b = "sha256-" + std::string(20, 'z') + "+/" + std::string(22, '9');
  const TempDir dir;
  fs::create_directories(dir.File("site"));
  dir.Write("site/index.html", "<script>start()</script>");
  dir.Write("site/game.0123456789ab.js", "game()");
  // Written with both kinds of line end and an empty line at the end, none of which may count as a
  // fault.
  dir.Write(std::string("site/") + vkc::kScriptHashesFile, a + "\r\n" + b + "\n\n");
  std::string error;
  const auto site = vkc::StaticSite::Load(dir.File("site"), error);
  ASSERT_TRUE(site) << error;
  std::string expected = vkc::kGamePolicy;
  // 17 is the length of script-src 'self' with its quotes. The hashes follow in the order of the
  // file, each in quotes as the policy's syntax demands.
  expected.replace(expected.find("script-src 'self'"), 17, "script-src 'self' '" + a + "' '" + b + "'");
  for (const std::string file : {"index.html", "game.0123456789ab.js"}) {
    vkc::Request request;
    request.method = "GET";
    EXPECT_EQ(Header(site->Answer(request, file), "Content-Security-Policy"), expected) << file;
  }
  EXPECT_EQ(site->Find(vkc::kScriptHashesFile), nullptr);

  // Anything but a hash in the list would change what the policy allows: the site is refused,
  // with the line.
  const std::string refused[] = {
      a + " 'unsafe-inline'",
      "'unsafe-inline'",
      "sha256-" + std::string(43, 'A'),
      "sha384-" + std::string(44, 'A'),
      "sha256-" + std::string(43, 'A') + ";",
      "sha256-=" + std::string(43, 'A'),
      "https://example.org/x.js",
  };
  for (std::size_t i = 0; i < std::size(refused); ++i) {
    const std::string folder = "bad" + std::to_string(i);
    fs::create_directories(dir.File(folder));
    dir.Write(folder + "/index.html", "<script>start()</script>");
    dir.Write(folder + "/" + vkc::kScriptHashesFile, a + "\n" + refused[i] + "\n");
    EXPECT_FALSE(vkc::StaticSite::Load(dir.File(folder), error)) << refused[i];
    EXPECT_NE(error.find(std::string(vkc::kScriptHashesFile) + ": line 2"), std::string::npos) << error;
  }
}

TEST(SiteFolder, TheTreesSiteForTheBuiltServerElseTheOneInstalledBesideIt) {
  const TempDir dir;
  std::filesystem::create_directories(dir.File("build/server"));
  std::filesystem::create_directories(dir.File("copy/bin"));
  dir.Write("build/server/volkarin-contest", "the server");
  dir.Write("copy/bin/volkarin-contest", "the server");
  std::filesystem::create_symlink(dir.File("build/server/volkarin-contest"), dir.File("copy/bin/linked"));
  const std::string built = dir.File("build/server/volkarin-contest");
  const std::string tree = dir.File("tree/build-web/site");

  // The arguments are the running program, the built one and the tree's site. For the built server
  // the tree's site comes first, then the share folder beside the program's own: from build/server
  // up to build and down into share.
  EXPECT_EQ(vkc::DefaultSiteFolders(built, built, tree),
            (std::vector<std::string>{tree, dir.File("build/share/volkarin-contest/site")}));
  EXPECT_EQ(vkc::DefaultSiteFolders(dir.File("copy/bin/volkarin-contest"), built, tree),
            std::vector<std::string>{dir.File("copy/share/volkarin-contest/site")})
      << "a copy (an install) looks beside itself only";
  // The link is followed before the comparison, so it counts as the built server.
  EXPECT_EQ(vkc::DefaultSiteFolders(dir.File("copy/bin/linked"), built, tree).front(), tree);
  // With no build known there is no tree to look in, and the installed place is all that is left.
  EXPECT_EQ(vkc::DefaultSiteFolders("/usr/bin/volkarin-contest", "", ""),
            std::vector<std::string>{"/usr/share/volkarin-contest/site"});

  // The first folder with a page is the one; none is no error; --site wins over them all.
  server_test::WriteSite(dir.File("second"), dir.File("outside"));
  std::filesystem::create_directories(dir.File("empty"));
  std::string error;
  // missing and empty are passed over without an error, unlike a folder given with --site.
  auto found = vkc::LoadGameSite("", {dir.File("missing"), dir.File("empty"), dir.File("second")}, error);
  ASSERT_TRUE(found) << error;
  EXPECT_EQ(found->folder(), dir.File("second"));
  // No site together with an empty error means that there is none, which is not a failure; a
  // caller must look at both.
  EXPECT_FALSE(vkc::LoadGameSite("", {dir.File("missing"), dir.File("empty")}, error));
  EXPECT_EQ(error, "");
  // A folder named outright is final: second has a page, but it is not tried.
  EXPECT_FALSE(vkc::LoadGameSite(dir.File("empty"), {dir.File("second")}, error));
  EXPECT_NE(error.find("no index.html"), std::string::npos) << error;
}

TEST(PupilAddresses, EveryNetworkOfTheMachineNeverTheWildcardLoopbackOnlyWhenAlone) {
  const std::vector<vkc::NetworkAddress> machine = {
      {"lo", false, "127.0.0.1", true, true},       {"lo", true, "::1", true, true},
      {"eth0", false, "192.168.1.20", true, false}, {"eth0", true, "fe80::a00:27ff:fe4e:66a1", true, false},
      {"eth0", true, "2001:db8::20", true, false},  {"docker0", false, "172.17.0.1", false, false},  // up, no link
      {"wlan0", false, "10.0.0.5", true, false},    {"wlan0", false, "10.0.0.5", true, false},
  };
  const std::vector<vkc::NetworkAddress> alone = {machine[0], machine[1]};
  const struct {
    std::string listening;
    std::vector<vkc::NetworkAddress> machine;
    std::vector<std::string> pages;
  } cases[] = {
      {"0.0.0.0:8080", machine, {"http://192.168.1.20:8080/play/", "http://10.0.0.5:8080/play/"}},
      {"[::]:8080",
       machine,
       {"http://192.168.1.20:8080/play/", "http://10.0.0.5:8080/play/", "http://[2001:db8::20]:8080/play/"}},
      {"0.0.0.0:8080", alone, {"http://127.0.0.1:8080/play/"}},
      {"[::]:9000", alone, {"http://127.0.0.1:9000/play/", "http://[::1]:9000/play/"}},
      {"0.0.0.0:8080", {}, {"http://127.0.0.1:8080/play/"}},
      {"192.168.1.20:8080", machine, {"http://192.168.1.20:8080/play/"}},
      {"127.0.0.1:41234", machine, {"http://127.0.0.1:41234/play/"}},
      {"[::1]:8080", machine, {"http://[::1]:8080/play/"}},
  };
  for (const auto& c : cases) EXPECT_EQ(vkc::PupilAddresses(c.listening, c.machine), c.pages) << c.listening;
}

TEST_F(Classroom, TheClassLevelForADeviceNewToThisServer) {
  for (const auto level : {vkc::Level::kKids, vkc::Level::kAdults}) {
    Attach(&*site, {"http://192.168.1.20:8080/play/"}, level);
    const auto r = Get("/play/contest-level.txt");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(BodyOf(r), level == vkc::Level::kKids ? "k\n" : "a\n");
    EXPECT_EQ(Header(r, "Cache-Control"), "no-store") << "a changed level reaches the next new device at once";
    EXPECT_EQ(Get("/play/contest-level.txt", {}, "POST").status, 405);
  }
}

// The rows the projector shows of each level, as "rank name score".
std::vector<std::vector<std::string>> ProjectorRows(const std::string& page) {
  // Gets one list for each section of the page, empty if the section has no rows. The levels are
  // told apart by their order alone: kids first, then adults.
  std::vector<std::vector<std::string>> levels;
  for (std::size_t at = page.find("<section"); at != std::string::npos; at = page.find("<section", at + 1)) {
    const std::size_t end = page.find("</section>", at);
    std::vector<std::string> rows;
    // The name is taken up to the next tag and not unescaped, so a name with angle brackets is
    // compared in its escaped form. A row whose markup differs from this is not found, so a change
    // of the page's table must be followed here.
    static const std::regex row(
        R"(<tr><td class="r">(\d+)</td><td class="name">([^<]*)</td><td class="n">(\d+)</td></tr>)");
    const std::string section = page.substr(at, end - at);
    for (auto it = std::sregex_iterator(section.begin(), section.end(), row); it != std::sregex_iterator(); ++it) {
      rows.push_back((*it)[1].str() + " " + (*it)[2].str() + " " + (*it)[3].str());
    }
    levels.push_back(rows);
  }
  return levels;
}

TEST_F(Classroom, TheProjectorRankingShowsTheTopTenOfEachLevelAndRenewsItself) {
  for (int i = 0; i < 12; ++i) {
    std::string name = "k";
    name += std::to_string(i);
    // i / 2 gives each pair the same score: k0 and k1 have 1000, k2 and k3 990, down to k10 and
    // k11 with 950. That makes twelve names, so the last pair must fall out of the ten shown.
    store.Submit(vkc::Level::kKids, {name, 1000 - (i / 2) * 10, "261218"});
  }
  store.Submit(vkc::Level::kAdults, {"<先生>", 900, "261218"});
  vkc::ContestConfig config;
  config.title = "3年2組 <大会>";
  Attach(nullptr, {}, vkc::Level::kAdults, config);  // no game here: the ranking is the server's own
  const auto r = Get("/class/ranking");
  ASSERT_EQ(r.status, 200);
  const std::string page = BodyOf(r);
  // With no script on the page, this line is what renews it, every 10 seconds.
  EXPECT_NE(page.find("<meta http-equiv=\"refresh\" content=\"10\">"), std::string::npos);
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_NE(page.find("<h1>3年2組 &lt;大会&gt;</h1>"), std::string::npos);
  EXPECT_NE(page.find("<p class=\"state\">受付中</p>"), std::string::npos);
  EXPECT_NE(page.find("<span class=\"count\">12人</span>"), std::string::npos) << "every name counted, ten shown";
  EXPECT_NE(page.find("<span class=\"count\">1人</span>"), std::string::npos);
  const auto levels = ProjectorRows(page);
  ASSERT_EQ(levels.size(), 2u);
  // Equal scores share a rank and the next rank counts them all: two at 1, then 3.
  EXPECT_EQ(levels[0], (std::vector<std::string>{"1 k0 1000", "1 k1 1000", "3 k2 990", "3 k3 990", "5 k4 980",
                                                 "5 k5 980", "7 k6 970", "7 k7 970", "9 k8 960", "9 k9 960"}));
  EXPECT_EQ(levels[1], (std::vector<std::string>{"1 &lt;先生&gt; 900"}));
  EXPECT_EQ(Get("/class/ranking", {}, "POST").status, 405);

  // Out of its period the page says so instead.
  config.closes = std::chrono::sys_seconds{};
  config.closes_text = "1970-01-01T00:00:00Z";
  // closes is the epoch, the very moment FixedClock tells, so the closing time itself already
  // counts as closed.
  Attach(nullptr, {}, vkc::Level::kAdults, config);
  EXPECT_NE(BodyOf(Get("/class/ranking")).find("<p class=\"state\">受付は終了しました</p>"), std::string::npos);
  config.closes = std::chrono::sys_seconds{} + std::chrono::hours(24 * 365);
  config.closes_text = "1971-01-01T09:05:00+09:00";
  Attach(nullptr, {}, vkc::Level::kAdults, config);
  // The time shown comes from closes_text. closes is 365 days after the epoch, midnight UTC or
  // 09:00 at +09:00, so 09:05 can be had from the text alone.
  EXPECT_NE(BodyOf(Get("/class/ranking")).find("<p class=\"state\">受付中 ／ 1月1日 09:05 まで</p>"),
            std::string::npos);
  config.opens = config.closes;
  config.opens_text = "1971-01-01T09:05:00+09:00";
  config.closes.reset();
  // opens is now a year ahead of the clock and closes is gone: the period has not begun and has no
  // end to show.
  Attach(nullptr, {}, vkc::Level::kAdults, config);
  EXPECT_NE(BodyOf(Get("/class/ranking")).find("<p class=\"state\">受付は 1月1日 09:05 から</p>"), std::string::npos);
  // And /class leads to it.
  Attach(&*site);
  EXPECT_NE(BodyOf(Get("/class", {{"host", "127.0.0.1"}})).find("href=\"/class/ranking\""), std::string::npos);
}

}  // namespace

namespace {

// The class's own words: what /play/ hands the game, what the projector says of them, and the
// game's own check of the files the server made.
TEST_F(Classroom, TheClassWordsGoToTheGameAndTheProjectorCountsOnlyHowMany) {
  EXPECT_EQ(Get("/play/class-words.json").status, 404) << "no list: the game keeps its own words";

  // The first line is a comment and is not counted. リンゴ is in katakana and has no writing, so it
  // comes out as りんご with itself as its writing.
  const auto check = vkc::CheckWordList("# 3がつ\nさかな\t魚\nリンゴ\nふうせん\t風船\n", vkc::Level::kKids, "w.txt");
  ASSERT_TRUE(check.words) << check.errors.front();
  // The classroom is given a pointer into check, which must live until the last request below.
  classroom->AttachClassWords(&*check.words);

  const auto files = Get("/play/class-words.json");
  EXPECT_EQ(files.status, 200);
  EXPECT_EQ(files.content_type, "application/json");
  EXPECT_EQ(files.cache_control, "no-store") << "a changed list is dealt at the next visit";
  const auto json = nlohmann::json::parse(BodyOf(files));
  EXPECT_EQ(json.at("level"), "k");
  EXPECT_EQ(json.at("files").size(), 3u);
  EXPECT_EQ(json.at("files").at("writings_k.txt"), "さかな\t魚\r\nりんご\tりんご\r\nふうせん\t風船\r\n");
  EXPECT_EQ(Get("/play/class-words.json", {}, "POST").status, 405);

  const std::string page = BodyOf(Get("/class", {{"host", "192.168.1.20:8080"}}));
  EXPECT_NE(page.find("今週のことば 3こ（こどもの部）"), std::string::npos) << page;
  // The page tells the number of words, and neither kana nor writings may slip in with it.
  for (const char* secret : {"さかな", "魚", "りんご", "ふうせん", "2102"}) {
    EXPECT_EQ(page.find(secret), std::string::npos) << "the projector shows " << secret;
  }
}

TEST(WordListCheck, EveryFaultWithItsLineJapaneseFirstAndNothingToServe) {
  const auto check = vkc::CheckWordList("ねこ\nネコ\nあいうえおかきくけこさ\nコーヒー\n", vkc::Level::kAdults, "w.txt");
  // A faulty line refuses the whole list; no words are made of the lines that were good.
  EXPECT_FALSE(check.words);
  ASSERT_EQ(check.errors.size(), 2u);
  EXPECT_EQ(check.errors[0].rfind("w.txt:2: 1行目と同じことばです / duplicate of line 1", 0), 0u) << check.errors[0];
  EXPECT_EQ(check.errors[1].rfind("w.txt:3: 長すぎます", 0), 0u) << check.errors[1];
  ASSERT_EQ(check.notices.size(), 1u) << "only the taken line's folding is told";
  EXPECT_EQ(check.notices[0].rfind("w.txt:4: カタカナをひらがなにしました", 0), 0u) << check.notices[0];
}

// Every full-width space inside a writing is made half-width, however many and wherever they
// stand; those at either end go with the other spaces there.
TEST(WordListCheck, EveryFullWidthSpaceOfAWritingIsMadeHalfWidth) {
  // Runs of spaces are not joined: two wide ones become two narrow ones, and wide, narrow, wide
  // becomes three.
  const struct {
    const char* kana;
    const char* writing;
    const char* written;
  } cases[] = {
      {"ひなまつり", "ひな\u3000まつり", "ひな まつり"}, {"おひなさま", "お\u3000ひな\u3000さま", "お ひな さま"},
      {"あめ", "雨\u3000\u3000ふる", "雨  ふる"},        {"かさ", "\u3000傘\u3000を\u3000さす\u3000", "傘 を さす"},
      {"くつ", "靴\u3000 \u3000下", "靴   下"},
  };
  std::string list;
  std::string expected;
  for (const auto& c : cases) {
    // Each case adds its line and the line expected for it, so one check covers them all and their
    // order counts too.
    list += std::string(c.kana) + "\t" + c.writing + "\n";
    expected += std::string(c.kana) + "\t" + c.written + "\r\n";
  }
  const auto check = vkc::CheckWordList(list, vkc::Level::kKids, "w.txt");
  ASSERT_TRUE(check.words) << check.errors.front();
  EXPECT_EQ(nlohmann::json::parse(check.words->json).at("files").at("writings_k.txt"), expected);
  // One notice for a line, not one for each space in it: the second line has two to mend.
  EXPECT_EQ(check.notices.size(), std::size(cases)) << "each line's mending told";
}

// The size limit of a class's list holds however its bytes arrive: a file read in many pieces,
// and a pipe (--words <(…) in a shell) written a few bytes at a time, is taken up to the limit
// and refused one byte past it. A folder is refused without being read.
TEST(WordListRead, TheSizeLimitHoldsHoweverTheListIsReadInPieces) {
  const TempDir dir;
  const std::size_t limit = vkc::kMaxWordListBytes;
  // The limit itself must pass and one byte more must not, however the pieces fall. The last pipe
  // row but one sends the extra byte by itself, after the limit has been reached exactly, so a
  // reader that stops there without looking for more would be caught.
  const struct {
    const char* what;
    bool pipe;
    std::size_t bytes;
    std::size_t chunk;  // the writer's, for a pipe
    bool taken;
  } cases[] = {
      {"a file at the limit", false, limit, 0, true},
      {"a file a byte past it", false, limit + 1, 0, false},
      {"a file far past it", false, 4 * limit, 0, false},
      {"a pipe at the limit, 1000 bytes at a time", true, limit, 1000, true},
      {"a pipe a byte past it, 4093 bytes at a time", true, limit + 1, 4093, false},
      {"a pipe a byte past it, the last byte alone", true, limit + 1, limit, false},
      {"an empty pipe", true, 0, 1, true},
  };
  for (const auto& c : cases) {
    std::string error;
    std::optional<std::string> text;
    if (!c.pipe) {
      dir.Write("list.txt", std::string(c.bytes, 'a'));
      text = vkc::ReadWordList(dir.File("list.txt"), error);
    } else {
      int ends[2];
      ASSERT_EQ(::pipe(ends), 0);
      // Written as the reader reads. A reader that stops early closes its end: the writer is
      // then told so (EPIPE, its SIGPIPE held back) rather than left waiting.
      std::thread writer([&] {
        sigset_t pipe_signal;
        sigemptyset(&pipe_signal);
        sigaddset(&pipe_signal, SIGPIPE);
        // The mask holds for the writer's thread alone. With the signal blocked, a write after the
        // reader has gone gives -1; unblocked, the signal would by default end the whole test
        // program.
        pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
        for (std::size_t sent = 0; sent < c.bytes;) {
          // The last piece may be shorter. With bytes = 0 the loop does not run, and the reader
          // meets the end as soon as the writing end is closed.
          const std::size_t n = std::min(c.chunk, c.bytes - sent);
          const std::string piece(n, 'a');
          const ssize_t w = ::write(ends[1], piece.data(), n);
          if (w <= 0) break;
          // A write may take less than it was offered, so the count goes by what it returned.
          sent += static_cast<std::size_t>(w);
        }
        ::close(ends[1]);
      });
      // The path opens the same pipe once more, as happens when a shell passes one to --words.
      text = vkc::ReadWordList("/proc/self/fd/" + std::to_string(ends[0]), error);
      ::close(ends[0]);
      // The test's own reading end is closed before this. While it is open, a writer facing a full
      // pipe would wait for a reader that has stopped, and the join would wait with it. The join
      // comes before the checks, because a failed ASSERT would leave the test with the thread
      // unjoined, which ends the program.
      writer.join();
    }
    if (c.taken) {
      ASSERT_TRUE(text) << c.what << ": " << error;
      EXPECT_EQ(text->size(), c.bytes) << c.what;
    } else {
      EXPECT_FALSE(text) << c.what;
      EXPECT_NE(error.find("256 KiB"), std::string::npos) << c.what << ": " << error;
    }
  }
  std::string error;
  EXPECT_FALSE(vkc::ReadWordList(dir.path(), error));
  EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
}

// The game verifies the server's files through its own check, as it does its own, and deals
// only the list's words at the class's level, each with its writing.
class ClassWordsInTheGame : public GameTest {};

TEST_F(ClassWordsInTheGame, TheServersFilesPassTheGamesOwnCheckAndAreDealt) {
  // The class plays at the adults' level here (a fresh game starts there); the kids keep theirs.
  WriteQuestions({LineOf("ねこ")}, {LineOf("さかな"), LineOf("たこ")});
  const auto check = vkc::CheckWordList("くるま\t車\nでんしゃ\t電車\nばす\tバス\n", vkc::Level::kAdults, "w.txt");
  ASSERT_TRUE(check.words);
  const auto files = nlohmann::json::parse(check.words->json).at("files");
  // The server's files take the place of the game's own under the same names, and must be there
  // before the game starts and checks them.
  for (auto file = files.begin(); file != files.end(); ++file) dir.Write(file.key(), file.value().get<std::string>());
  TForm1& game = StartAndPlay();
  ASSERT_EQ(game.difficulty, 1);
  EXPECT_TRUE(game.questions_verified) << "the sums the server wrote are the game's";
  // さかな and たこ, the adults' own words, must be gone, and ねこ of the kids must not come in.
  EXPECT_EQ(game.questions, (std::vector<std::string>{LineOf("くるま"), LineOf("でんしゃ"), LineOf("ばす")}));
  // A fresh cycle deals each of the three once, and each ends with its writing from the list.
  game.history_pos = 1;
  std::set<std::string> writings;
  // The set drops repeats, so a word dealt twice in the three draws would leave it one short.
  for (int word = 0; word < 3; ++word) {
    game.ChooseQuestion();
    // EndedWordWriting goes by the word that ended, so the one just chosen is put there by hand,
    // without a round being played out.
    game.ended_line = game.question_line;
    game.ended_difficulty = game.difficulty;
    writings.insert(game.EndedWordWriting());
  }
  EXPECT_EQ(writings, (std::set<std::string>{"車", "電車", "バス"}));
}

}  // namespace
