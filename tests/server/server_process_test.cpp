// The real volkarin-contest over loopback: every status over the wire, a flood of malformed
// requests, a client trickling one byte a second, kill -9 under load, the command line's
// failures; and the files that run it for real, checked by nginx and systemd themselves.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include <sqlite3.h>

#include <nlohmann/json.hpp>

#include "server/http.h"
#include "server/sqlite_store.h"
#include "tests/e2e/support/process_support.h"
#include "tests/server/support/entries.h"
#include "tests/support/game_fixture.h"

namespace {

using namespace std::chrono_literals;
using e2e::Child;
using server_test::EntryBody;
using server_test::Get;
using server_test::HttpAnswer;
using server_test::Post;

// The entry script the tests post to unless they say otherwise; what is posted here is read back
// from /ranking/k and /api/ranking/k.json.
constexpr const char* kKids = "/cgi-bin/vkn_k_oubo.cgi";

// The server, started on a port it picks, in a folder of its own.
class RunningServer {
 public:
  // Starts the program and returns once it has printed its port or has exited, so a test must
  // check that Port() is not 0 before it sends anything. The caller's arguments come after the
  // fixed ones. The folder is borrowed: it holds the database and the log and must outlive this
  // object.
  RunningServer(const TempDir& dir, const std::vector<std::string>& args, const std::string& db = "contest.sqlite",
                const std::vector<std::string>& env = {}) {
    // Port 0 leaves the choice to the system, so a server still running elsewhere on the machine
    // cannot collide with this one. The number chosen has to be read back from the program's
    // output.
    std::vector<std::string> all = {VOLKARIN_CONTEST_EXE, "serve", "--db", dir.File(db), "--listen", "127.0.0.1:0"};
    all.insert(all.end(), args.begin(), args.end());
    // The counter is shared by all instances in the process, so a server restarted in the same
    // folder writes to a new log. A port or a message from the earlier run cannot be mistaken for
    // one of this run.
    log_ = dir.File("server-" + std::to_string(++started_) + ".log");
    // In English whatever the machine's locale, unless the test says otherwise.
    std::vector<std::string> environment = env;
    // Both variables matter, because LANGUAGE=ja picks Japanese even under LC_ALL=C.UTF-8, as the
    // language tests rely on. The compared name keeps its equals sign: "LC_ALL=C.UTF-8" is cut to
    // "LC_ALL=", so a longer variable name with the same beginning does not count as given. With
    // only TZ=JST-9 passed in, both English settings are added.
    for (const std::string english : {"LC_ALL=C.UTF-8", "LANGUAGE="}) {
      const std::string name = english.substr(0, english.find('=') + 1);
      const bool given = std::any_of(env.begin(), env.end(), [&](const auto& e) { return e.rfind(name, 0) == 0; });
      if (!given) environment.push_back(english);
    }
    child = std::make_unique<Child>(all, environment, dir.path(), log_, -1, SIGTERM);
    // Waiting for the exit as well as for the port lets a start that is refused come back at once
    // instead of using up the whole wait.
    e2e::WaitUntil([&] { return Port() != 0 || !child->Running(); });
  }
  /// The port from the line "listening on http://127.0.0.1:PORT/", or 0 before it.
  int Port() const {
    static const std::regex line(R"(listening on http://127\.0\.0\.1:(\d+)/\n)");
    std::smatch m;
    const std::string out = child->Output();
    return std::regex_search(out, m, line) ? std::stoi(m[1]) : 0;
  }
  std::string Output() const { return child->Output(); }
  std::unique_ptr<Child> child;

 private:
  std::string log_;
  static inline int started_ = 0;
};

// What the command line printed and how it ended.
struct CommandRun {
  // The exit code of the command, or -1 when the shell that ran it did not exit normally.
  int status;
  std::string out, err;
};

/// `locale`: the environment's words for it, English when left out.
CommandRun RunCommand(const TempDir& dir, const std::vector<std::string>& args,
                      const std::string& locale = "LC_ALL=C.UTF-8 LANGUAGE=") {
  // Bounded: a `serve` that should have been refused but starts is stopped, and the test fails.
  std::string command = "timeout -s TERM 60 env " + locale + " " + std::string(VOLKARIN_CONTEST_EXE);
  // The words go through a shell, so each one is put in single quotes. That keeps spaces,
  // quotation marks and Japanese text whole, but an argument must not itself contain a single
  // quote.
  for (const auto& a : args) command += " '" + a + "'";
  // The two streams are kept apart because the tests check that a refusal leaves standard output
  // empty. The files have fixed names and are overwritten by the next run, so two commands must
  // not run at once in the same folder.
  command += " >'" + dir.File("out.txt") + "' 2>'" + dir.File("err.txt") + "' </dev/null";
  // When the 60 s run out, timeout stops the program and exits with 124 itself. A server that
  // starts where it should have refused therefore shows up as a wrong status and not as a test
  // that hangs.
  const int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, dir.Read("out.txt"), dir.Read("err.txt")};
}

TEST(ServerOverTheWire, EveryStatusWithItsHeaders) {
  const TempDir dir;
  // The budget of three is spent exactly: the first valid entry, the malformed one answered 400,
  // then "b". "c" is the fourth and gets 429. The two bodies answered 413 must stay uncounted, or
  // "b" would already be refused.
  RunningServer server(dir, {"--per-minute", "3", "--title", "クラブ大会"});
  const int port = server.Port();
  ASSERT_NE(port, 0) << server.Output();
  // rfind with start position 0 can match only at the very beginning, so this is a "starts with"
  // test: nothing may be printed before the address.
  EXPECT_EQ(server.Output().rfind("listening on http://127.0.0.1:" + std::to_string(port) + "/\n", 0), 0u)
      << "the first line";

  const HttpAnswer ok = Post(port, kKids, EntryBody("やまだ", 1230));
  EXPECT_EQ(ok.status, 200);
  EXPECT_NE(ok.body.find("こどもの部 1位／1人"), std::string::npos) << ok.body;
  EXPECT_EQ(ok.headers.at("content-type"), "text/html; charset=utf-8");
  // Compared with the server's own constant, so this checks that the policy reaches the wire, not
  // what the policy says.
  EXPECT_EQ(ok.headers.at("content-security-policy"), vkc::kPagePolicy);
  EXPECT_EQ(ok.headers.at("cache-control"), "no-store");
  EXPECT_EQ(ok.headers.at("x-content-type-options"), "nosniff");
  EXPECT_EQ(ok.headers.at("referrer-policy"), "no-referrer");

  // A valid entry comes first and the padding after it, so the refusal can only come from the size
  // and not from the contents.
  const std::string five_kib = EntryBody("a", 1) + "&pad=" + std::string(5 * 1024, 'x');
  // An empty header name means that only the status is compared. The chunked case gives its size
  // in hexadecimal: 1400 is 5120 bytes, over the limit although no Content-Length announces it.
  // Page 2 of the ranking is past the last because only one entry has been stored by then.
  const struct {
    const char* what;
    std::string request;
    int status;
    std::string header, value;
  } cases[] = {
      {"a body of 5 KiB",
       "POST " + std::string(kKids) + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: " +
           std::to_string(five_kib.size()) + "\r\n\r\n" + five_kib,
       413, "", ""},
      {"a chunked body of 5 KiB",
       "POST " + std::string(kKids) +
           " HTTP/1.1\r\nHost: x\r\nConnection: close\r\nTransfer-Encoding: chunked\r\n\r\n1400\r\n" +
           std::string(0x1400, 'x') + "\r\n0\r\n\r\n",
       413, "", ""},
      {"a GET of an entry script", "GET " + std::string(kKids) + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
       405, "allow", "POST"},
      {"a PUT of the front page", "PUT / HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: 0\r\n\r\n", 405,
       "allow", "GET, HEAD"},
      {"nothing there", "GET /cgi-bin/other.cgi HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", 404, "", ""},
      {"not an entry",
       "POST " + std::string(kKids) +
           " HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: 12\r\n\r\noubodata=123",
       400, "", ""},
      {"the health check", "GET /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", 200, "content-type",
       "text/plain; charset=utf-8"},
      {"the ranking as JSON", "GET /api/ranking/k.json HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", 200,
       "content-type", "application/json"},
      {"a page of the ranking", "GET /ranking/k?page=1 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", 200,
       "content-security-policy", vkc::kPagePolicy},
      {"a ranking kept only while it is the same", "GET /ranking/k HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
       200, "cache-control", "no-cache"},
      {"a page past the last", "GET /ranking/k?page=2 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", 404, "", ""},
  };
  for (const auto& c : cases) {
    const HttpAnswer a = server_test::Exchange(port, c.request);
    EXPECT_EQ(a.status, c.status) << c.what << "\n" << a.body;
    if (!c.header.empty()) {
      EXPECT_EQ(a.headers.count(c.header) ? a.headers.at(c.header) : "<none>", c.value) << c.what;
    }
  }
  EXPECT_NE(Get(port, "/").body.find("クラブ大会"), std::string::npos);
  EXPECT_NE(Get(port, "/ranking/k").body.find("やまだ"), std::string::npos);

  // The fourth entry of this minute from this address (the 400 counted too).
  EXPECT_EQ(Post(port, kKids, EntryBody("b", 1)).status, 200);
  const HttpAnswer limited = Post(port, kKids, EntryBody("c", 1));
  EXPECT_EQ(limited.status, 429);
  // Asserted, not just expected, because the two lines after it read the header with at(), which
  // throws when it is missing.
  ASSERT_TRUE(limited.headers.count("retry-after"));
  // The budget is counted per minute, so the wait told to the client cannot be longer than 60 s.
  // Zero would send it straight back into the same refusal.
  EXPECT_GE(std::stoi(limited.headers.at("retry-after")), 1);
  EXPECT_LE(std::stoi(limited.headers.at("retry-after")), 60);

  EXPECT_TRUE(e2e::ExitedWith(server.child->Stop(), 0)) << server.Output();
  // SQLite removes the -wal file when the last connection to the database is closed in order. This
  // has to be looked at after Stop(), since the file may well exist while the server is running.
  EXPECT_FALSE(dir.Exists("contest.sqlite-wal")) << "the store was closed";
}

