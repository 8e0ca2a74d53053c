// The real volkarin-contest over loopback: every status over the wire, a flood of malformed
// requests, a client trickling one byte a second, kill -9 under load, the command line's
// failures; and the files that run it for real, checked by nginx and systemd themselves.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <random>
#include <regex>
#include <set>
#include <thread>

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

constexpr const char* kKids = "/cgi-bin/vkn_k_oubo.cgi";

// The server, started on a port it picks, in a folder of its own.
class RunningServer {
 public:
  RunningServer(const TempDir& dir, const std::vector<std::string>& args, const std::string& db = "contest.sqlite") {
    std::vector<std::string> all = {VOLKARIN_CONTEST_EXE, "serve", "--db", dir.File(db), "--listen", "127.0.0.1:0"};
    all.insert(all.end(), args.begin(), args.end());
    log_ = dir.File("server-" + std::to_string(++started_) + ".log");
    child = std::make_unique<Child>(all, std::vector<std::string>{}, dir.path(), log_, -1, SIGTERM);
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
  int status;
  std::string out, err;
};

CommandRun RunCommand(const TempDir& dir, const std::vector<std::string>& args) {
  std::string command = std::string(VOLKARIN_CONTEST_EXE);
  for (const auto& a : args) command += " '" + a + "'";
  command += " >'" + dir.File("out.txt") + "' 2>'" + dir.File("err.txt") + "' </dev/null";
  const int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, dir.Read("out.txt"), dir.Read("err.txt")};
}

TEST(ServerOverTheWire, EveryStatusWithItsHeaders) {
  const TempDir dir;
  RunningServer server(dir, {"--per-minute", "3", "--title", "クラブ大会"});
  const int port = server.Port();
  ASSERT_NE(port, 0) << server.Output();
  EXPECT_EQ(server.Output().rfind("listening on http://127.0.0.1:" + std::to_string(port) + "/\n", 0), 0u)
      << "the first line";

  const HttpAnswer ok = Post(port, kKids, EntryBody("やまだ", 1230));
  EXPECT_EQ(ok.status, 200);
  EXPECT_NE(ok.body.find("こどもの部 1位／1人"), std::string::npos) << ok.body;
  EXPECT_EQ(ok.headers.at("content-type"), "text/html; charset=utf-8");
  EXPECT_EQ(ok.headers.at("content-security-policy"), "default-src 'none'; style-src 'unsafe-inline'");
  EXPECT_EQ(ok.headers.at("x-content-type-options"), "nosniff");
  EXPECT_EQ(ok.headers.at("referrer-policy"), "no-referrer");

  const std::string five_kib = EntryBody("a", 1) + "&pad=" + std::string(5 * 1024, 'x');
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
       "content-security-policy", "default-src 'none'; style-src 'unsafe-inline'"},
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
  ASSERT_TRUE(limited.headers.count("retry-after"));
  EXPECT_GE(std::stoi(limited.headers.at("retry-after")), 1);
  EXPECT_LE(std::stoi(limited.headers.at("retry-after")), 60);

  EXPECT_TRUE(e2e::ExitedWith(server.child->Stop(), 0)) << server.Output();
  EXPECT_FALSE(dir.Exists("contest.sqlite-wal")) << "the store was closed";
}

