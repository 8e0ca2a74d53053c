// The contest page in a real browser: headless Chromium reads the page the game wrote, shows
// the name, score and date, and posts the form to a loopback server of this test; the entry
// checker turns the posted body back into the same name, score and date. Chromium reaches
// nothing but 127.0.0.1.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "contest/entry_check.h"
#include "dialogs/contest_entry.h"
#include "dialogs/dialogs.h"
#include "platform/cp932.h"
#include "tests/e2e/support/process_support.h"
#include "tests/support/contest_pages.h"
#include "tests/support/game_fixture.h"
#include "tests/support/qt_app.h"

namespace e2e {
namespace {

// A loopback HTTP server on a port the system picks: serves fixed pages and keeps what is
// posted to it.
class LoopbackServer {
 public:
  // One newConnection signal may stand for several waiting sockets, hence the loop. Passing
  // `socket` as the context ends its connections with it. Nothing is answered unless an event loop
  // is running in this thread.
  LoopbackServer() {
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { Read(socket); });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
  }
  bool Up() const { return server_.isListening(); }
  std::string Base() const { return "http://127.0.0.1:" + std::to_string(server_.serverPort()); }
  // A second call for the same path replaces the page, which lets each test case serve its own
  // form under one address.
  void Serve(const std::string& path, const std::string& content_type, const std::string& body) {
    pages_[path] = {content_type, body};
  }
  /// The request lines the server received, one a line.
  std::string Seen() const { return seen_; }
  /// Path and body of every POST, in order.
  std::vector<std::pair<std::string, std::string>> posts;

 private:
  // Called whenever bytes arrive, which may be several times for one request. The pieces gather in
  // buffers_ under their socket, and nothing is recorded or answered until the header and the
  // whole body are there.
  void Read(QTcpSocket* socket) {
    QByteArray& buffer = buffers_[socket];
    buffer += socket->readAll();
    const int header_end = buffer.indexOf("\r\n\r\n");
    if (header_end < 0) return;
    const QList<QByteArray> lines = buffer.left(header_end).split('\n');
    const QList<QByteArray> request = lines.front().trimmed().split(' ');
    qsizetype length = 0;
    // Header names may come in either case, so the line is lowered for the match; 15 is the length
    // of "content-length:". Without such a line the length stays 0 and a GET is complete at its
    // blank line.
    for (const QByteArray& line : lines) {
      if (line.toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toLongLong();
    }
    // The 4 is the blank line's "\r\n\r\n". With the header ending at 100 and a length of 310, the
    // reply waits for 414 bytes.
    if (buffer.size() < header_end + 4 + length) return;
    seen_ += lines.front().trimmed().toStdString() + "\n";
    const std::string method = request.value(0).toStdString();
    const std::string path = request.value(1).toStdString();
    std::string reply_type = "text/plain";
    std::string reply = "not found";
    std::string status = "404 Not Found";
    if (method == "POST") {
      // A POST is taken on any path, served or not; the test compares the path afterwards.
      posts.emplace_back(path, buffer.mid(header_end + 4, length).toStdString());
      status = "200 OK";
      reply_type = "text/html";
      reply = "<html><body>received</body></html>";
    } else if (const auto page = pages_.find(path); page != pages_.end()) {
      status = "200 OK";
      reply_type = page->second.first;
      reply = page->second.second;
    }
    // Ends the life of `buffer`, which is a reference into this map, so it must follow the last
    // use of it. It also keeps a later socket at the same address from starting with old bytes.
    buffers_.erase(socket);
    const std::string head = "HTTP/1.1 " + status + "\r\nContent-Type: " + reply_type +
                             "\r\nContent-Length: " + std::to_string(reply.size()) + "\r\nConnection: close\r\n\r\n";
    // The size in the header counts bytes, not characters. disconnectFromHost closes only after
    // the pending bytes are written, so the reply is not cut off; each connection carries one
    // request.
    socket->write(QByteArray::fromStdString(head + reply));
    socket->disconnectFromHost();
  }

  QTcpServer server_;
  std::map<std::string, std::pair<std::string, std::string>> pages_;
  std::map<QTcpSocket*, QByteArray> buffers_;
  std::string seen_;
};

// Takes the first of the two paths that can be executed, preferring the headless shell. With
// neither present, SetUp stops the test.
std::string Chromium() {
  for (const char* name : {"/usr/bin/chromium-headless-shell", "/usr/bin/chromium"}) {
    if (::access(name, X_OK) == 0) return name;
  }
  return {};
}

// Brings up the application, the loopback server, the game and its contest dialog, in that order.
// A test sets `type_name` and the difficulty, then clicks; the dialog hook does the typing.
// Members are destroyed in reverse, so the dialog and the environment setting go before the server
// they point to.
class BrowserEntry : public GameTest {
 protected:
  void SetUp() override {
    TestApp();
    browser = Chromium();
    ASSERT_FALSE(browser.empty()) << "headless Chromium is needed (scripts/packages.txt installs it)";
    server = std::make_unique<LoopbackServer>();  // after the application: it needs its event loop
    ASSERT_TRUE(server->Up());
    // The question files must exist before Start, because a start without them ends in an error
    // message and a close.
    WriteQuestions({LineOf("ねこ")}, {LineOf("さかな")});
    Start();
    dialog = std::make_unique<TForm4>(*form);
    base_ = std::make_unique<ScopedEnv>("VOLKARIN_CONTEST_SERVER_BASE", server->Base());
    // The two levels get different scores and dates, so a page filled from the wrong level is
    // noticed. The one-digit month and day carry their zero: 2026, 03, 07 is expected on the page
    // as 260307.
    form->high_score_kids = 1230;
    form->kids_hs_year = "2026";
    form->kids_hs_month = "03";
    form->kids_hs_day = "07";
    form->high_score_adult = 98760;
    form->adult_hs_year = "2025";
    form->adult_hs_month = "11";
    form->adult_hs_day = "30";
    // exec blocks in its own event loop, so the typing is queued beforehand and runs once that
    // loop turns. The same dialog object serves every case, hence the clear before typing.
    host.on_dialog = [this](ModalDialog) {
      QTimer::singleShot(0, [this] {
        dialog->Edit_name->clear();
        type_name(*dialog->Edit_name);
        dialog->Button_ok->click();
      });
      dialog->exec();
    };
  }