TEST(ServerOverTheWire, AThousandMalformedRequestsThenAValidOneIsAnswered) {
  const TempDir dir;
  // A request cut short waits for the rest until the time-out: 2 s here, not 10.
  RunningServer server(dir, {"--per-minute", "0", "--idle-timeout", "2"});
  const int port = server.Port();
  ASSERT_NE(port, 0) << server.Output();
  // A fixed seed makes the random requests the same in each run, so a failure at request number i
  // can be repeated.
  std::mt19937 random(5);
  // Twelve ways to be malformed, taken in turn by the loop below. 1000 requests make 83 full turns
  // and 4 more, so each kind comes at least 83 times and meets a server that has already been
  // through all the others.
  const std::vector<std::function<std::string()>> kinds = {
      [&] {  // random bytes
        // The length runs from 1 to 600 bytes; an empty request is not among them.
        std::string s(1 + random() % 600, '\0');
        for (char& c : s) c = static_cast<char>(random());
        return s;
      },
      [] { return std::string("GET\r\n\r\n"); },
      [] { return std::string("GARBAGE / HTTP/9.9\r\n\r\n"); },
      [] { return "GET /" + std::string(20000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n"; },
      [] { return "GET / HTTP/1.1\r\nHost: x\r\nX: " + std::string(40000, 'h') + "\r\n\r\n"; },
      [] { return std::string("POST /cgi-bin/vkn_k_oubo.cgi HTTP/1.1\r\nHost: x\r\nContent-Length: -5\r\n\r\n"); },
      [] {
        // Twenty nines are more than 64 bits can hold (the largest such number is
        // 18446744073709551615), so this one tries the overflow in reading the length, where the
        // one before it tries a negative length.
        return std::string(
            "POST /cgi-bin/vkn_k_oubo.cgi HTTP/1.1\r\nHost: x\r\nContent-Length: 99999999999999999999\r\n\r\n");
      },
      [] {
        // The length is right: "oubodata=%Z" is 11 bytes. The request is complete as HTTP, and
        // only decoding the broken percent escape can fail.
        return std::string("POST /cgi-bin/vkn_a_oubo.cgi HTTP/1.1\r\nHost: x\r\nContent-Length: 11\r\n\r\noubodata=%Z");
      },
      [] {
        // "zz" stands where the hexadecimal size of a chunk belongs, so the body's framing itself
        // cannot be read.
        return std::string(
            "POST /cgi-bin/vkn_a_oubo.cgi HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n");
      },
      [] { return std::string("GET /ranking/k?page=%%%%%% HTTP/1.1\r\nHost: x\r\n\r\n"); },
      [] { return std::string("GET /ranking/k?page=1&page=2&page HTTP/1.1\r\nHost: x\r\n\r\n"); },
      [] { return std::string("GET /%00%ff/../../ HTTP/1.1\r\nHost: x\r\n\r\n"); },
  };
  std::map<int, int> statuses;
  for (int i = 0; i < 1000; ++i) {
    // Each one ends its sending, as a client that has nothing more to say.
    const HttpAnswer a = server_test::Exchange(port, kinds[static_cast<std::size_t>(i) % kinds.size()](), 15'000, true);
    // Closing without an answer is counted under status 0 and is allowed here, since some of these
    // requests are not HTTP at all. What must not occur is a 500 or the end of the process.
    ++statuses[a.status];
    // Checked after each request and not once at the end, so that the message names the request
    // that ended the server.
    ASSERT_TRUE(server.child->Running()) << "request " << i << "\n" << server.Output();
  }
  EXPECT_EQ(statuses.count(500), 0u);
  const HttpAnswer ok = Post(server.Port(), kKids, EntryBody("after", 50));
  EXPECT_EQ(ok.status, 200) << ok.body;
  // The angle brackets make this match a table cell holding exactly that name, not the word
  // somewhere else on the page.
  EXPECT_NE(Get(server.Port(), "/ranking/k").body.find(">after<"), std::string::npos);
  EXPECT_TRUE(e2e::ExitedWith(server.child->Stop(), 0)) << server.Output();
}

TEST(ServerOverTheWire, AClientTricklingOneByteASecondIsCutAtTheTimeOutWhileOthersAreServed) {
  const TempDir dir;
  // The time-out is 10 s; the hidden --idle-timeout shortens it so the test waits 2 s.
  RunningServer server(dir, {"--per-minute", "0", "--idle-timeout", "2"});
  const int port = server.Port();
  ASSERT_NE(port, 0) << server.Output();
  // The head alone is about 70 bytes. At one byte a second it would take over a minute, so the 2 s
  // time-out strikes while the request line is still arriving, long before there is a body to wait
  // for.
  const std::string slow_request =
      "POST " + std::string(kKids) + " HTTP/1.1\r\nHost: x\r\nContent-Length: 600\r\n\r\n" + EntryBody("slow", 5);
  std::atomic<bool> cut = false;
  std::atomic<int> bytes_sent = 0;
  const auto started = std::chrono::steady_clock::now();
  // Not atomic, and it need not be: the slow thread writes it before it ends, and the main thread
  // reads it only after join().
  std::chrono::steady_clock::duration cut_after{};
  std::thread slow([&] {
    const int fd = server_test::Connect(port);
    // A failed assertion inside the lambda leaves only the lambda. "cut" then stays false, the
    // loop below ends at its bound of 30 s, and the assertion on "cut" after the join fails the
    // test.
    ASSERT_GE(fd, 0);
    for (const char c : slow_request) {
      // Writing to a connection the other side has closed raises SIGPIPE, which would end the
      // whole test program. With MSG_NOSIGNAL it is an ordinary error and the loop stops.
      if (::send(fd, &c, 1, MSG_NOSIGNAL) != 1) break;
      ++bytes_sent;
      // Closed by the server: a read sees the end at once.
      pollfd p{fd, POLLIN, 0};
      // This poll is also the pause between two bytes: it waits up to a second, and less when the
      // server does something. A byte of an answer is read and the trickle goes on; an end or an
      // error ends it.
      if (::poll(&p, 1, 1000) > 0) {
        char b;
        if (::recv(fd, &b, 1, MSG_DONTWAIT) <= 0) break;
      }
    }
    cut_after = std::chrono::steady_clock::now() - started;
    cut = true;
    ::close(fd);
  });
  // Meanwhile everybody else is answered, again and again.
  int served = 0;
  while (!cut && std::chrono::steady_clock::now() - started < 30s) {
    EXPECT_EQ(Get(port, "/healthz").status, 200);
    // The names repeat after 1000 rounds, which keeps them short and the ranking small however
    // fast the loop runs, while the score still goes up with each round.
    const std::string name = std::string("p") + std::to_string(served % 1000);
    EXPECT_EQ(Post(port, kKids, EntryBody(name, 5 + served)).status, 200);
    ++served;
  }
  slow.join();
  ASSERT_TRUE(cut);
  EXPECT_GT(served, 2) << "others were served while the slow client was connected";
  EXPECT_LT(bytes_sent.load(), static_cast<int>(slow_request.size())) << "cut before it had sent its request";
  // The lower bound leaves half a second of slack under the 2 s time-out. The upper one stays
  // below 10 s, so a server that ignored the option and used its default would fail.
  EXPECT_GE(cut_after, 1500ms) << "not before the time-out";
  EXPECT_LT(cut_after, 9s) << "at the 2 s time-out, not the default 10 s";
  EXPECT_TRUE(e2e::ExitedWith(server.child->Stop(), 0)) << server.Output();
}

TEST(ServerOverTheWire, TheBodyLimitIsExactly4096Bytes) {
  const TempDir dir;
  RunningServer server(dir, {"--per-minute", "0"});
  const int port = server.Port();
  ASSERT_NE(port, 0) << server.Output();
  // Fills a valid entry up to exactly "size" bytes with one more form field. The size must not be
  // smaller than the entry with "&pad=" already is, or the unsigned subtraction wraps round to a
  // huge count.
  const auto padded = [](const std::string& name, std::size_t size) {
    std::string body = EntryBody(name, 10) + "&pad=";
    body.append(size - body.size(), 'x');
    return body;
  };
  const auto with_length = [](const std::string& body) {
    return "POST " + std::string(kKids) +
           " HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
           body;
  };
  // Sends the whole body as a single chunk followed by the empty one that ends it. The size line
  // is hexadecimal: 4096 becomes "1000" and 4097 becomes "1001". No length is announced, so the
  // server has to notice the limit while it reads.
  const auto chunked = [](const std::string& body) {
    char size[16];
    std::snprintf(size, sizeof size, "%zx", body.size());
    return "POST " + std::string(kKids) +
           " HTTP/1.1\r\nHost: x\r\nConnection: close\r\nTransfer-Encoding: chunked\r\n\r\n" + size + "\r\n" + body +
           "\r\n0\r\n\r\n";
  };
  const struct {
    const char* what;
    std::string request;
    int status;
  } cases[] = {
      {"4096 bytes announced", with_length(padded("l4096", 4096)), 200},
      {"4097 bytes announced", with_length(padded("l4097", 4097)), 413},
      {"4096 bytes chunked", chunked(padded("c4096", 4096)), 200},
      {"4097 bytes chunked", chunked(padded("c4097", 4097)), 413},
  };
  for (const auto& c : cases) EXPECT_EQ(server_test::Exchange(port, c.request).status, c.status) << c.what;
  // The status alone does not show what was stored. The two entries at exactly the limit must be
  // in the ranking, and one that was a single byte over must have left nothing behind.
  const std::string ranking = Get(port, "/ranking/k").body;
  EXPECT_NE(ranking.find(">l4096<"), std::string::npos);
  EXPECT_NE(ranking.find(">c4096<"), std::string::npos);
  EXPECT_EQ(ranking.find(">l4097<"), std::string::npos);
  EXPECT_TRUE(e2e::ExitedWith(server.child->Stop(), 0)) << server.Output();
}

TEST(ServerOverTheWire, AKeptAliveConnectionGetsTheWholeTimeOutForEachRequest) {
  const TempDir dir;
  // A 3 s time-out; five requests on one connection, each sent 1.5 s after the previous answer:
  // 6 s in all, twice the time-out, every one of them well inside its own 3 s.
  RunningServer server(dir, {"--per-minute", "0", "--idle-timeout", "3"});
  const int port = server.Port();
  ASSERT_NE(port, 0) << server.Output();
  // One connection for the whole test. The requests do not ask for "Connection: close", and
  // HTTP/1.1 keeps a connection open by default.
  const int fd = server_test::Connect(port);
  ASSERT_GE(fd, 0);
  const auto started = std::chrono::steady_clock::now();
  for (int i = 0; i < 5; ++i) {
    // No pause before the first request, so there are four pauses of 1.5 s. A time-out counted
    // from the start of the connection would cut it after 3 s, before the last requests.
    if (i > 0) std::this_thread::sleep_for(1500ms);
    const std::string request = "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n";
    ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size())) << i;
    const HttpAnswer a = server_test::ReadAnswer(fd, 15'000);
    EXPECT_EQ(a.status, 200) << "request " << i;
    // Comparing the body too makes sure the answer was read to its end, so that the next one on
    // this connection starts at its own status line.
    EXPECT_EQ(a.body, "ok") << "request " << i;
  }
  EXPECT_GT(std::chrono::steady_clock::now() - started, 6s) << "twice the time-out";
  // Idle past the time-out: then it is closed.
  std::this_thread::sleep_for(4s);
  char b;
  pollfd p{fd, POLLIN, 0};
  ASSERT_GT(::poll(&p, 1, 10'000), 0);
  // 0 is an orderly close and -1 a reset; both mean that the server ended the connection. A
  // positive count would mean unexpected data on a connection that had nothing left to answer.
  EXPECT_LE(::recv(fd, &b, 1, MSG_DONTWAIT), 0);
  ::close(fd);
  EXPECT_TRUE(e2e::ExitedWith(server.child->Stop(), 0)) << server.Output();
}

// The real server on a disk that breaks under it (an LD_PRELOAD shim on its file calls): it goes
// on answering, every entry caught in a failing commit is answered 503, it takes entries again
// once the disk is well, and SIGTERM ends it.
TEST(ServerDurability, ABrokenDiskAnswers503TheServerLivesRecoversAndStops) {
  const TempDir dir;
  // The database gets a folder of its own because the shim is given that folder to work on. The
  // log and the fault file lie outside it.
  ASSERT_EQ(::mkdir(dir.File("db").c_str(), 0700), 0);
  // The switch for the running server's disk: the test writes a word into this file to break it
  // and deletes the file to mend it, with no restart in between.
  const std::string fault = dir.File("fault");
  RunningServer server(
      dir, {"--per-minute", "0"}, "db/contest.sqlite",
      {"LD_PRELOAD=" VOLKARIN_DISK_SHIM, "VOLKARIN_DISK_DIR=" + dir.File("db") + "/", "VOLKARIN_DISK_FAULT=" + fault});
  const int port = server.Port();
  ASSERT_NE(port, 0) << server.Output();
  // Stored while the disk is still well. Finding it again after the fault shows that the failure
  // took nothing that had been accepted earlier.
  ASSERT_EQ(Post(port, kKids, EntryBody("before", 10)).status, 200);

  dir.Write("fault", "reads");
  std::vector<std::thread> clients;
  std::mutex seen_mutex;
  std::map<int, int> seen;
  // Sixteen entries at once, so that several can be waiting for the store at the same moment when
  // it fails.
  for (int t = 0; t < 16; ++t) {
    clients.emplace_back([&, t] {
      const int status = Post(port, kKids, EntryBody(std::string("f").append(std::to_string(t)), 20 + t)).status;
      std::lock_guard lock(seen_mutex);
      ++seen[status];
    });
  }
  for (auto& c : clients) c.join();
  // Comparing the whole map rules out three things in one step: an entry accepted with 200, an
  // entry answered with some other error, and a connection closed with no answer at all.
  EXPECT_EQ(seen, (std::map<int, int>{{503, 16}})) << "every entry answered, none taken";
  // The pages that read the store fail in the same way and say when to come back, while the health
  // check below still answers 200 because the process itself is alive.
  for (const char* path : {"/", "/ranking/k", "/api/ranking/k.json"}) {
    const HttpAnswer a = Get(port, path);
    EXPECT_EQ(a.status, 503) << path;
    EXPECT_TRUE(a.headers.count("retry-after")) << path;
  }
  EXPECT_EQ(Get(port, "/healthz").status, 200);
  ASSERT_TRUE(server.child->Running()) << server.Output();

  ::unlink(fault.c_str());
  EXPECT_EQ(Get(port, "/").status, 200);
  EXPECT_EQ(Post(port, kKids, EntryBody("after", 30)).status, 200);
  const std::string ranking = Get(port, "/ranking/k").body;
  EXPECT_NE(ranking.find(">before<"), std::string::npos);
  EXPECT_NE(ranking.find(">after<"), std::string::npos);
  // One of the sixteen refused names. An entry answered 503 must not turn up later, once the disk
  // is well again.
  EXPECT_EQ(ranking.find(">f3<"), std::string::npos);

  // Broken again, with entries on their way: SIGTERM still ends it, well inside its time-out.
  dir.Write("fault", "writes");
  std::atomic<bool> stop = false;
  std::thread busy([&] {
    // The answers are ignored: while writes fail and the server is stopping, these posts may be
    // refused or find nobody listening. They are here only to keep requests on their way.
    for (int i = 0; !stop; ++i) Post(port, kKids, EntryBody("late" + std::to_string(i), 5));
  });
  std::this_thread::sleep_for(300ms);
  // The signal is sent while "stop" is still false, so the server has to end under traffic. Only
  // afterwards are the posting thread's loop ended and the thread joined.
  const int status = server.child->Stop(30s);
  stop = true;
  busy.join();
  EXPECT_TRUE(e2e::ExitedWith(status, 0)) << e2e::DescribeStatus(status) << server.Output();
  const std::string log = server.Output();
  EXPECT_NE(log.find("GET / answered 503"), std::string::npos) << log;
  ::unlink(fault.c_str());
  vkc::SqliteStore store(dir.File("db/contest.sqlite"), false);
  EXPECT_EQ(store.IntegrityCheck(), "ok");
  // Exactly "before" and "after". The sixteen refused entries and those posted during the second
  // fault have left no row.
  EXPECT_EQ(store.Count(vkc::Level::kKids), 2);
}

// A connection to 127.0.0.1:port from the loopback address `source`.
int ConnectFrom(const std::string& source, int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in from{};
  from.sin_family = AF_INET;
  ::inet_pton(AF_INET, source.c_str(), &from.sin_addr);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The connection limit counts clients: each address on its own, and behind the trusted proxy
// each client it passes on — never the proxy as one.
TEST(ServerOverTheWire, TheConnectionLimitCountsTheClientBehindTheProxy) {
  const TempDir dir;
  RunningServer server(dir, {"--per-minute", "0", "--trusted-proxy", "127.0.0.1", "--connections-per-client", "2"});
  const int port = server.Port();
  ASSERT_NE(port, 0) << server.Output();
  // A request whose body is still to come holds its place.
  const auto start_request = [&](const std::string& source, const std::string& client) {
    const int fd = ConnectFrom(source, port);
    const std::string head = "POST " + std::string(kKids) + " HTTP/1.1\r\nHost: x\r\nX-Forwarded-For: " + client +
                             "\r\nContent-Length: 400\r\n\r\n";
    if (fd >= 0) ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
    return fd;
  };
  // Through the proxy: two requests of one client wait, its third is refused at once; another
  // client behind the same proxy is served.
  std::vector<int> open;
  open.push_back(start_request("127.0.0.1", "203.0.113.5"));
  open.push_back(start_request("127.0.0.1", "203.0.113.5"));
  // Gives the server time to read the first two heads. Without the pause it could see the third
  // one earlier, and the refusal would fall on a connection the test keeps open.
  std::this_thread::sleep_for(300ms);
  const int third = start_request("127.0.0.1", "203.0.113.5");
  // Behind the proxy the client is known only once the head has been read, so this refusal is a
  // proper 503. A direct connection over the limit, further down, is closed with no answer.
  EXPECT_EQ(server_test::ReadAnswer(third, 10'000).status, 503);
  ::close(third);
  const int other = start_request("127.0.0.1", "203.0.113.6");
  const std::string body = EntryBody("other", 5);
  // Fills the body up to the announced 400 bytes with empty form fields, which change nothing in
  // the entry. With fewer bytes the server would go on waiting.
  const std::string rest = body + std::string(400 - body.size(), '&');
  ::send(other, rest.data(), rest.size(), MSG_NOSIGNAL);
  EXPECT_EQ(server_test::ReadAnswer(other, 10'000).status, 200);
  ::close(other);
  // Straight from an address: its third connection is closed unanswered; another address is
  // served.
  open.push_back(ConnectFrom("127.0.0.2", port));
  open.push_back(ConnectFrom("127.0.0.2", port));
  std::this_thread::sleep_for(300ms);
  const int extra = ConnectFrom("127.0.0.2", port);
  ASSERT_GE(extra, 0);
  const std::string get = "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n";
  ::send(extra, get.data(), get.size(), MSG_NOSIGNAL);
  // Status 0 stands for a connection that ended without an answer.
  EXPECT_EQ(server_test::ReadAnswer(extra, 10'000).status, 0);
  ::close(extra);
  const int elsewhere = ConnectFrom("127.0.0.3", port);
  ::send(elsewhere, get.data(), get.size(), MSG_NOSIGNAL);
  EXPECT_EQ(server_test::ReadAnswer(elsewhere, 10'000).status, 200);
  ::close(elsewhere);
  for (const int fd : open) ::close(fd);
  // Once they are gone, the client is served again.
  HttpAnswer again;
  // The server notices the closed connections in its own time, so the request is tried again on a
  // new connection until it succeeds or the wait runs out.
  e2e::WaitUntil([&] {
    const int fd = ConnectFrom("127.0.0.2", port);
    ::send(fd, get.data(), get.size(), MSG_NOSIGNAL);
    again = server_test::ReadAnswer(fd, 10'000);
    ::close(fd);
    return again.status == 200;
  });
  EXPECT_EQ(again.status, 200);
  EXPECT_TRUE(e2e::ExitedWith(server.child->Stop(), 0)) << server.Output();
}

// Behind a trusted proxy, a client that spent its budget is still refused after 100,000 other
// addresses posted, and the flood beyond what the limiter holds is cut as a whole. One entry
// a minute makes every slot stay taken for the whole run; the flood posts empty bodies, which
// the limiter counts before anything is decoded and which cost no disk (the fastest honest
// way to send this many), over a few kept-alive connections.
TEST(ServerOverTheWire, BehindATrustedProxyADrainedClientIsRefusedAfter100000AddressesPosted) {
  const TempDir dir;
  RunningServer server(dir, {"--trusted-proxy", "127.0.0.1", "--per-minute", "1"});
  const int port = server.Port();
  ASSERT_NE(port, 0) << server.Output();
  const auto started = std::chrono::steady_clock::now();
  // The client as the proxy's second header line names it, with the port it came from.
  const std::string drained = "X-Forwarded-For: 192.0.2.1\r\nX-Forwarded-For: 198.51.100.7:4711\r\n";
  EXPECT_EQ(Post(port, kKids, EntryBody("drained", 5), drained).status, 200);
  EXPECT_EQ(Post(port, kKids, EntryBody("drained", 6), drained).status, 429);
  EXPECT_EQ(Post(port, kKids, EntryBody("other", 6), "X-Real-IP: 198.51.100.7\r\n").status, 429)
      << "the same client, as a proxy sending X-Real-IP alone names it";

  constexpr int kAddresses = 100'000;
  constexpr int kSenders = 4;
  std::atomic<int> counted_400 = 0, counted_429 = 0, other = 0;
  std::vector<std::thread> senders;
  for (int t = 0; t < kSenders; ++t) {
    senders.emplace_back([&, t] {
      int fd = -1;
      // The four senders share out the numbers: sender 0 takes 0, 4, 8 and so on, sender 1 takes
      // 1, 5, 9. Each address is therefore used exactly once, which the exact counts below depend
      // on.
      for (int i = t; i < kAddresses; i += kSenders) {
        const std::string address =
            "10." + std::to_string(i >> 16) + "." + std::to_string((i >> 8) & 0xFF) + "." + std::to_string(i & 0xFF);
        // Both ways a proxy names the client: X-Forwarded-For with the client's port, X-Real-IP.
        const std::string header = i % 2 == 0 ? "X-Forwarded-For: " + address + ":" + std::to_string(1024 + i % 60000)
                                              : "X-Real-IP: " + address;
        const std::string request =
            "POST " + std::string(kKids) + " HTTP/1.1\r\nHost: x\r\n" + header + "\r\nContent-Length: 0\r\n\r\n";
        HttpAnswer answer;
        // A second try on a new connection covers a kept-alive one that the server closed between
        // two requests. If that fails too, the status stays 0 and is counted under "other", which
        // must end at 0.
        for (int attempt = 0; attempt < 2 && answer.status == 0; ++attempt) {
          if (fd < 0) fd = server_test::Connect(port);
          if (fd >= 0 &&
              ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
            answer = server_test::ReadAnswer(fd, 30'000);
          }
          // A connection that failed, or that the server announced it would close, must not carry
          // the next request. Setting fd to -1 makes the next attempt connect again.
          if (answer.status == 0 || answer.headers["connection"] == "close") {
            ::close(fd);
            fd = -1;
          }
        }
        (answer.status == 400 ? counted_400 : answer.status == 429 ? counted_429 : other)++;
      }
      if (fd >= 0) ::close(fd);
    });
  }
  for (auto& s : senders) s.join();
  const auto took = std::chrono::steady_clock::now() - started;
  // Past a minute the first slots would have filled up again, and what follows would no
  // longer say anything about a flood.
  ASSERT_LT(took, 55s) << "the flood took longer than the minute this test relies on";
  EXPECT_EQ(other, 0);
  // There are 65,536 slots and the drained client holds one, so 65,535 new addresses find a slot.
  // One further entry is let through by the budget that all the rest share. These are counted and
  // then answered 400 for their empty bodies; the remaining 34,464 get 429.
  EXPECT_EQ(counted_400, 65'535 + 1) << "each slot left once, then the one entry of the shared overflow";
  EXPECT_EQ(counted_429, kAddresses - 65'536);
  // The point of the flood: the drained client's slot was not given away to make room for others,
  // which would have handed it a fresh budget.
  EXPECT_EQ(Post(port, kKids, EntryBody("drained", 7), drained).status, 429) << "forgotten under the flood";
  EXPECT_EQ(Post(port, kKids, EntryBody("new", 7), "X-Forwarded-For: 203.0.113.200\r\n").status, 429)
      << "a newcomer meanwhile shares the spent overflow";
  EXPECT_EQ(Get(port, "/healthz").body, "ok");
  EXPECT_TRUE(e2e::ExitedWith(server.child->Stop(), 0)) << server.Output();
}

TEST(ServerDurability, EveryAnsweredEntrySurvivesKill9UnderLoadTwentyTimes) {
  const TempDir dir;
  std::set<std::string> answered;
  std::mutex answered_mutex;
  std::mt19937 random(9);
  for (int round = 0; round < 20; ++round) {
    // Twenty starts on one and the same database. Each round opens what the previous SIGKILL left
    // behind, so recovery is tried again and again on a file that has been through it before.
    RunningServer server(dir, {"--per-minute", "0"});
    const int port = server.Port();
    ASSERT_NE(port, 0) << "round " << round << "\n" << server.Output();
    std::atomic<bool> stop = false;
    std::vector<std::thread> clients;
    for (int t = 0; t < 8; ++t) {
      clients.emplace_back([&, t] {
        for (int i = 0; !stop; ++i) {
          // Names of at most 10 bytes, distinct across rounds and clients.
          const std::string name = std::to_string(round) + "-" + std::to_string(t) + "-" + std::to_string(i);
          const HttpAnswer a = Post(port, kKids, EntryBody(name, 1 + i));
          // Only a name whose 200 arrived is written down. An entry may also be stored and the
          // server killed before it could answer; such a row is allowed, so this test compares in
          // one direction only.
          if (a.status == 200) {
            std::lock_guard lock(answered_mutex);
            answered.insert(name);
          }
        }
      });
    }
    // Between 100 and 399 ms, so the kill falls at a different point of the work in different
    // rounds.
    std::this_thread::sleep_for(std::chrono::milliseconds(100 + random() % 300));
    server.child->Kill();  // SIGKILL while entries are on their way
    stop = true;
    for (auto& c : clients) c.join();
  }
  // Without this a server that took hardly any entries would pass, as there would be nothing to
  // lose.
  ASSERT_GT(answered.size(), 100u);
  vkc::SqliteStore store(dir.File("contest.sqlite"), false);
  EXPECT_EQ(store.IntegrityCheck(), "ok");
  std::set<std::string> kept;
  // The limit is far above what twenty rounds of less than half a second can store, so this reads
  // the whole ranking and not one page of it.
  for (const auto& row : store.Ranking(vkc::Level::kKids, 0, 1'000'000)) kept.insert(row.entry.name);
  std::vector<std::string> lost;
  for (const auto& name : answered) {
    if (!kept.count(name)) lost.push_back(name);
  }
  // The text after the check is evaluated only when the check fails. That is why front() may stand
  // here: on an empty list it would be undefined behaviour.
  EXPECT_TRUE(lost.empty()) << lost.size() << " answered entries lost, the first " << lost.front();
}

TEST(ServerDurability, SigtermUnderLoadFinishesTheRequestsInFlightAndExits0) {
  const TempDir dir;
  RunningServer server(dir, {"--per-minute", "0"});
  const int port = server.Port();
  ASSERT_NE(port, 0) << server.Output();
  std::set<std::string> answered;
  std::mutex answered_mutex;
  std::atomic<bool> stop = false;
  std::atomic<int> torn = 0;  // a request sent whole whose answer never came
  std::vector<std::thread> clients;
  for (int t = 0; t < 8; ++t) {
    clients.emplace_back([&, t] {
      for (int i = 0; !stop; ++i) {
        const std::string name = std::to_string(t) + "-" + std::to_string(i);
        const int fd = server_test::Connect(port);
        // While the server is stopping, connecting fails at once, and the loop goes round until
        // the main thread sets "stop" after the exit.
        if (fd < 0) continue;  // no longer accepting
        const std::string body = EntryBody(name, 1 + i);
        const std::string request =
            "POST " + std::string(kKids) +
            " HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
            body;
        const bool sent =
            ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size());
        const HttpAnswer a = server_test::ReadAnswer(fd, 15'000);
        ::close(fd);
        if (a.status == 200) {
          std::lock_guard lock(answered_mutex);
          answered.insert(name);
        } else if (sent && a.status == 0) {
          ++torn;
        }
      }
    });
  }
  std::this_thread::sleep_for(300ms);
  // The signal goes out before the clients are told to stop, so requests are in flight when it
  // arrives. The order must stay this way, or the test would only show an idle server stopping.
  const int status = server.child->Stop();
  stop = true;
  for (auto& c : clients) c.join();
  EXPECT_TRUE(e2e::ExitedWith(status, 0)) << e2e::DescribeStatus(status) << server.Output();
  ASSERT_GT(answered.size(), 10u);
  vkc::SqliteStore store(dir.File("contest.sqlite"), false);
  EXPECT_EQ(store.IntegrityCheck(), "ok");
  // Equality works in both directions: a missing row is an answered entry that was lost, and a
  // surplus one an entry stored without its client being told. It needs distinct names, which the
  // client number and the counter give.
  EXPECT_EQ(store.Count(vkc::Level::kKids), static_cast<int>(answered.size()))
      << "every entry answered is kept, and none that was not answered";
  // Connections accepted but not yet read when the signal came may be closed unanswered; a
  // request already in the handler is not among them, as the count above shows.
  RecordProperty("closed_unanswered", torn.load());
}

// 100,000 rows, random pages deep in the ranking while entries keep arriving: every page is
// whole and in order, and the front page is answered all along. (How fast is the benchmark's
// question: bench/contest/run.)
TEST(ServerUnderLoad, DeepPagesOf100000RowsWhileEntriesArriveAreWholeAndInOrder) {
  const TempDir dir;
  const std::string db = dir.File("contest.sqlite");
  { vkc::SqliteStore made(db, true); }
  {
    // The rows are written straight into the table, in one transaction, because 100,000 posts
    // through the server would take far longer. The store opened just before has already made the
    // table and has been closed again.
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &raw), SQLITE_OK);
    std::mt19937 random(3);
    std::string sql = "BEGIN;";
    for (int i = 0; i < 100'000; ++i) {
      // 100,000 rows share 50,000 possible scores, so ties are common and the page check below
      // gets to see shared ranks, including ones that run over a page boundary.
      const int score = 1 + static_cast<int>(random() % 50'000);
      sql += std::string("INSERT INTO entries (level, name, score, date, date_key, arrival) VALUES ('k', 'r")
                 .append(std::to_string(i))
                 .append("', ")
                 .append(std::to_string(score))
                 .append(", '260101', 260101, ")
                 .append(std::to_string(i + 1))
                 .append(");");
    }
    sql += "COMMIT;";
    ASSERT_EQ(sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(raw);
    sqlite3_close(raw);
  }
  // Both limits are switched off: all the posts come from one address, and the test wants as many
  // as the server can take.
  RunningServer server(dir, {"--per-minute", "0", "--per-name", "0"});
  const int port = server.Port();
  ASSERT_NE(port, 0) << server.Output();

  std::atomic<bool> stop = false;
  std::atomic<int> entries = 0, pages = 0, bad = 0;
  std::vector<double> front_ms;
  std::mutex problems_mutex;
  std::vector<std::string> problems;
  // Called from several threads. It counts each problem but keeps the text of the first five only,
  // so a broken server does not fill the memory with messages.
  const auto problem = [&](const std::string& what) {
    ++bad;
    std::lock_guard lock(problems_mutex);
    if (problems.size() < 5) problems.push_back(what);
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; !stop; ++i) {
        const int status =
            Post(port, kKids,
                 EntryBody(std::string("w").append(std::to_string(t)).append("-").append(std::to_string(i)), 1 + i))
                .status;
        if (status == 200)
          ++entries;
        else
          problem(std::string("entry ").append(std::to_string(status)));
      }
    });
  }
  for (int t = 0; t < 2; ++t) {
    threads.emplace_back([&, t] {
      std::mt19937 random(100 + t);
      // Picks rank and score out of a table row and skips the name. Both reader threads share the
      // compiled pattern; initialising a static local is thread-safe, and afterwards it is only
      // read.
      static const std::regex row(R"(<td class="n">(\d+)位</td><td>[^<]*</td><td class="n">(\d+)</td>)");
      while (!stop) {
        // 2000 pages of 50 rows are the 100,000 made above. Rows are added and none removed during
        // the run, so each of these pages must be full.
        const int page = 1 + static_cast<int>(random() % 2000);
        const HttpAnswer a = Get(port, std::string("/ranking/k?page=").append(std::to_string(page)));
        if (a.status != 200) {
          problem(std::string("page ").append(std::to_string(page)).append(": ").append(std::to_string(a.status)));
          continue;
        }
        std::vector<std::pair<int, long>> rows;
        for (auto it = std::sregex_iterator(a.body.begin(), a.body.end(), row); it != std::sregex_iterator(); ++it) {
          rows.emplace_back(std::stoi((*it)[1]), std::stol((*it)[2]));
        }
        // The first row may be tied with rows on the page before and then carries their smaller
        // rank. On page 3 it is therefore 101 or less, not exactly 101.
        bool ordered = rows.size() == 50 && rows.front().first <= (page - 1) * 50 + 1;
        for (std::size_t k = 1; k < rows.size(); ++k) {
          // Scores may not rise from one row to the next. A row tied with the one above has the
          // same rank; any other has its position as its rank. On page 3 the row with k = 4 is 2 *
          // 50 + 4 + 1 = 105 unless it shares the score of row 3.
          ordered = ordered && rows[k].second <= rows[k - 1].second &&
                    rows[k].first == (rows[k].second == rows[k - 1].second ? rows[k - 1].first
                                                                           : (page - 1) * 50 + static_cast<int>(k) + 1);
        }
        if (!ordered) problem(std::string("page ").append(std::to_string(page)).append(" is not whole and in order"));
        ++pages;
      }
    });
  }
  threads.emplace_back([&] {
    while (!stop) {
      const auto started = std::chrono::steady_clock::now();
      const HttpAnswer a = Get(port, "/");
      // Only this one thread appends, and the list is read after all threads have been joined, so
      // it needs no lock.
      front_ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
      if (a.status != 200 || a.body.find("こどもの部") == std::string::npos)
        problem(std::string("front ").append(std::to_string(a.status)));
    }
  });
  std::this_thread::sleep_for(5s);
  stop = true;
  for (auto& t : threads) t.join();
  EXPECT_EQ(bad.load(), 0) << (problems.empty() ? "" : problems.front());
  EXPECT_GT(entries.load(), 10);
  EXPECT_GT(pages.load(), 10);
  ASSERT_FALSE(front_ms.empty());
  std::sort(front_ms.begin(), front_ms.end());
  // 200 samples give index 198. The index stays below the size for any non-empty list, which the
  // assertion above makes sure of. The figure is recorded for the report and not judged.
  RecordProperty("front_page_p99_ms", std::to_string(front_ms[front_ms.size() * 99 / 100]));
  // Taken after the writers have ended, so the number is exact: the rows made beforehand plus one
  // for each entry answered 200. The JSON gives the whole ranking, not a page.
  EXPECT_EQ(nlohmann::json::parse(Get(port, "/api/ranking/k.json").body).size(),
            static_cast<std::size_t>(100'000 + entries.load()));
  EXPECT_TRUE(e2e::ExitedWith(server.child->Stop(), 0)) << server.Output();
}

TEST(ServerCommandLine, EveryFailureIsOneLineAndStatus2WithNothingChanged) {
  const TempDir dir;
  // A file that is there and can be read but is not a database. A refusal must leave these bytes
  // as they are, which is checked at the end.
  dir.Write("text.sqlite", std::string(4096, 't'));
  {
    // The store lives in a block of its own so that it is closed, and its file complete, before
    // the bytes are read for the comparison.
    vkc::SqliteStore store(dir.File("good.sqlite"), true);
    store.Submit(vkc::Level::kKids, {"keep", 10, "260101"});
  }
  // A port that is taken: ours, held for the test.
  const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // The socket has to stay open through all the cases: it is what makes the address count as in
  // use. Binding to port 0 and asking for the number afterwards avoids relying on a fixed free
  // port.
  ASSERT_EQ(::listen(holder, 1), 0);
  socklen_t length = sizeof address;
  ::getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length);
  const std::string taken = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  const std::string good = dir.File("good.sqlite");
  const std::string text = dir.File("text.sqlite");

  // "says" is a part of the line expected on standard error, not the whole of it; the Japanese
  // test further down compares complete lines.
  const struct {
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {{}, "say what to do: serve, export"},
      {{"play"}, "play: not something this command takes"},
      {{"serve", "--db", good, "--no-such-option"}, "--no-such-option"},
      {{"serve", "--db", good, "--listen", "127.0.0.1"}, "--listen 127.0.0.1: write ADDR:PORT"},
      {{"serve", "--db", good, "--listen"}, "--listen: give it a value"},
      {{"serve", "--db", good, "--listen", "127.0.0.1:99999"}, "the port must be"},
      {{"serve", "--db", good, "--listen", "no.such.host.invalid:0"}, "no.such.host.invalid"},
      {{"serve", "--db", good, "--listen", taken}, "Address already in use"},
      {{"serve", "--db", good, "--listen", "127.0.0.1:0", "--opens", "31.01.2027"},
       "--opens 31.01.2027: not a time; write 2026-12-25"},
      {{"serve", "--db", good, "--listen", "127.0.0.1:0", "--opens", "2027-02-01T00:00:00Z", "--closes",
        "2027-01-31T00:00:00Z"},
       "--closes 2027-01-31T00:00:00Z is not after --opens 2027-02-01T00:00:00Z"},
      // The same instant written two ways: a period with no time in it.
      {{"serve", "--db", good, "--listen", "127.0.0.1:0", "--opens", "2027-02-01T09:00:00+09:00", "--closes",
        "2027-02-01T00:00:00Z"},
       "--closes 2027-02-01T00:00:00Z is not after --opens 2027-02-01T09:00:00+09:00"},
      {{"serve", "--db", good, "--listen", "127.0.0.1:0", "--per-minute", "-1"},
       "--per-minute: -1: write a whole number from 0 to 1000000"},
      {{"serve", "--db", good, "--listen", "127.0.0.1:0", "--per-minute", "ten"}, "--per-minute: ten: write a whole"},
      {{"serve", "--db", good, "--listen", "127.0.0.1:0", "--trusted-proxy", "localhost"},
       "--trusted-proxy localhost: not an address or a range"},
      {{"serve", "--db", good, "--listen", "127.0.0.1:0", "--trusted-proxy", "127.0.0.1", "--trusted-proxy",
        "10.0.0.0/33"},
       "--trusted-proxy 10.0.0.0/33: not an address or a range"},
      {{"serve", "--db", good, "--listen", "127.0.0.1:0", "--trusted-proxy", "::1/129"}, "--trusted-proxy ::1/129"},
      {{"serve", "--db", good, "--listen", "127.0.0.1:0", "--trusted-proxy", "127.0.0.1,::1"},
       "--trusted-proxy 127.0.0.1,::1"},
      {{"export", "--db", good, "--encoding", "latin1"}, "--encoding"},
      {{"serve", "--db", text, "--listen", "127.0.0.1:0"}, "file is not a database"},
      {{"serve", "--db", dir.File("no/such/folder.sqlite"), "--listen", "127.0.0.1:0"}, "cannot open the store"},
      {{"export", "--db", text}, "file is not a database"},
      {{"export", "--db", dir.File("missing.sqlite")}, "cannot open the store"},
      {{"export", "--db", good, "--level", "x"}, "--level"},
      {{"export", "--db", good, "--format", "xml"}, "--format: xml: write one of csv|json"},
      {{"remove", "--db", good, "--level", "k"}, "--name is required"},
      {{"remove", "--db", text, "--level", "k", "--name", "keep"}, "file is not a database"},
  };
  // Most of the cases name this database. Comparing it byte for byte afterwards shows that a
  // refused command did not write to it, not even one refused after the store was chosen.
  const std::string good_before = dir.Read("good.sqlite");
  for (const auto& c : cases) {
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    const CommandRun run = RunCommand(dir, c.args);
    EXPECT_EQ(run.status, 2) << shown << run.err;
    EXPECT_EQ(run.out, "") << shown;
    // Must come before the next line, where size() - 1 on an empty string would wrap round.
    ASSERT_FALSE(run.err.empty()) << shown;
    // The first line break is also the last character, so there is exactly one line and it is
    // finished.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << shown << "\n" << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << shown << "\n" << run.err;
  }
  ::close(holder);
  EXPECT_EQ(dir.Read("text.sqlite"), std::string(4096, 't'));
  EXPECT_EQ(dir.Read("good.sqlite"), good_before);
  EXPECT_FALSE(dir.Exists("missing.sqlite"));
}

// A teacher's word list: every fault told with its line, Japanese first, and a list with any
// fault serves nothing at all; the lines mended on the way are told too.
TEST(ServerCommandLine, AWordListWithAFaultIsToldLineByLineAndServesNothing) {
  const TempDir dir;
  dir.Write("good.txt", "# 3がつ 2しゅう\nさかな\t魚\nリンゴ\nふうせん\xE3\x80\x80\t風船\n");
  dir.Write("bad.txt", "ねこ\nヴァイオリン\nあいうえおかきくけこさ\nねこ\nいぬ\t犬\x01\nくま\n");

  const CommandRun good = RunCommand(dir, {"words", "check", dir.File("good.txt")});
  EXPECT_EQ(good.status, 0) << good.err;
  EXPECT_NE(good.out.find("ことば 3こ"), std::string::npos) << good.out;
  EXPECT_NE(good.err.find("good.txt:3: カタカナをひらがなにしました"), std::string::npos) << good.err;
  EXPECT_NE(good.err.find("good.txt:4: 全角の空白を半角の空白にしました"), std::string::npos) << good.err;

  const CommandRun bad = RunCommand(dir, {"words", "check", dir.File("bad.txt")});
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.out, "");
  for (const char* line :
       {"bad.txt:2: ", "bad.txt:3: 長すぎます", "bad.txt:4: 1行目と同じ", "bad.txt:5: 書き方に制御文字"}) {
    EXPECT_NE(bad.err.find(line), std::string::npos) << line << "\n" << bad.err;
  }
  EXPECT_EQ(bad.err.find("bad.txt:6"), std::string::npos) << "a good line is not named";

  // A list that is missing is refused just like a faulty one.
  for (const std::string& list : {dir.File("bad.txt"), dir.File("missing.txt")}) {
    const CommandRun serve =
        RunCommand(dir, {"serve", "--db", dir.File("s.sqlite"), "--listen", "127.0.0.1:0", "--words", list});
    EXPECT_EQ(serve.status, 2) << list;
    EXPECT_EQ(serve.out, "") << "never listening";
    // Shows the order of the start: the list is checked before the database is opened, so a
    // refused start leaves no empty store behind.
    EXPECT_FALSE(dir.Exists("s.sqlite")) << "the store is not even made";
  }
}

TEST(ServerCommandLine, ExportAndRemove) {
  const TempDir dir;
  const std::string db = dir.File("s.sqlite");
  {
    // The dates are stored as year, month and day with two digits each, so "260101" is exported as
    // 2026-01-01, and "000000" stands for no date and becomes an empty field.
    vkc::SqliteStore store(db, true);
    store.Submit(vkc::Level::kKids, {"はなこ", 300, "260101"});
    store.Submit(vkc::Level::kKids, {"a,\"b\"", 300, "260102"});
    store.Submit(vkc::Level::kKids, {"=cmd()", 100, "000000"});
    store.Submit(vkc::Level::kKids, {"＝１＋１", 90, "261217"});
    store.Submit(vkc::Level::kKids, {"＋a", 80, "261217"});
    store.Submit(vkc::Level::kKids, {"－a", 70, "261217"});
    store.Submit(vkc::Level::kKids, {"＠a", 60, "261217"});
    store.Submit(vkc::Level::kKids, {"a=1", 50, "261217"});
    store.Submit(vkc::Level::kAdults, {"大人", 5000, "251130"});
  }
  // The expected ranks and escapes: two scores of 300 share rank 1 and the next is 3; a quotation
  // mark is doubled; a name that begins with =, or with a full-width equals, plus, minus or at
  // sign, gets an apostrophe in front so that a spreadsheet takes it for text. "a=1" does not
  // begin with one and stays as it is.
  const std::string rows =
      "level,rank,name,score,date,arrived\r\n"
      "k,1,\"はなこ\",300,\"2026-01-01\",\"\"\r\n"
      "k,1,\"a,\"\"b\"\"\",300,\"2026-01-02\",\"\"\r\n"
      "k,3,\"'=cmd()\",100,\"\",\"\"\r\n"
      "k,4,\"'＝１＋１\",90,\"2026-12-17\",\"\"\r\n"
      "k,5,\"'＋a\",80,\"2026-12-17\",\"\"\r\n"
      "k,6,\"'－a\",70,\"2026-12-17\",\"\"\r\n"
      "k,7,\"'＠a\",60,\"2026-12-17\",\"\"\r\n"
      "k,8,\"a=1\",50,\"2026-12-17\",\"\"\r\n"
      "a,1,\"大人\",5000,\"2025-11-30\",\"\"\r\n";
  CommandRun run = RunCommand(dir, {"export", "--db", db});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "\xEF\xBB\xBF" + rows);
  // Read back as a spreadsheet would: a CSV reader that honours the byte-order mark.
  dir.Write("export.csv", run.out);
  // The comparison above fixes the bytes; this one checks that an independent reader gets the
  // names back. Ten rows are the heading and nine entries, and row 9 is the one of the adults.
  const std::string read_back = e2e::Capture(
      "python3 -c 'import csv,sys; rows=list(csv.reader(open(sys.argv[1], encoding=\"utf-8-sig\", newline=\"\")));"
      " print(rows[0][0], rows[1][2], rows[2][2], rows[4][2], rows[9][4], len(rows))' '" +
      dir.File("export.csv") + "'");
  EXPECT_EQ(read_back, "level はなこ a,\"b\" '＝１＋１ 2025-11-30 10");
  run = RunCommand(dir, {"export", "--db", db, "--encoding", "cp932"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.find("\xEF\xBB\xBF"), std::string::npos);
  // The heading is 36 bytes with its line end, then come 5 up to the opening quotation mark, 6 for
  // the three characters at two bytes each in CP932, and 7 more up to the date: 54 in all.
  EXPECT_EQ(run.out.substr(0, 54), "level,rank,name,score,date,arrived\r\nk,1,\"\x82\xCD\x82\xC8\x82\xB1\",300,\"");

  run = RunCommand(dir, {"export", "--db", db, "--level", "a", "--format", "json"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "[\n  {\n    \"arrived\": \"\",\n    \"date\": \"2025-11-30\",\n    \"name\": \"大人\",\n    \"rank\": "
            "1,\n    \"score\": 5000\n  "
            "}\n]\n");
  run = RunCommand(dir, {"export", "--db", db, "--format", "json"});
  // Without --level the JSON is an object with one list per level; with --level, as just above, it
  // is the list alone.
  const auto both = nlohmann::json::parse(run.out);
  EXPECT_EQ(both["k"][2]["date"], "") << "no date is \"\", as in /api";
  EXPECT_EQ(both["k"][0]["date"], "2026-01-01");

  // The name is given with a space, a full-width space and another space after it, and the entry
  // is still found. The answer shows the name without them.
  run = RunCommand(dir, {"remove", "--db", db, "--level", "k", "--name", "はなこ \u3000 "});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "Removed the entry of \"はなこ\" from the kids level (こどもの部).\n");
  run = RunCommand(dir, {"remove", "--db", db, "--level", "a", "--name", "はなこ"});
  // Finding nothing to remove is not a failure: the status is 0 and the message says that nothing
  // changed. The level counts too, since this name had stood only among the kids.
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "No entry of \"はなこ\" in the adults level (おとなの部); nothing was removed.\n");
  run = RunCommand(dir, {"export", "--db", db, "--level", "k"});
  // With the first of the two tied entries gone, the other one leads the list and keeps rank 1.
  EXPECT_EQ(run.out.rfind(
                "\xEF\xBB\xBFlevel,rank,name,score,date,arrived\r\nk,1,\"a,\"\"b\"\"\",300,\"2026-01-02\",\"\"\r\n", 0),
            0u)
      << run.out;
}

// The three start lines after "listening on": the settings in use.
std::string SettingLines(const RunningServer& server) {
  const std::string out = server.Output();
  // Skips the first line, then moves on by three line ends and returns the text between with its
  // last line break. If fewer lines have been printed the whole output comes back, so that a
  // failed comparison shows what there was.
  std::size_t end = out.find('\n');
  for (int line = 0; line < 3 && end != std::string::npos; ++line) end = out.find('\n', end + 1);
  return end == std::string::npos ? out : out.substr(out.find('\n') + 1, end - out.find('\n'));
}

TEST(ServerSettings, KeptOverARestartAndReplacedOneByOne) {
  const TempDir dir;
  // Far from now either way, so the state each page shows is fixed; in Tokyo's time.
  const std::vector<std::string> tokyo = {"TZ=JST-9"};
  const auto start = [&](const std::vector<std::string>& args) {
    auto server = std::make_unique<RunningServer>(dir, args, "contest.sqlite", tokyo);
    EXPECT_NE(server->Port(), 0) << server->Output();
    return server;
  };
  // The day given for the start counts from 00:00, and an end given with a time is taken as
  // written.
  auto server = start(
      {"--title", "3年2組 スコア大会", "--level", "こども", "--opens", "2030-12-01", "--closes", "2030-12-25 18:00"});
  EXPECT_EQ(SettingLines(*server),
            "title: 3年2組 スコア大会\n"
            "entries: from 2030-12-01 00:00 (UTC+09:00) until 2030-12-25 18:00 (UTC+09:00)\n"
            "a device new to this server starts on: kids\n");
  // The old server has to go before the next one is started. Assigning over it would start the new
  // one first, and for a while two servers would have the same database open.
  server.reset();

  server = start({});
  // Started with no settings at all: each line now comes from the database and is marked as kept.
  EXPECT_EQ(SettingLines(*server),
            "title: 3年2組 スコア大会 (kept from the last start)\n"
            "entries: from 2030-12-01 00:00 (UTC+09:00) until 2030-12-25 18:00 (UTC+09:00) (kept from the last start)\n"
            "a device new to this server starts on: kids (kept from the last start)\n");
  const HttpAnswer projector = Get(server->Port(), "/class/ranking");
  EXPECT_EQ(projector.status, 200);
  EXPECT_NE(projector.body.find("<h1>3年2組 スコア大会</h1>"), std::string::npos) << projector.body;
  EXPECT_NE(projector.body.find("受付は 12月1日 00:00 から"), std::string::npos) << projector.body;
  server.reset();

  // One end given alone replaces that end only; the other stays as kept.
  server = start({"--closes", "2030-12-20"});
  // An end given as a day alone includes that day, so --closes 2030-12-20 becomes midnight at the
  // start of the 21st.
  EXPECT_NE(SettingLines(*server).find("entries: from 2030-12-01 00:00 (UTC+09:00) until 2030-12-21 00:00 (UTC+09:00)"),
            std::string::npos)
      << SettingLines(*server);
  server.reset();
  server = start({"--opens", "2030-12-10 08:30"});
  // The other way round: only the start moves, and the end stays at the 21st from the start
  // before.
  EXPECT_NE(SettingLines(*server).find("entries: from 2030-12-10 08:30 (UTC+09:00) until 2030-12-21 00:00 (UTC+09:00)"),
            std::string::npos)
      << SettingLines(*server);
  server.reset();

  // An end given alone is checked against the kept other one, and a refused start keeps nothing.
  const struct {
    std::vector<std::string> args;
    const char* says;
  } refused[] = {
      {{"--opens", "2030-12-22"}, "--closes 2030-12-21T00:00:00+09:00 is not after --opens 2030-12-22T00:00:00+09:00"},
      {{"--closes", "2030-12-09"}, "--closes 2030-12-10T00:00:00+09:00 is not after --opens 2030-12-10T08:30:00+09:00"},
      {{"--closes", "25/12"}, "--closes 25/12: not a time; write 2026-12-25, \"2026-12-25 18:00\", \"12/25 18:00\""},
      {{"--opens", "2030-12-05 10:00", "--closes", "2030-12-05 10:00"},
       "--closes 2030-12-05T10:00:00+09:00 is not after --opens 2030-12-05T10:00:00+09:00"},
      {{"--closes", "2031-02-29"}, "--closes 2031-02-29: there is no such day in 2031"},
      {{"--level", "ちゅうがく"}, "ちゅうがく: not a level"},
  };
  for (const auto& c : refused) {
    std::vector<std::string> args = {"serve", "--db", dir.File("contest.sqlite"), "--listen", "127.0.0.1:0"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // The time zone goes in with the words for the language, since RunCommand passes this text to
    // env as it stands.
    const CommandRun run = RunCommand(dir, args, "LC_ALL=C.UTF-8 LANGUAGE= TZ=JST-9");
    EXPECT_EQ(run.status, 2) << c.says;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
  }

  // "none" clears one end; a new title and level replace the kept ones.
  server = start({"--opens", "none", "--title", "4年1組", "--level", "adults"});
  // The end is still the 21st, marked as kept, which also shows that none of the refused starts
  // above was stored.
  EXPECT_EQ(SettingLines(*server),
            "title: 4年1組\n"
            "entries: until 2030-12-21 00:00 (UTC+09:00) (kept from the last start)\n"
            "a device new to this server starts on: adults\n");
}

// "No end" written as a far date, and "since always" as a far past one: the start says the
// instant it keeps, entries are taken, and the next start, with the period kept, takes them too.
TEST(ServerSettings, AFarEndAndAFarStartTakeEntriesNowAndAfterARestart) {
  // The last day of year 9999, taken to its end, falls in the year 10000, which needs five digits
  // and is written with a plus sign. An end given with a Z is shown in UTC, not in the zone of the
  // machine.
  const struct {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"--closes", "9999-12-31"}, "entries: until +10000-01-01 00:00 (UTC+09:00)"},
      {{"--closes", "9999-12-31 23:59"}, "entries: until 9999-12-31 23:59 (UTC+09:00)"},
      {{"--closes", "9999-12-31T23:59:59Z"}, "entries: until 9999-12-31 23:59 (UTC)"},
      {{"--opens", "0001-01-01"}, "entries: from 0001-01-01 00:00 (UTC+09:00) on"},
      {{"--opens", "0001-01-01", "--closes", "9999-12-31"},
       "entries: from 0001-01-01 00:00 (UTC+09:00) until +10000-01-01 00:00 (UTC+09:00)"},
  };
  for (const auto& c : cases) {
    const TempDir dir;
    const std::vector<std::string> tokyo = {"TZ=JST-9"};
    // The first pass gives the options and the second gives none, in the same folder, so the
    // second reads the period back from the database. The server of the first pass is gone by
    // then, as it lives inside the loop body.
    for (const bool kept : {false, true}) {
      const std::string what = c.args.back() + (kept ? " (kept)" : "");
      RunningServer server(dir, kept ? std::vector<std::string>{} : c.args, "contest.sqlite", tokyo);
      ASSERT_NE(server.Port(), 0) << server.Output();
      const std::string lines = SettingLines(server);
      EXPECT_NE(lines.find(std::string(c.says) + (kept ? " (kept from the last start)" : "") + "\n"), std::string::npos)
          << what << "\n"
          << lines;
      // The status is the real check: an instant that overflowed somewhere would put the present
      // outside the period, and the entry would be refused.
      const HttpAnswer entry = Post(server.Port(), kKids, EntryBody(kept ? "はなこ" : "たろう", 100));
      EXPECT_EQ(entry.status, 200) << what << "\n" << entry.body;
      EXPECT_NE(Get(server.Port(), "/").body.find("受付期間"), std::string::npos);
    }
  }
}

// Every refusal of the command line in the teacher's language: ours, the store's, the socket's
// and the library's own (an unknown option, a missing value, a required one, a value out of range).
TEST(ServerLanguage, EveryRefusalOfTheCommandLineInJapanese) {
  const TempDir dir;
  const std::string good = dir.File("good.sqlite");
  { vkc::SqliteStore store(good, true); }
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(dir.File("other.sqlite").c_str(), &db), SQLITE_OK);
    // A proper SQLite file with somebody else's table in it. It opens without an error, so the
    // refusal has to come from looking at what is inside.
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE t (x)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  const struct {
    std::vector<std::string> args;
    std::string says;  // the whole line after "volkarin-contest: "
  } cases[] = {
      {{"serve", "--db", good, "--listen", "127.0.0.1"},
       "--listen 127.0.0.1: アドレス:ポート の形で書いてください（例 0.0.0.0:8080）"},
      {{"serve", "--db", good, "--listen", "[::1]8080"},
       "--listen [::1]8080: [IPv6]:ポート の形で書いてください（例 [::]:8080）"},
      {{"serve", "--db", good, "--listen", "127.0.0.1:99999"},
       "--listen 127.0.0.1:99999: ポートは 0 から 65535 までの数で書いてください"},
      {{"serve", "--db", good, "--no-such-option"},
       "--no-such-option: このコマンドには使えません（使えるものは volkarin-contest --help で見られます）"},
      {{"serve", "--db", good, "--listen"}, "--listen: 値を続けて書いてください"},
      {{},
       "することを書いてください: serve、export、words check、remove、new-round のどれか（--help で説明が見られます）"},
      {{"remove", "--db", good, "--level", "k"}, "--name を指定してください"},
      {{"serve", "--db", good, "--listen", "127.0.0.1:0", "--per-minute", "-1"},
       "--per-minute: -1: 0 から 1000000 までの整数で書いてください"},
      {{"export", "--db", good, "--format", "xml"}, "--format: xml: csv|json のどれかを書いてください"},
      {{"serve", "--db", good, "--listen", "127.0.0.1:0", "--closes", "2031-02-29"},
       "--closes 2031-02-29: 2031 年にはその日がありません"},
      {{"serve", "--db", good, "--listen", "127.0.0.1:0", "--trusted-proxy", "10.0.0.0/33"},
       "--trusted-proxy 10.0.0.0/33: アドレスや範囲として読めません。127.0.0.1 や ::1 "
       "のように、プロキシのアドレスを書い"
       "てください"},
      {{"export", "--db", dir.File("other.sqlite")},
       dir.File("other.sqlite") + " は volkarin-contest の保存ファイルではありません"},
  };
  // Two roads to the same language: LANG with the variables that outrank it emptied, and
  // LANGUAGE=ja on top of a neutral locale.
  for (const char* locale : {"LC_ALL= LC_MESSAGES= LANGUAGE= LANG=ja_JP.UTF-8", "LC_ALL=C.UTF-8 LANGUAGE=ja"}) {
    for (const auto& c : cases) {
      const CommandRun run = RunCommand(dir, c.args, locale);
      EXPECT_EQ(run.status, 2) << c.says;
      // The whole line is compared and not a part of it, so an English remnant anywhere in the
      // message fails.
      EXPECT_EQ(run.err, "volkarin-contest: " + c.says + "\n") << locale;
    }
  }
  // The help's warning about a trusted range, in both languages.
  const CommandRun english = RunCommand(dir, {"serve", "--help"});
  EXPECT_NE(english.out.find("anyone in it can write X-Forwarded-For and walk past every entry limit"),
            std::string::npos)
      << english.out;
  const CommandRun japanese = RunCommand(dir, {"serve", "--help"}, "LC_ALL=C.UTF-8 LANGUAGE=ja");
  EXPECT_NE(japanese.out.find("X-Forwarded-For を書けて、応募の制限をすべてすり抜けます"), std::string::npos)
      << japanese.out;
  for (const auto& help : {english.out, japanese.out}) {
    EXPECT_EQ(help.find("10.0.0.0/8"), std::string::npos) << "a range pupils may be in, as the example";
  }
}

TEST(ServerRounds, ARoundClosedKeptAndExported) {
  const TempDir dir;
  const std::string db = dir.File("s.sqlite");
  {
    vkc::SqliteStore store(db, true);
    // The title has to be there before the round is closed, as the finished round is reported and
    // listed under it.
    store.KeepSettings({{"title", "12月の大会"}});
    // 2027-01-15 12:34:56 in Tokyo.
    store.Submit(vkc::Level::kKids, {"はなこ", 300, "270115", 1'799'984'096});
    // Given without a time of arrival, so its last column is empty in the export, while the other
    // entry shows one.
    store.Submit(vkc::Level::kAdults, {"先生", 900, "270115"});
  }
  CommandRun run = RunCommand(dir, {"new-round", "--db", db, "--title", "1月の大会"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "Round 1 \"12月の大会\" is finished and kept: 1 entries of kids, 1 of adults.\n"
            "Its rankings: volkarin-contest export --round 1\n"
            "The next round starts empty, titled \"1月の大会\".\n");

  run = RunCommand(dir, {"export", "--db", db});
  EXPECT_EQ(run.out, "\xEF\xBB\xBFlevel,rank,name,score,date,arrived\r\n") << "the new round starts empty";
  run = RunCommand(dir, {"export", "--db", db, "--round", "1"}, "LC_ALL=C.UTF-8 LANGUAGE= TZ=JST-9");
  // The finished round is read back by its number, with the arrival shown in the zone of the
  // command: the stored instant becomes 12:34:56 in Tokyo.
  EXPECT_EQ(run.out,
            "\xEF\xBB\xBFlevel,rank,name,score,date,arrived\r\n"
            "k,1,\"はなこ\",300,\"2027-01-15\",\"2027-01-15 12:34:56\"\r\n"
            "a,1,\"先生\",900,\"2027-01-15\",\"\"\r\n");
  run = RunCommand(dir, {"export", "--db", db, "--round", "1", "--level", "おとな", "--format", "json"});
  EXPECT_EQ(nlohmann::json::parse(run.out).at(0).at("name"), "先生");
  run = RunCommand(dir, {"export", "--db", db, "--round", "2"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "volkarin-contest: no finished round 2\n");

  RunningServer server(dir, {}, "s.sqlite");
  ASSERT_NE(server.Port(), 0) << server.Output();
  EXPECT_NE(server.Output().find("\ntitle: 1月の大会 (kept from the last start)\n"), std::string::npos);
  const HttpAnswer front = Get(server.Port(), "/");
  // The line is checked in two pieces. What stands between them is left out of the comparison,
  // because the round was closed at the moment the test ran.
  EXPECT_NE(front.body.find("<li>第1回 「12月の大会」 "), std::string::npos) << front.body;
  EXPECT_NE(front.body.find(" まで ／ こどもの部 1人・おとなの部 1人</li>"), std::string::npos) << front.body;
}

TEST(ServerLanguage, TheJapaneseCatalogueUnderAJapaneseLocale) {
  const TempDir dir;
  const std::string db = dir.File("s.sqlite");
  {
    vkc::SqliteStore store(db, true);
    store.Submit(vkc::Level::kKids, {"はなこ", 300, "270115"});
  }
  // Japanese locales need not be generated on the machine: the catalogue is chosen all the same.
  const struct {
    const char* locale;
    bool japanese;
  } cases[] = {
      {"LC_ALL= LC_MESSAGES= LANGUAGE= LANG=ja_JP.UTF-8", true},
      {"LC_ALL=ja_JP.UTF-8 LANGUAGE= LANG=C.UTF-8", true},
      {"LC_ALL= LANGUAGE= LANG=ja_JP.UTF-8 LC_MESSAGES=C.UTF-8", false},
      {"LC_ALL= LC_MESSAGES= LANGUAGE= LANG=C.UTF-8", false},
      {"LC_ALL= LC_MESSAGES= LANGUAGE= LANG=en_US.UTF-8", false},
  };
  for (const auto& c : cases) {
    CommandRun run = RunCommand(dir, {"export", "--db", db}, c.locale);
    // The language changes the heading and also the word for the level in each row ("k" becomes
    // こども), so a program that reads the export has to know which one it was made in.
    EXPECT_EQ(run.out,
              c.japanese
                  ? "\xEF\xBB\xBF部,順位,名前,得点,日付,受付\r\nこども,1,\"はなこ\",300,\"2027-01-15\",\"\"\r\n"
                  : "\xEF\xBB\xBFlevel,rank,name,score,date,arrived\r\nk,1,\"はなこ\",300,\"2027-01-15\",\"\"\r\n")
        << c.locale;
    run = RunCommand(dir, {"serve", "--db", db, "--listen", "127.0.0.1:0", "--closes", "12/32"}, c.locale);
    EXPECT_EQ(run.err, c.japanese ? "volkarin-contest: --closes 12/32: 日時として読めません。2026-12-25、\"2026-12-25 "
                                    "18:00\"、\"12/25 18:00\" または none（なし）の形で書いてください\n"
                                  : "volkarin-contest: --closes 12/32: not a time; write 2026-12-25, \"2026-12-25 "
                                    "18:00\", \"12/25 18:00\" or none\n")
        << c.locale;
    run = RunCommand(dir, {"remove", "--db", db, "--level", "おとな", "--name", "はなこ"}, c.locale);
    EXPECT_EQ(run.out, c.japanese ? "「はなこ」の応募は おとなの部 にありません。何も取り消していません。\n"
                                  : "No entry of \"はなこ\" in the adults level (おとなの部); nothing was removed.\n")
        << c.locale;
  }
  // The Japanese export in CP932 too, as Excel on a Japanese system reads it.
  const CommandRun run = RunCommand(dir, {"export", "--db", db, "--encoding", "cp932"}, cases[0].locale);
  // Seven bytes: two for 部, one for the comma and four for 順位.
  EXPECT_EQ(run.out.substr(0, 7), "\x95\x94,\x8F\x87\x88\xCA") << "部,順位";
}

// ---- Running it for real --------------------------------------------------------------------

// The shipped nginx site made runnable here: the system's certificate paths (the ssl-cert
// package's, which certbot later replaces) point at one made for the test, and nginx listens on
// loopback ports of its own in place of 80 and 443; nothing else is changed. Returns the nginx
// command line (without -t), or "" when a step failed.
struct ShippedSite {
  // The command line to run, or empty when the site could not be made; callers check this before
  // they use the port.
  std::string nginx;
  int https_port = 0;
};

int FreePort() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  // Binding to port 0 lets the system choose, and getsockname tells which one it was. After the
  // close nothing reserves the number, so it should be put to use soon.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t l = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &l);
  ::close(s);
  return ntohs(a.sin_port);
}

ShippedSite MakeShippedSite(const TempDir& dir, int server_port) {
  if (std::system(("openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=contest.example.org -keyout '" +
                   dir.File("key.pem") + "' -out '" + dir.File("cert.pem") + "' >/dev/null 2>&1")
                      .c_str()) != 0) {
    return {};
  }
  std::string site = e2e::Capture("cat '" VOLKARIN_SOURCE_DIR "/packaging/server/nginx-volkarin-contest.conf'");
  // Remembers whether each text to be replaced was really there. If the shipped file changes, the
  // result is an empty site and a clear failure, not an nginx that tries to listen on 80 and 443.
  bool each_found = true;
  const auto replace_all = [&](const std::string& from, const std::string& to) {
    each_found = each_found && site.find(from) != std::string::npos;
    for (std::size_t at = site.find(from); at != std::string::npos; at = site.find(from, at + to.size())) {
      site.replace(at, from.size(), to);
    }
  };
  replace_all("/etc/ssl/certs/ssl-cert-snakeoil.pem", dir.File("cert.pem"));
  replace_all("/etc/ssl/private/ssl-cert-snakeoil.key", dir.File("key.pem"));
  replace_all("127.0.0.1:8080", "127.0.0.1:" + std::to_string(server_port));
  const int http_port = FreePort();
  const int https_port = FreePort();
  replace_all("listen 80;", "listen 127.0.0.1:" + std::to_string(http_port) + ";");
  replace_all("listen [::]:80;", "");
  replace_all("listen 443 ssl http2;", "listen 127.0.0.1:" + std::to_string(https_port) + " ssl http2;");
  replace_all("listen [::]:443 ssl http2;", "");
  if (!each_found) return {};
  dir.Write("site.conf", site);
  // With no daemon and no master there is a single process in the foreground, so the signal from
  // the test reaches the one that serves. The pid file, the error log and the temporary folders
  // for bodies are moved into the test's folder, where an ordinary user may write.
  dir.Write("nginx.conf", "daemon off; master_process off; pid " + dir.File("nginx.pid") + "; error_log " +
                              dir.File("error.log") +
                              ";\nevents {}\nhttp {\n access_log off;\n client_body_temp_path " + dir.path() +
                              ";\n proxy_temp_path " + dir.path() + ";\n include " + dir.File("site.conf") + ";\n}\n");
  return {"/usr/sbin/nginx -p '" + dir.path() + "' -c '" + dir.File("nginx.conf") + "'", https_port};
}

TEST(RunningForReal, NginxAcceptsTheDocumentedConfigurationAndProxiesToTheServer) {
  const TempDir dir;
  ASSERT_EQ(::access("/usr/sbin/nginx", X_OK), 0) << "nginx is needed (nginx-light in scripts/packages.txt)";
  // A game to serve, so that its contest address is there to ask for.
  ASSERT_EQ(::mkdir(dir.File("site").c_str(), 0755), 0);
  dir.Write("site/index.html", "<!doctype html><title>game</title>\n");
  RunningServer server(dir, {"--per-minute", "0", "--site", dir.File("site"), "--trusted-proxy", "127.0.0.1"});
  const int port = server.Port();
  ASSERT_NE(port, 0) << server.Output();
  const ShippedSite site = MakeShippedSite(dir, port);
  ASSERT_FALSE(site.nginx.empty()) << "the shipped site no longer has the lines this test replaces";
  const int https_port = site.https_port;
  // Capture returns only what was printed, so the exit status is printed as well and looked for in
  // the text.
  const std::string test = e2e::Capture(site.nginx + " -t 2>&1; echo status=$?");
  EXPECT_NE(test.find("syntax is ok"), std::string::npos) << test;
  ASSERT_NE(test.find("status=0"), std::string::npos) << test;

  // And through it: an entry over TLS reaches the server, which sees the client's address.
  Child proxy({"/usr/sbin/nginx", "-p", dir.path(), "-c", dir.File("nginx.conf")}, {}, dir.path(),
              dir.File("nginx.log"), -1, SIGTERM);
  dir.Write("body.txt", EntryBody("tls", 77));
  // --resolve sends the site's name to the loopback address while the TLS handshake and the Host
  // header keep the name. -k accepts the certificate made for this test, and --noproxy keeps a
  // proxy set in the environment out of the way.
  const std::string curl_base = "curl -sk --noproxy '*' --resolve contest.example.org:" + std::to_string(https_port) +
                                ":127.0.0.1 https://contest.example.org:" + std::to_string(https_port);
  std::string answer;
  // nginx needs a moment before it listens, so the health check is asked through it until it
  // answers or 20 s have passed.
  e2e::WaitUntil(
      [&] {
        answer = e2e::Capture(curl_base + "/healthz");
        return answer == "ok";
      },
      20s);
  EXPECT_EQ(answer, "ok") << dir.Read("error.log");
  const std::string posted = e2e::Capture(curl_base + std::string(kKids) +
                                          " -o /dev/null -w '%{http_code}' --data-binary @" + dir.File("body.txt"));
  EXPECT_EQ(posted, "200");
  EXPECT_NE(Get(port, "/ranking/k").body.find(">tls<"), std::string::npos);
  // On a port other than 443 the game's contest address names that port, over HTTP/1.1 and
  // HTTP/2 alike: the address the game posts to is the one its page came from.
  for (const char* version : {"--http1.1", "--http2"}) {
    EXPECT_EQ(e2e::Capture(curl_base + "/play/contest-server.txt " + version),
              "https://contest.example.org:" + std::to_string(https_port))
        << version;
  }
  EXPECT_TRUE(e2e::ExitedWith(proxy.Stop(), 0)) << proxy.Output();
}

// The unit's own command line and the shipped site, run for real: a class of 30, each pupil
// from a loopback address of its own (127.0.0.2 ... 127.0.0.31), posts at once through nginx.
// Every entry is taken; one pupil posting a name again and again is cut, and only that pupil.
TEST(RunningForReal, TheShippedUnitAndSiteTakeAClassOf30ThroughNginx) {
  const TempDir dir;
  ASSERT_EQ(::access("/usr/sbin/nginx", X_OK), 0) << "nginx is needed (nginx-light in scripts/packages.txt)";
  const std::string unit = e2e::Capture("cat '" VOLKARIN_SOURCE_DIR "/packaging/server/volkarin-contest.service'");
  std::smatch m;
  // The command line is taken from the unit file itself, so the options tried here are the shipped
  // ones and not a copy that could fall behind.
  ASSERT_TRUE(std::regex_search(unit, m, std::regex("\nExecStart=(/usr/bin/volkarin-contest serve [^\n]*)\n")));
  // As systemd would run it, with the state folder and the built program; the port is the one
  // change: the system picks it (the unit's 8080 may be taken on this machine).
  std::string command = m[1];
  // Says whether the text was found. Each use is asserted, so a changed unit stops the test here
  // instead of running with, say, an unreplaced state folder.
  const auto swap = [&](const std::string& from, const std::string& to) {
    const auto at = command.find(from);
    if (at != std::string::npos) command.replace(at, from.size(), to);
    return at != std::string::npos;
  };
  ASSERT_TRUE(swap("/usr/bin/volkarin-contest", VOLKARIN_CONTEST_EXE));
  ASSERT_TRUE(swap("${STATE_DIRECTORY}", dir.path()));
  ASSERT_TRUE(swap("--listen 127.0.0.1:8080", "--listen 127.0.0.1:0"));
  std::vector<std::string> args;
  // Splits at white space and knows no quoting. That is enough as long as neither the unit's line
  // nor the paths put into it contain spaces or quotation marks.
  std::istringstream words(command);
  for (std::string w; words >> w;) args.push_back(w);
  Child server(args, {}, dir.path(), dir.File("server.log"), -1, SIGTERM);
  static const std::regex line(R"(listening on http://127\.0\.0\.1:(\d+)/)");
  std::string said;
  e2e::WaitUntil([&] {
    said = server.Output();
    return std::regex_search(said, m, line) || !server.Running();
  });
  // The match is made again after the wait because its results point into "said", and because the
  // wait also ends when the server exits without having printed a port.
  ASSERT_TRUE(std::regex_search(said, m, line)) << said;
  const int port = std::stoi(m[1]);

  const ShippedSite site = MakeShippedSite(dir, port);
  ASSERT_FALSE(site.nginx.empty());
  Child proxy({"/usr/sbin/nginx", "-p", dir.path(), "-c", dir.File("nginx.conf")}, {}, dir.path(),
              dir.File("nginx.log"), -1, SIGTERM);
  const std::string https = "https://contest.example.org:" + std::to_string(site.https_port);
  const std::string curl =
      "curl -sk --noproxy '*' --max-time 30 --resolve contest.example.org:" + std::to_string(site.https_port) +
      ":127.0.0.1 ";
  std::string answer;
  e2e::WaitUntil(
      [&] {
        answer = e2e::Capture(curl + https + "/healthz");
        return answer == "ok";
      },
      20s);
  ASSERT_EQ(answer, "ok") << dir.Read("error.log");

  // All 30 at once, each from its own address.
  std::string script;
  for (int n = 2; n <= 31; ++n) {
    dir.Write("body" + std::to_string(n), EntryBody("c" + std::to_string(n), 100 + n));
    // One curl for each pupil, bound to that pupil's address and put in the background. Each
    // writes its status code to a file of its own, so the answers do not mix.
    script += curl + "--interface 127.0.0." + std::to_string(n) + " -o /dev/null -w '%{http_code}' --data-binary @'" +
              dir.File("body" + std::to_string(n)) + "' " + https + kKids + " > '" +
              dir.File("status" + std::to_string(n)) + "' &\n";
  }
  dir.Write("class.sh", script + "wait\n");
  // The script ends with "wait", so the shell comes back only when all the background posts are
  // done and the status files are complete.
  ASSERT_EQ(std::system(("sh '" + dir.File("class.sh") + "'").c_str()), 0);
  for (int n = 2; n <= 31; ++n) EXPECT_EQ(dir.Read("status" + std::to_string(n)), "200") << "127.0.0." << n;
  const auto rows = nlohmann::json::parse(Get(port, "/api/ranking/k.json").body);
  // Thirty different names give thirty rows, so none of the posts sent at the same time was lost
  // or written over another.
  EXPECT_EQ(rows.size(), 30u);

  // 127.0.0.2 posts its name again and again: a few are taken, then 429.
  const auto post_as = [&](int n, const std::string& body_file) {
    return e2e::Capture(curl + "--interface 127.0.0." + std::to_string(n) + " -o /dev/null -w '%{http_code}' " +
                        "--data-binary @'" + dir.File(body_file) + "' " + https + kKids);
  };
  std::vector<std::string> again;
  for (int i = 0; i < 8; ++i) again.push_back(post_as(2, "body2"));
  // The budget for the name is five: one was used when the whole class posted and four more are
  // taken here, so the last four of the eight are refused. All of it has to happen within the same
  // minute.
  EXPECT_EQ(again, (std::vector<std::string>{"200", "200", "200", "200", "429", "429", "429", "429"}))
      << "five a minute for one name, the first of them in the class's round";
  // The same name from another pupil's address is that pupil's own count.
  EXPECT_EQ(post_as(3, "body2"), "200") << "nginx's address is not the client";
  EXPECT_EQ(nlohmann::json::parse(Get(port, "/api/ranking/k.json").body).size(), 30u);
  EXPECT_TRUE(e2e::ExitedWith(proxy.Stop(), 0)) << proxy.Output();
  EXPECT_TRUE(e2e::ExitedWith(server.Stop(), 0)) << server.Output();
}

TEST(RunningForReal, SystemdAcceptsTheUnit) {
  ASSERT_EQ(::access("/usr/bin/systemd-analyze", X_OK), 0) << "systemd-analyze is needed (package systemd)";
  const TempDir dir;
  // The unit names the installed program; here it names the one just built.
  std::string unit = e2e::Capture("cat '" VOLKARIN_SOURCE_DIR "/packaging/server/volkarin-contest.service'");
  // Asserted before the replacement below, which needs the program's path to be in the text:
  // replace() throws when the position passed to it was not found.
  ASSERT_FALSE(unit.empty());
  const std::string installed = "/usr/bin/volkarin-contest";
  unit.replace(unit.find(installed), installed.size(), VOLKARIN_CONTEST_EXE);
  dir.Write("volkarin-contest.service", unit);
  const std::string out = e2e::Capture("SYSTEMD_LOG_LEVEL=warning systemd-analyze verify '" +
                                       dir.File("volkarin-contest.service") + "' 2>&1; echo status=$?");
  EXPECT_NE(out.find("status=0"), std::string::npos) << out;
  // What the unit must keep, checked by systemd's own reading of it.
  const std::string security = e2e::Capture("systemd-analyze security --offline=yes '" +
                                            dir.File("volkarin-contest.service") + "' 2>&1 | tail -1");
  EXPECT_NE(security.find("Overall exposure level"), std::string::npos) << security;
  for (const char* line :
       {"DynamicUser=yes", "StateDirectory=volkarin-contest", "ProtectSystem=strict", "NoNewPrivileges=yes",
        "RestrictAddressFamilies=AF_INET AF_INET6 AF_UNIX", "SystemCallFilter=@system-service"}) {
    // The line breaks on both sides ask for the complete line, so a setting that was commented out
    // or had something added to it does not count.
    EXPECT_NE(unit.find(std::string("\n") + line + "\n"), std::string::npos) << line;
  }
}

}  // namespace

namespace {

TEST(RunningForReal, TheServerPackageHoldsTheServerItsUnitAndItsGuideAndNoQt) {
  const TempDir dir;
  const std::string out = dir.File("package");
  const std::string pack = e2e::Capture("cd '" + dir.path() + "' && '" VOLKARIN_CPACK "' -G DEB --config '" +
                                        std::string(VOLKARIN_BUILD_DIR) + "/CPackConfig.cmake' -B '" + out +
                                        "' >/dev/null 2>&1; echo status=$?");
  ASSERT_NE(pack.find("status=0"), std::string::npos) << pack;
  // The name contains the version and the architecture, so this line and the next must be changed
  // together with the version of the package.
  const std::string deb = out + "/volkarin-contest-server_1.05_amd64.deb";
  ASSERT_TRUE(dir.Exists("package/volkarin-contest-server_1.05_amd64.deb"));
  const std::string depends = e2e::Capture("dpkg-deb -f '" + deb + "' Depends");
  EXPECT_NE(depends.find("libmicrohttpd"), std::string::npos) << depends;
  EXPECT_NE(depends.find("libsqlite3"), std::string::npos) << depends;
  // The server's package may not bring in anything the game needs for its screen, sound or text,
  // since it is installed on machines that only serve.
  for (const char* unwanted : {"qt", "sdl", "fonts-"}) EXPECT_EQ(depends.find(unwanted), std::string::npos) << depends;
  // Capture drops the last line break, as the exact comparisons elsewhere show. It is put back so
  // that the final file of the listing is matched like the others.
  const std::string listing = e2e::Capture("dpkg-deb -c '" + deb + "'") + "\n";
  for (const char* file : {"./usr/bin/volkarin-contest", "./usr/lib/systemd/system/volkarin-contest.service",
                           "./usr/share/doc/volkarin-contest-server/contest-server.md",
                           "./usr/share/doc/volkarin-contest-server/nginx-volkarin-contest.conf"}) {
    EXPECT_NE(listing.find(std::string(" ") + file + "\n"), std::string::npos) << file << "\n" << listing;
  }
  EXPECT_EQ(listing.find("volkarin-contest-server/../"), std::string::npos);
  EXPECT_EQ(listing.find("./usr/bin/volkarin\n"), std::string::npos) << "the game is in its own package";

  // The program from the package runs and answers.
  ASSERT_EQ(std::system(("dpkg-deb -x '" + deb + "' '" + dir.File("root") + "'").c_str()), 0);
  const std::string exe = dir.File("root/usr/bin/volkarin-contest");
  Child server({exe, "serve", "--db", dir.File("s.sqlite"), "--listen", "127.0.0.1:0"}, {}, dir.path(),
               dir.File("server.log"), -1, SIGTERM);
  static const std::regex line(R"(listening on http://127\.0\.0\.1:(\d+)/)");
  std::smatch m;
  std::string said;
  e2e::WaitUntil([&] {
    said = server.Output();
    return std::regex_search(said, m, line) || !server.Running();
  });
  ASSERT_TRUE(std::regex_search(said, m, line)) << said;
  EXPECT_EQ(Get(std::stoi(m[1]), "/healthz").body, "ok");
  EXPECT_TRUE(e2e::ExitedWith(server.Stop(), 0));
  // The dependencies above are what the package declares; this looks at what the program really
  // loads, including what its libraries pull in.
  const std::string libraries = e2e::Capture("ldd '" + exe + "'");
  EXPECT_EQ(libraries.find("libQt"), std::string::npos) << libraries;
  EXPECT_EQ(libraries.find("SDL"), std::string::npos) << libraries;
}

}  // namespace

namespace {

// A school's classes over the wire: each class's entries in its own rankings only, its code in
// either case, and the end of the school year (--keep-until, kept like the other settings)
// deleting what the teachers' classes gathered before it at the start, and nothing else.
TEST(ServerClasses, EntriesStayInTheirClassAndTheYearEndDeletesOnlyTheTeachersOldData) {
  const TempDir dir;
  const std::string db = dir.File("contest.sqlite");
  std::string a, b;
  {
    vkc::SqliteStore store(db, true);
    // One settings object serves for both classes with only the title changed. The codes that Make
    // returns are kept, because they are the classes' addresses in the requests below.
    vkc::ClassSettings settings;
    settings.title = "1組";
    a = store.Make(1, settings).code;
    settings.title = "2組";
    b = store.Make(2, settings).code;
    // Last school year's rows, in class A and in the server's own class.
    store.StoreOf(store.ClassByCode(a)->id)->Submit(vkc::Level::kKids, {"去年の子", 900, "190301", 1'550'000'000});
    store.Submit(vkc::Level::kKids, {"いつもの", 800, "190301", 1'550'000'000});
  }
  const auto names = [](int port, const std::string& path) {
    const HttpAnswer r = Get(port, path);
    EXPECT_EQ(r.status, 200) << path;
    std::vector<std::string> out;
    for (const auto& row : nlohmann::json::parse(r.body)) out.push_back(row["name"]);
    return out;
  };
  auto server = std::make_unique<RunningServer>(dir, std::vector<std::string>{});
  ASSERT_NE(server->Port(), 0) << server->Output();
  int port = server->Port();
  std::string lower = a;
  // tolower needs a value in the range of unsigned char; a plain char may be negative, hence the
  // casts.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  ASSERT_EQ(Post(port, "/c/" + lower + kKids, EntryBody("Hanako", 700)).status, 200);
  EXPECT_EQ(names(port, "/c/" + a + "/api/ranking/k.json"), (std::vector<std::string>{"去年の子", "Hanako"}));
  EXPECT_TRUE(names(port, "/c/" + b + "/api/ranking/k.json").empty());
  EXPECT_EQ(names(port, "/api/ranking/k.json"), (std::vector<std::string>{"いつもの"}));
  // A post to the lower-case address is taken as it is, but a page asked for that way is
  // redirected, where the other class's page under its code as given answers 200 directly.
  EXPECT_EQ(Get(port, "/c/" + lower + "/ranking").status, 301);
  EXPECT_EQ(Get(port, "/c/" + b + "/ranking").status, 200);
  // Picks a code that is certainly not the first class's own. The answer must have the same body
  // as any missing page, so it does not tell whether such a class could exist.
  const HttpAnswer unknown = Get(port, "/c/" + std::string(a == "333333" ? "444444" : "333333") + "/ranking");
  EXPECT_EQ(unknown.status, 404);
  EXPECT_EQ(unknown.body, Get(port, "/no-such-page").body);
  // Stopped before the next start, so that two servers do not work on one database.
  server.reset();

  // The year ended in 2020: last year's row of class A goes at the start; this year's stays,
  // and so does the server's own class's.
  server = std::make_unique<RunningServer>(dir, std::vector<std::string>{"--keep-until", "2020-03-31"});
  ASSERT_NE(server->Port(), 0) << server->Output();
  port = server->Port();
  // The count is exact: one old row in class A. Hanako's entry was posted during this test, long
  // after the year's end in 2020, and the server's own class is left alone whatever the age of its
  // rows.
  EXPECT_NE(server->Output().find("deleted 1 entries, 0 rounds and 0 word lists"), std::string::npos)
      << server->Output();
  EXPECT_EQ(names(port, "/c/" + a + "/api/ranking/k.json"), (std::vector<std::string>{"Hanako"}));
  EXPECT_EQ(names(port, "/api/ranking/k.json"), (std::vector<std::string>{"いつもの"}));
  server.reset();
  server = std::make_unique<RunningServer>(dir, std::vector<std::string>{});
  // The last day given, 31 March, belongs to the year, so the kept limit is midnight after it.
  // This start was given no option and still knows it.
  EXPECT_NE(server->Output().find("until 2020-04-01 00:00"), std::string::npos) << server->Output();
  EXPECT_NE(server->Output().find("(kept from the last start)"), std::string::npos);
  EXPECT_EQ(server->Output().find("deleted"), std::string::npos) << "nothing more to delete";
}

}  // namespace