TEST(ServerOverTheWire, AThousandMalformedRequestsThenAValidOneIsAnswered) {
  const TempDir dir;
  // A request cut short waits for the rest until the time-out: 2 s here, not 10.
  RunningServer server(dir, {"--per-minute", "0", "--idle-timeout", "2"});
  const int port = server.Port();
  ASSERT_NE(port, 0) << server.Output();
  std::mt19937 random(5);
  const std::vector<std::function<std::string()>> kinds = {
      [&] {  // random bytes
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
        return std::string(
            "POST /cgi-bin/vkn_k_oubo.cgi HTTP/1.1\r\nHost: x\r\nContent-Length: 99999999999999999999\r\n\r\n");
      },
      [] {
        return std::string("POST /cgi-bin/vkn_a_oubo.cgi HTTP/1.1\r\nHost: x\r\nContent-Length: 11\r\n\r\noubodata=%Z");
      },
      [] {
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
    ++statuses[a.status];
    ASSERT_TRUE(server.child->Running()) << "request " << i << "\n" << server.Output();
  }
  EXPECT_EQ(statuses.count(500), 0u);
  const HttpAnswer ok = Post(server.Port(), kKids, EntryBody("after", 50));
  EXPECT_EQ(ok.status, 200) << ok.body;
  EXPECT_NE(Get(server.Port(), "/ranking/k").body.find(">after<"), std::string::npos);
  EXPECT_TRUE(e2e::ExitedWith(server.child->Stop(), 0)) << server.Output();
}

TEST(ServerOverTheWire, AClientTricklingOneByteASecondIsCutAtTheTimeOutWhileOthersAreServed) {
  const TempDir dir;
  // The time-out is 10 s; the hidden --idle-timeout shortens it so the test waits 2 s.
  RunningServer server(dir, {"--per-minute", "0", "--idle-timeout", "2"});
  const int port = server.Port();
  ASSERT_NE(port, 0) << server.Output();
  const std::string slow_request =
      "POST " + std::string(kKids) + " HTTP/1.1\r\nHost: x\r\nContent-Length: 600\r\n\r\n" + EntryBody("slow", 5);
  std::atomic<bool> cut = false;
  std::atomic<int> bytes_sent = 0;
  const auto started = std::chrono::steady_clock::now();
  std::chrono::steady_clock::duration cut_after{};
  std::thread slow([&] {
    const int fd = server_test::Connect(port);
    ASSERT_GE(fd, 0);
    for (const char c : slow_request) {
      if (::send(fd, &c, 1, MSG_NOSIGNAL) != 1) break;
      ++bytes_sent;
      // Closed by the server: a read sees the end at once.
      pollfd p{fd, POLLIN, 0};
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
    const std::string name = std::string("p") + std::to_string(served % 1000);
    EXPECT_EQ(Post(port, kKids, EntryBody(name, 5 + served)).status, 200);
    ++served;
  }
  slow.join();
  ASSERT_TRUE(cut);
  EXPECT_GT(served, 2) << "others were served while the slow client was connected";
  EXPECT_LT(bytes_sent.load(), static_cast<int>(slow_request.size())) << "cut before it had sent its request";
  EXPECT_GE(cut_after, 1500ms) << "not before the time-out";
  EXPECT_LT(cut_after, 9s) << "at the 2 s time-out, not the default 10 s";
  EXPECT_TRUE(e2e::ExitedWith(server.child->Stop(), 0)) << server.Output();
}

TEST(ServerDurability, EveryAnsweredEntrySurvivesKill9UnderLoadTwentyTimes) {
  const TempDir dir;
  std::set<std::string> answered;
  std::mutex answered_mutex;
  std::mt19937 random(9);
  for (int round = 0; round < 20; ++round) {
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
          if (a.status == 200) {
            std::lock_guard lock(answered_mutex);
            answered.insert(name);
          }
        }
      });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100 + random() % 300));
    server.child->Kill();  // SIGKILL while entries are on their way
    stop = true;
    for (auto& c : clients) c.join();
  }
  ASSERT_GT(answered.size(), 100u);
  vkc::SqliteStore store(dir.File("contest.sqlite"), false);
  EXPECT_EQ(store.IntegrityCheck(), "ok");
  std::set<std::string> kept;
  for (const auto& row : store.Ranking(vkc::Level::kKids, 0, 1'000'000)) kept.insert(row.entry.name);
  std::vector<std::string> lost;
  for (const auto& name : answered) {
    if (!kept.count(name)) lost.push_back(name);
  }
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
  const int status = server.child->Stop();
  stop = true;
  for (auto& c : clients) c.join();
  EXPECT_TRUE(e2e::ExitedWith(status, 0)) << e2e::DescribeStatus(status) << server.Output();
  ASSERT_GT(answered.size(), 10u);
  vkc::SqliteStore store(dir.File("contest.sqlite"), false);
  EXPECT_EQ(store.IntegrityCheck(), "ok");
  EXPECT_EQ(store.Count(vkc::Level::kKids), static_cast<int>(answered.size()))
      << "every entry answered is kept, and none that was not answered";
  // Connections accepted but not yet read when the signal came may be closed unanswered; a
  // request already in the handler is not among them, as the count above shows.
  RecordProperty("closed_unanswered", torn.load());
}

