// The real Qt host around a real game, offscreen: what a signal does to every box and dialog the
// game can have open, and a window closed in the middle of a command.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "dialogs/dialogs.h"
#include "game/form1.h"
#include "game/kana.h"
#include "platform/files.h"
#include "platform/qt_host.h"
#include "tests/support/game_fixture.h"
#include "tests/support/qt_app.h"

namespace {

// The program's host, but its waits are written down instead of slept.
class RecordingQtHost : public QtHost {
 public:
  std::vector<std::string> log;

 protected:
  void Sleep(int milliseconds) override { log.push_back("sleep " + std::to_string(milliseconds)); }
};

// Runs `step` once the modal widget of type W is open (on top).
template <class W>
void WhenOpen(std::function<void(W&)> step) {
  QTimer::singleShot(0, [step = std::move(step)] {
    auto* w = qobject_cast<W*>(QApplication::activeModalWidget());
    ASSERT_NE(w, nullptr) << "nothing of that kind is open";
    step(*w);
  });
}

class ClosingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Closing the test's window must not end the application the other tests run in.
    TestApp().setQuitOnLastWindowClosed(false);
    WriteOneWordQuestions(dir.path());
    dir.Write("volkarin.dat", Words({700, 20, 26, 3, 5, 900, 20, 25, 1, 2, 1}));
    dir.Write(kPortableMarker, "");  // read and write here only
  }
  // The program's order: host, window, game, dialogs.
  void Start() {
    Stop();
    host = std::make_unique<RecordingQtHost>();
    window = std::make_unique<MainWindow>(*host);
    host->AttachWindow(window.get(), [this](bool now) { window->ShowChanges(now); });
    form = std::make_unique<TForm1>(*host, RealSheets(), dir.File("volkarin"));
    window->SetForm(form.get());
    settings = std::make_unique<TForm2>(*form, window.get());
    about = std::make_unique<TForm3>(*form, window.get());
    name = std::make_unique<TForm4>(*form, window.get());
    host->AttachDialogs(settings.get(), about.get(), name.get());
    window->show();
  }
  void TearDown() override { Stop(); }
  // The program's order backwards; the dialogs go before the window they belong to.
  void Stop() {
    if (window) window->SetForm(nullptr);
    name.reset();
    about.reset();
    settings.reset();
    form.reset();
    window.reset();
    host.reset();
  }

  TempDir dir;
  std::unique_ptr<RecordingQtHost> host;
  std::unique_ptr<MainWindow> window;
  std::unique_ptr<TForm1> form;
  std::unique_ptr<TForm2> settings;
  std::unique_ptr<TForm3> about;
  std::unique_ptr<TForm4> name;
};

// Each clear question of the settings dialog, closed by a signal: the high score stays, on
// disk too, and the dialog closes so that the program can end.
TEST_F(ClosingTest, ASignalDuringAClearQuestionKeepsTheHighScore) {
  const struct {
    const char* what;
    bool adults;
  } cases[] = {{"kids", false}, {"adults", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    Start();
    WhenOpen<TForm2>([&](TForm2& d) {
      WhenOpen<QMessageBox>([&](QMessageBox& box) {
        EXPECT_EQ(box.text().toStdString(),
                  c.adults ? "ハイスコア（大人）を消去していいですか？" : "ハイスコア（こども）を消去していいですか？");
        host->CloseForSignal();
      });
      (c.adults ? d.Button_reset_adults : d.Button_reset_kids)->click();
    });
    form->OpenSettings();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "a dialog stayed open";
    EXPECT_EQ(form->high_score_kids, 700);
    EXPECT_EQ(form->high_score_adult, 900);
    EXPECT_EQ(dir.Read("volkarin.dat"), Words({700, 20, 26, 3, 5, 900, 20, 25, 1, 2, 1}));
    EXPECT_TRUE(host->CloseRequested());
  }
}

// The quit question closed by a signal keeps the game for the next start.
TEST_F(ClosingTest, ASignalDuringTheQuitQuestionKeepsTheGame) {
  Start();
  form->StartGame();
  ASSERT_EQ(form->phase, Phase::kPlaying);
  form->score = 450;
  WhenOpen<QMessageBox>([&](QMessageBox& box) {
    EXPECT_EQ(box.text().toStdString(), "次回ゲーム継続する？");
    host->CloseForSignal();
  });
  form->QuitGame();
  form->FormDestroy();
  EXPECT_EQ(dir.Read("volkarin2.dat").substr(0, 16), Words({450, 1, 1, 0}));  // and the word in play
}

// The settings dialog and the about dialog: a signal closes them and the command ends.
TEST_F(ClosingTest, ASignalClosesEachDialog) {
  for (const ModalDialog which : {ModalDialog::kSettings, ModalDialog::kAbout, ModalDialog::kName}) {
    SetUp();
    Start();
    QTimer::singleShot(0, [&] {
      EXPECT_NE(QApplication::activeModalWidget(), nullptr);
      host->CloseForSignal();
    });
    host->ShowModal(which);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  }
}

// Closed in the middle of the final reveal of a lost game, the window is gone at once: the
// rest of the command runs without its waits and paints, but its writes still happen.
TEST_F(ClosingTest, AWindowClosedMidCommandSkipsTheRestOfItsWaitsButNotItsWrites) {
  Start();
  form->StartGame();
  ASSERT_EQ(form->phase, Phase::kPlaying);
  form->score = 1200;
  form->miss_count = 19;
  host->log.clear();
  // Delivered at the first message pump of the command, during the reveal of the cards.
  QTimer::singleShot(0, [&] {
    host->log.push_back("closed");
    window->close();
  });
  const int code = *kana::CodeOf("あ");  // not in さかな
  const int x = 32 * kana::FromLeft(kana::Column(code)) + 16, y = 290 + 32 * kana::Row(code) + 16;
  form->Image_mainMouseDown(MouseButton::kLeft, {}, x, y);
  form->Image_mainMouseUp(MouseButton::kLeft, {}, x, y);
  const auto closed = std::find(host->log.begin(), host->log.end(), "closed");
  ASSERT_NE(closed, host->log.end()) << "the close never arrived";
  EXPECT_EQ(std::vector<std::string>(closed + 1, host->log.end()), std::vector<std::string>{})
      << "waits after the close";
  EXPECT_EQ(form->phase, Phase::kIdle);
  EXPECT_TRUE(form->start_armed);
  EXPECT_EQ(dir.Read("volkarin.dat").substr(20, 4), Words({1200})) << "the new high score was not written";
  form->FormDestroy();
  EXPECT_EQ(dir.Read("volkarin2.dat"), ContinuationFile(0, 1, 1, 20));
}

}  // namespace