  // Runs the browser with `args` after the common flags; its standard output, or nullopt when
  // it did not end in time. The event loop runs meanwhile, so the loopback server answers.
  std::optional<std::string> RunBrowser(const QStringList& args) {
    // Each run gets a home and profile of its own, so no cache or lock of an earlier run or of the
    // user's browser plays a part.
    const TempDir profile;
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", QString::fromStdString(profile.path()));
    process.setProcessEnvironment(env);
    process.setStandardErrorFile(QString::fromStdString(profile.File("stderr.log")));
    // Chromium does not start as root with its sandbox on, which is why the first flag is there.
    QStringList all = {"--no-sandbox",
                       "--disable-gpu",
                       "--no-first-run",
                       "--disable-background-networking",
                       "--disable-component-update",
                       "--disable-sync",
                       "--user-data-dir=" + QString::fromStdString(profile.File("profile")),
                       "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1"};
    all += args;
    QEventLoop loop;
    // Three things end the wait: the process finishes, it reports an error, or time runs out. The
    // error signal is needed because a program that cannot be started never emits finished. All
    // are connected before the start so that none is missed.
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer patience;
    patience.setSingleShot(true);
    QObject::connect(&patience, &QTimer::timeout, &loop, &QEventLoop::quit);
    patience.start(static_cast<int>(kPatience.count()));
    process.start(QString::fromStdString(browser), all);
    loop.exec();
    // The process state decides, not the signal that ended the loop. A returned text therefore
    // means only that the process is over: its exit code is not looked at, and callers check the
    // DOM, picture or post themselves.
    if (process.state() != QProcess::NotRunning) {
      process.terminate();  // SIGTERM, then wait
      process.waitForFinished(10'000);
      ADD_FAILURE() << "the browser did not end; it said:\n"
                    << profile.Read("stderr.log") << "\nthe server saw:\n"
                    << server->Seen();
      return std::nullopt;
    }
    return process.readAllStandardOutput().toStdString();
  }

  // The page as the browser shows it: name, score and date.
  struct Shown {
    std::string name, score, date;
  };
  // Finds each value by the label and font tag before it, so a change to that markup in the page
  // needs the same change here. Only the name is unescaped, since it alone can hold characters
  // such as < and &, which the dumped DOM writes as entities.
  static Shown ShownBy(const std::string& dom) {
    return {UnescapeHtml(Between(dom, "プレイヤー名： <font color=\"#FFFFFF\">", "</font>")),
            Between(dom, "ハイスコア： <font color=\"#FFFFFF\">", "</font>"),
            Between(dom, "ハイスコア日付： <font color=\"#FFFFFF\">", "</font>")};
  }

  // The page as the browser draws it, kept beside the build's game folder for people to look
  // at (written under a name of its own, then renamed, so two runs at once do not mix).
  void KeepScreenshot(const std::string& page_path) {
    // An ASSERT here leaves only this function; the calling test is marked failed but goes on.
    const TempDir out;
    ASSERT_TRUE(RunBrowser({"--window-size=800,600", "--screenshot=" + QString::fromStdString(out.File("page.png")),
                            QUrl::fromLocalFile(QString::fromStdString(page_path)).toString()})
                    .has_value());
    ASSERT_TRUE(out.Exists("page.png"));
    const auto shots = std::filesystem::path(VOLKARIN_GAME_DIR).parent_path() / "screenshots";
    std::filesystem::create_directories(shots);
    // The process number keeps two runs apart, and the rename within one folder swaps the picture
    // in one step. Each case replaces the one before, so the last case's page is what remains.
    const auto part = shots / ("contest_page.png." + std::to_string(::getpid()));
    std::filesystem::copy_file(out.File("page.png"), part, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::rename(part, shots / "contest_page.png");
  }

  std::string browser;
  std::unique_ptr<LoopbackServer> server;
  std::unique_ptr<ScopedEnv> base_;  // where the game looks the server up at each entry
  std::unique_ptr<TForm4> dialog;
  std::function<void(QLineEdit&)> type_name;
};

// For each case the click opens the dialog, the hook types the name, and the game writes
// oubo.html. The browser then shows that file, posts its form to the loopback server, and the
// posted body goes through the checker twice: as a function and as the command-line tool.
TEST_F(BrowserEntry, TheBrowserShowsAndPostsWhatTheGameEntered) {
  // The expected values follow the difficulty: 0 uses the kids' score, 1230 padded to "00001230",
  // and the kids' script; 1 uses the adults'.
  const struct {
    const char* what;
    int difficulty;
    std::function<void(QLineEdit&)> type;
    std::string name, score, date, script, level;
  } cases[] = {
      {"ASCII name", 0, [](QLineEdit& e) { QTest::keyClicks(&e, "Taro"); }, "Taro", "00001230", "260307",
       "/cgi-bin/vkn_k_oubo.cgi", "kids"},
      {"Japanese name from an input method", 1,
       [](QLineEdit& e) {
         // Text still being composed is not part of the field's value. The commit then puts in a
         // different text, so the reading must not show up in the name.
         QInputMethodEvent preedit(QStringLiteral("やまだ"), {});
         QApplication::sendEvent(&e, &preedit);
         QInputMethodEvent commit;
         commit.setCommitString(QStringLiteral("山田はなこ"));
         QApplication::sendEvent(&e, &commit);
       },
       "山田はなこ", "00098760", "251130", "/cgi-bin/vkn_a_oubo.cgi", "adults"},
      {"quote, less, and, greater", 0, [](QLineEdit& e) { QTest::keyClicks(&e, "\"<&>x"); }, "\"<&>x", "00001230",
       "260307", "/cgi-bin/vkn_k_oubo.cgi", "kids"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    form->difficulty = c.difficulty;
    type_name = c.type;
    // The log is emptied so that the check for message boxes sees only this entry. Difficulty and
    // type_name must be set before the click, because the dialog runs inside it.
    host.ClearLog();
    Click(456, 130);
    ASSERT_EQ(host.Entries("box ").size(), 0u) << host.log.back();
    const std::string page_path = dir.File("oubo.html");
    ASSERT_TRUE(dir.Exists("oubo.html"));

    // The page from its file, as the browser reads it.
    const auto dom = RunBrowser({"--dump-dom", QUrl::fromLocalFile(QString::fromStdString(page_path)).toString()});
    ASSERT_TRUE(dom.has_value()) << "the browser did not end";
    const Shown shown = ShownBy(*dom);
    KeepScreenshot(page_path);
    // The name is padded to 10 bytes in cp932, not to 10 characters: "Taro" gets six spaces, while
    // 山田はなこ is five two-byte characters and gets none.
    EXPECT_EQ(shown.name, cp932::ToUtf8(contest::PadRightSpaces(Sjis(c.name), 10)));
    std::string trimmed = shown.name;
    while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
    EXPECT_EQ(trimmed, c.name) << *dom;
    EXPECT_EQ(shown.score, c.score);
    EXPECT_EQ(shown.date, c.date);

    // The form posted from a page of the same loopback origin that submits it on load.
    server->Serve("/oubo.html", "text/html", dir.Read("oubo.html"));
    // Both pages come from one origin, so the wrapper may reach into the frame's document. The
    // reply to the post loads in the same frame and fires onload again; the `sent` flag keeps that
    // from submitting a page that has no form.
    server->Serve("/wrapper.html", "text/html",
                  "<html><body><iframe src=\"/oubo.html\" onload=\"if (!window.sent) { window.sent = 1; "
                  "this.contentDocument.forms[0].submit(); }\"></iframe></body></html>");
    // The server is shared by all cases, and the count of exactly one post below holds only from
    // an empty list.
    server->posts.clear();
    // The budget gives the page up to 5000 ms of virtual time before the dump, room for the frame
    // to load and the submit to go out.
    ASSERT_TRUE(RunBrowser({"--virtual-time-budget=5000", "--dump-dom",
                            QString::fromStdString(server->Base() + "/wrapper.html")})
                    .has_value());
    ASSERT_EQ(server->posts.size(), 1u);
    // References into the server's list, valid until the next case clears it.
    const auto& [path, body] = server->posts.front();
    EXPECT_EQ(path, c.script);

    const auto verdict = contest_check::CheckPosted(body);
    ASSERT_TRUE(verdict.entry.has_value()) << verdict.reason << "\n" << body;
    EXPECT_EQ(verdict.entry->name, c.name);
    EXPECT_EQ(verdict.entry->score_text, shown.score);
    EXPECT_EQ(verdict.entry->date_text, shown.date);
    // The checker's `name` comes without the padding, while `name_bytes` keeps the full ten cp932
    // bytes.
    EXPECT_EQ(verdict.entry->name_bytes, contest::PadRightSpaces(Sjis(c.name), 10));

    // The operator's tool says the same.
    dir.Write("posted.txt", body);
    const std::string command =
        std::string(VOLKARIN_CONTEST_CHECK) + " --script '" + path + "' '" + dir.File("posted.txt") + "'";
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    // pclose gives a wait status, from which the exit code has to be extracted. The output is read
    // to its end first, so the tool is not cut off while writing.
    EXPECT_EQ(WEXITSTATUS(::pclose(pipe)), 0) << out;
    // The tool prints the score as a number, so "00001230" is expected as 1230.
    EXPECT_EQ(out, "level: " + c.level + "\nname: " + c.name + "\nscore: " + std::to_string(std::stoi(c.score)) +
                       "\ndate: " + c.date + "\n");
  }
}

// The data after "oubodata=" is the three bytes 123, which gives the 3 in the message. Only
// standard output is read through the pipe, so the reason must be printed there, with exit code 1.
TEST_F(BrowserEntry, TheToolRefusesWithTheReasonAndANonZeroExit) {
  dir.Write("bad.txt", "oubodata=123");
  const std::string command =
      std::string(VOLKARIN_CONTEST_CHECK) + " --script /cgi-bin/vkn_k_oubo.cgi '" + dir.File("bad.txt") + "'";
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  EXPECT_EQ(WEXITSTATUS(::pclose(pipe)), 1);
  EXPECT_EQ(out, "refused: the entry data is 3 bytes long, not 264\n");
}

}  // namespace
}  // namespace e2e