TEST(ServerCommandLine, EveryFailureIsOneLineAndStatus2WithNothingChanged) {
  const TempDir dir;
  dir.Write("text.sqlite", std::string(4096, 't'));
  {
    vkc::SqliteStore store(dir.File("good.sqlite"), true);
    store.Submit(vkc::Level::kKids, {"keep", 10, "260101"});
  }
  // A port that is taken: ours, held for the test.
  const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(holder, 1), 0);
  socklen_t length = sizeof address;
  ::getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length);
  const std::string taken = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  const std::string good = dir.File("good.sqlite");
  const std::string text = dir.File("text.sqlite");

  const struct {
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {{}, "A subcommand is required"},
      {{"play"}, "subcommand"},
      {{"serve", "--db", good, "--no-such-option"}, "--no-such-option"},
      {{"serve", "--db", good, "--listen", "127.0.0.1"}, "expected ADDR:PORT"},
      {{"serve", "--db", good, "--listen", "127.0.0.1:99999"}, "the port must be"},
      {{"serve", "--db", good, "--listen", "no.such.host.invalid:0"}, "no.such.host.invalid"},
      {{"serve", "--db", good, "--listen", taken}, "Address already in use"},
      {{"serve", "--db", good, "--listen", "127.0.0.1:0", "--opens", "2027-01-31"}, "not an ISO 8601 time"},
      {{"serve", "--db", good, "--listen", "127.0.0.1:0", "--opens", "2027-02-01T00:00:00Z", "--closes",
        "2027-01-31T00:00:00Z"},
       "--closes is not after --opens"},
      {{"serve", "--db", good, "--listen", "127.0.0.1:0", "--per-minute", "-1"}, "--per-minute"},
      {{"serve", "--db", text, "--listen", "127.0.0.1:0"}, "file is not a database"},
      {{"serve", "--db", dir.File("no/such/folder.sqlite"), "--listen", "127.0.0.1:0"}, "cannot open the store"},
      {{"export", "--db", text}, "file is not a database"},
      {{"export", "--db", dir.File("missing.sqlite")}, "cannot open the store"},
      {{"export", "--db", good, "--level", "x"}, "--level"},
      {{"export", "--db", good, "--format", "xml"}, "--format"},
      {{"remove", "--db", good, "--level", "k"}, "--name is required"},
      {{"remove", "--db", text, "--level", "k", "--name", "keep"}, "file is not a database"},
  };
  const std::string good_before = dir.Read("good.sqlite");
  for (const auto& c : cases) {
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    const CommandRun run = RunCommand(dir, c.args);
    EXPECT_EQ(run.status, 2) << shown << run.err;
    EXPECT_EQ(run.out, "") << shown;
    ASSERT_FALSE(run.err.empty()) << shown;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << shown << "\n" << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << shown << "\n" << run.err;
  }
  ::close(holder);
  EXPECT_EQ(dir.Read("text.sqlite"), std::string(4096, 't'));
  EXPECT_EQ(dir.Read("good.sqlite"), good_before);
  EXPECT_FALSE(dir.Exists("missing.sqlite"));
}

TEST(ServerCommandLine, ExportAndRemove) {
  const TempDir dir;
  const std::string db = dir.File("s.sqlite");
  {
    vkc::SqliteStore store(db, true);
    store.Submit(vkc::Level::kKids, {"はなこ", 300, "260101"});
    store.Submit(vkc::Level::kKids, {"a,\"b\"", 300, "260102"});
    store.Submit(vkc::Level::kKids, {"=cmd()", 100, "000000"});
    store.Submit(vkc::Level::kAdults, {"大人", 5000, "251130"});
  }
  CommandRun run = RunCommand(dir, {"export", "--db", db});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "level,rank,name,score,date\n"
            "k,1,\"はなこ\",300,260101\n"
            "k,1,\"a,\"\"b\"\"\",300,260102\n"
            "k,3,\"'=cmd()\",100,000000\n"
            "a,1,\"大人\",5000,251130\n");
  run = RunCommand(dir, {"export", "--db", db, "--level", "a", "--format", "json"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(
      run.out,
      "[\n  {\n    \"date\": \"251130\",\n    \"name\": \"大人\",\n    \"rank\": 1,\n    \"score\": 5000\n  }\n]\n");
  run = RunCommand(dir, {"remove", "--db", db, "--level", "k", "--name", "はなこ  "});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "1\n");
  run = RunCommand(dir, {"remove", "--db", db, "--level", "a", "--name", "はなこ"});
  EXPECT_EQ(run.out, "0\n");
  run = RunCommand(dir, {"export", "--db", db, "--level", "k"});
  EXPECT_EQ(run.out, "level,rank,name,score,date\nk,1,\"a,\"\"b\"\"\",300,260102\nk,2,\"'=cmd()\",100,000000\n");
}

// ---- Running it for real --------------------------------------------------------------------

