// Opening a page in the browser through the real host: the launcher's own answer decides, for
// the home page and the contest page alike, and a signal while the name dialog is open makes
// no entry.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <signal.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include <chrono>
#include <thread>

#include "platform/files.h"

#include "dialogs/contest_entry.h"
#include "dialogs/dialogs.h"
#include "platform/launcher.h"
#include "platform/qt_host.h"
#include "platform/text.h"
#include "tests/support/game_fixture.h"
#include "tests/support/qt_app.h"

namespace {

// A folder of stand-in launchers, first on PATH while it lives.
class StandIns {
 public:
  StandIns() : old_path_(std::getenv("PATH") != nullptr ? std::getenv("PATH") : "") {
    ::setenv("PATH", (dir_.path() + ":" + old_path_).c_str(), 1);
  }
  // Launchers still running are ended (SIGTERM) and waited for: the test leaves nothing behind.
  ~StandIns() {
    ::setenv("PATH", old_path_.c_str(), 1);
    for (const auto& name : made_) {
      for (const auto& pid : SplitLines(dir_.Read(name + ".pid"))) {
        ::kill(std::stoi(pid), SIGTERM);
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (Alive(pid) && std::chrono::steady_clock::now() < give_up) {
          QCoreApplication::processEvents();  // the launcher's process object reaps it
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
      }
    }
  }
  // An xdg-open (or any name) that notes its argument in `<name>.log` and its process id in
  // `<name>.pid`, then runs `then`.
  void Make(const std::string& name, const std::string& then) {
    dir_.Write(name, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + dir_.File(name + ".log") + "'\necho $$ >> '" +
                         dir_.File(name + ".pid") + "'\n" + then + "\n");
    ::chmod(dir_.File(name).c_str(), 0755);
    made_.push_back(name);
  }
  std::string Calls(const std::string& name) const { return dir_.Read(name + ".log"); }
  /// The calls once they read `expected` (a launcher still running may not have written yet),
  /// or as they stand after a long wait.
  std::string CallsOnce(const std::string& name, const std::string& expected) const {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (Calls(name) != expected && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return Calls(name);
  }
  const TempDir& dir() const { return dir_; }

 private:
  // Running and not yet reaped (a zombie counts as gone).
  static bool Alive(const std::string& pid) {
    const std::string stat = TempDirRead("/proc/" + pid + "/stat");
    const auto close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
  }
  static std::string TempDirRead(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  TempDir dir_;
  std::string old_path_;
  std::vector<std::string> made_;
};

TEST(Launcher, TheLaunchersOwnAnswerDecides) {
  TestApp();
  StandIns stand_ins;
  const struct {
    const char* what;
    std::string script;
    bool ok;
  } cases[] = {
      {"no browser: exits 3 at once", "echo 'xdg-open: no method available' >&2; exit 3", false},
      {"hands over and exits 0", "exit 0", true},
      {"stays running as long as the browser", "exec sleep 30", true},
      {"dies of a signal", "kill -9 $$", false},
      {"fails a moment later", "sleep 0.1; exit 1", false},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string name = "launcher" + std::to_string(n++);
    stand_ins.Make(name, c.script);
    // A patience far longer than any of these takes to fail, so a busy machine decides nothing;
    // the launcher that keeps running is judged when it runs out.
    EXPECT_EQ(StartLauncher(QString::fromStdString(name), {QStringLiteral("file:///x/oubo.html")}, 3000), c.ok)
        << c.what;
    EXPECT_EQ(stand_ins.CallsOnce(name, "file:///x/oubo.html\n"), "file:///x/oubo.html\n") << c.what;
  }
  EXPECT_FALSE(StartLauncher(QStringLiteral("no-such-launcher-anywhere"), {}, 3000));
}

// The real host and a real game state, in a folder of their own.
class HostPages : public ::testing::Test {
 protected:
  void SetUp() override {
    TestApp();
    WriteOneWordQuestions(dir.path());
    dir.Write("gohome.html", "<html></html>");
    dir.Write(kPortableMarker, "");  // read and write here only
    form = std::make_unique<TForm1>(host, RealSheets(), dir.File("volkarin"));
    dialog = std::make_unique<TForm4>(*form);
    host.AttachDialogs(nullptr, nullptr, dialog.get());
    form->difficulty = 1;
    form->high_score_adult = 500;
  }
  // Runs `step` on the first modal window that opens.
  static void WhenModalOpens(std::function<void(QWidget&)> step) {
    QTimer::singleShot(0, [step = std::move(step)] {
      QWidget* w = QApplication::activeModalWidget();
      ASSERT_NE(w, nullptr);
      step(*w);
    });
  }
  // Answers the warning box, noting its text, once it opens.
  void NoteWarning() {
    WhenModalOpens([this](QWidget& w) {
      auto* box = qobject_cast<QMessageBox*>(&w);
      ASSERT_NE(box, nullptr);
      warnings.push_back(box->text().toStdString());
      box->buttons().front()->click();
    });
  }
  // The contest with a name typed and OK pressed; `warning`: a box is expected to follow.
  void EnterAs(const QString& name, bool warning) {
    WhenModalOpens([this, name, warning](QWidget& w) {
      auto* d = qobject_cast<TForm4*>(&w);
      ASSERT_NE(d, nullptr);
      d->Edit_name->setText(name);
      if (warning) NoteWarning();
      d->Button_ok->click();
    });
    form->EnterContest();
  }

  TempDir dir;
  StandIns stand_ins;
  QtHost host;
  std::unique_ptr<TForm1> form;
  std::unique_ptr<TForm4> dialog;
  std::vector<std::string> warnings;
};

TEST_F(HostPages, BothPagesWarnWhenTheLauncherFailsAndNotWhenItKeepsRunning) {
  const std::string no_browser = "ＷＥＢブラウザが起動できませんでした。";
  const std::string home = "file://" + dir.File("gohome.html") + "\n";
  const std::string page = "file://" + dir.File("oubo.html") + "\n";

  stand_ins.Make("xdg-open", "echo 'xdg-open: no method available' >&2; exit 3");
  NoteWarning();
  form->OpenHomePage();
  EnterAs("ABC", true);
  EXPECT_EQ(warnings, (std::vector<std::string>{no_browser, no_browser}));
  EXPECT_EQ(stand_ins.Calls("xdg-open"), home + page);
  EXPECT_TRUE(dir.Exists("oubo.html"));

  stand_ins.dir().Remove("xdg-open.log");
  warnings.clear();
  stand_ins.Make("xdg-open", "exec sleep 30");
  form->OpenHomePage();
  EnterAs("ABC", false);
  EXPECT_EQ(stand_ins.CallsOnce("xdg-open", home + page), home + page);
  EXPECT_TRUE(warnings.empty());
}

TEST_F(HostPages, ALauncherThatFailsAfterItsMomentStillBringsTheWarningOnce) {
  // Still running when the host stops waiting (half a second), it gives up a second later: the
  // game went on meanwhile, and the warning comes once it has failed, for either page.
  stand_ins.Make("xdg-open", "sleep 1; exit 4");
  for (const bool home_page : {true, false}) {
    SCOPED_TRACE(home_page ? "home page" : "contest page");
    warnings.clear();
    if (home_page) {
      form->OpenHomePage();
    } else {
      EnterAs("ABC", false);
    }
    EXPECT_TRUE(warnings.empty()) << "the warning came before the launcher failed";
    // The box opens from the event loop whenever the launcher fails: answered as it comes.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        warnings.push_back(box->text().toStdString());
        box->buttons().front()->click();
      }
    });
    answer.start(20);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (warnings.empty() && std::chrono::steady_clock::now() < give_up) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    EXPECT_EQ(warnings, std::vector<std::string>{"ＷＥＢブラウザが起動できませんでした。"});
    // And only once.
    const auto settle = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < settle) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(warnings.size(), 1u);
  }
}

TEST_F(HostPages, ASignalWhileTheNameDialogIsOpenMakesNoEntry) {
  stand_ins.Make("xdg-open", "exit 0");
  WhenModalOpens([this](QWidget& w) {
    auto* d = qobject_cast<TForm4*>(&w);
    ASSERT_NE(d, nullptr);
    d->Edit_name->setText(QStringLiteral("ABC"));
    host.CloseForSignal();
  });
  form->EnterContest();
  EXPECT_FALSE(form->entry_confirmed);
  EXPECT_FALSE(dir.Exists("oubo.html"));
  EXPECT_EQ(stand_ins.Calls("xdg-open"), "");
}

}  // namespace