TEST(RunningForReal, NginxAcceptsTheDocumentedConfigurationAndProxiesToTheServer) {
  const TempDir dir;
  ASSERT_EQ(::access("/usr/sbin/nginx", X_OK), 0) << "nginx is needed (nginx-light in scripts/packages.txt)";
  RunningServer server(dir, {"--per-minute", "0"});
  const int port = server.Port();
  ASSERT_NE(port, 0) << server.Output();
  // The documented site, with a certificate of our own and our ports in place of 80, 443, 8080.
  ASSERT_EQ(std::system(("openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=contest.example.org -keyout '" +
                         dir.File("key.pem") + "' -out '" + dir.File("cert.pem") + "' >/dev/null 2>&1")
                            .c_str()),
            0);
  std::string site = e2e::Capture("cat '" VOLKARIN_SOURCE_DIR "/packaging/server/nginx-volkarin-contest.conf'");
  ASSERT_FALSE(site.empty());
  const auto replace_all = [&](const std::string& from, const std::string& to) {
    for (std::size_t at = site.find(from); at != std::string::npos; at = site.find(from, at + to.size())) {
      site.replace(at, from.size(), to);
    }
  };
  replace_all("/etc/letsencrypt/live/contest.example.org/fullchain.pem", dir.File("cert.pem"));
  replace_all("/etc/letsencrypt/live/contest.example.org/privkey.pem", dir.File("key.pem"));
  replace_all("127.0.0.1:8080", "127.0.0.1:" + std::to_string(port));
  // Ports of nginx's own: ask the system for two free ones.
  const auto free_port = [] {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t l = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &l);
    ::close(s);
    return ntohs(a.sin_port);
  };
  const int http_port = free_port();
  const int https_port = free_port();
  replace_all("listen 80;", "listen 127.0.0.1:" + std::to_string(http_port) + ";");
  replace_all("listen [::]:80;", "");
  replace_all("listen 443 ssl http2;", "listen 127.0.0.1:" + std::to_string(https_port) + " ssl http2;");
  replace_all("listen [::]:443 ssl http2;", "");
  dir.Write("site.conf", site);
  dir.Write("nginx.conf", "daemon off; master_process off; pid " + dir.File("nginx.pid") + "; error_log " +
                              dir.File("error.log") +
                              ";\nevents {}\nhttp {\n access_log off;\n client_body_temp_path " + dir.path() +
                              ";\n proxy_temp_path " + dir.path() + ";\n include " + dir.File("site.conf") + ";\n}\n");
  const std::string nginx = "/usr/sbin/nginx -p '" + dir.path() + "' -c '" + dir.File("nginx.conf") + "'";
  const std::string test = e2e::Capture(nginx + " -t 2>&1; echo status=$?");
  EXPECT_NE(test.find("syntax is ok"), std::string::npos) << test;
  ASSERT_NE(test.find("status=0"), std::string::npos) << test;

  // And through it: an entry over TLS reaches the server, which sees the client's address.
  Child proxy({"/usr/sbin/nginx", "-p", dir.path(), "-c", dir.File("nginx.conf")}, {}, dir.path(),
              dir.File("nginx.log"), -1, SIGTERM);
  dir.Write("body.txt", EntryBody("tls", 77));
  const std::string curl_base = "curl -sk --noproxy '*' --resolve contest.example.org:" + std::to_string(https_port) +
                                ":127.0.0.1 https://contest.example.org:" + std::to_string(https_port);
  std::string answer;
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
  EXPECT_TRUE(e2e::ExitedWith(proxy.Stop(), 0)) << proxy.Output();
}

TEST(RunningForReal, SystemdAcceptsTheUnit) {
  ASSERT_EQ(::access("/usr/bin/systemd-analyze", X_OK), 0) << "systemd-analyze is needed (package systemd)";
  const TempDir dir;
  // The unit names the installed program; here it names the one just built.
  std::string unit = e2e::Capture("cat '" VOLKARIN_SOURCE_DIR "/packaging/server/volkarin-contest.service'");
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
  const std::string deb = out + "/volkarin-contest-server_1.05_amd64.deb";
  ASSERT_TRUE(dir.Exists("package/volkarin-contest-server_1.05_amd64.deb"));
  const std::string depends = e2e::Capture("dpkg-deb -f '" + deb + "' Depends");
  EXPECT_NE(depends.find("libmicrohttpd"), std::string::npos) << depends;
  EXPECT_NE(depends.find("libsqlite3"), std::string::npos) << depends;
  for (const char* unwanted : {"qt", "sdl", "fonts-"}) EXPECT_EQ(depends.find(unwanted), std::string::npos) << depends;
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
  const std::string libraries = e2e::Capture("ldd '" + exe + "'");
  EXPECT_EQ(libraries.find("libQt"), std::string::npos) << libraries;
  EXPECT_EQ(libraries.find("SDL"), std::string::npos) << libraries;
}

}  // namespace
