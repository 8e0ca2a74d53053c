// The Qt host's message boxes: titles, Japanese buttons, and what Esc does to a question.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/qt_host.h"
#include "tests/support/game_fixture.h"
#include "tests/support/qt_app.h"
#include "tests/support/ticking_game.h"

namespace {

// Runs `step` on the message box once it is open.
void WhenBoxOpens(std::function<void(QMessageBox&)> step) {
  QTimer::singleShot(0, [step = std::move(step)] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    step(*box);
  });
}

QPushButton* ButtonNamed(QMessageBox& box, const QString& text) {
  for (QAbstractButton* b : box.buttons()) {
    if (b->text() == text && b->isVisible()) return qobject_cast<QPushButton*>(b);
  }
  return nullptr;
}

TEST(QtHostTest, QuestionsAnswerOnlyYesOrNo) {
  TestApp();
  QtHost host;
  for (const bool yes : {true, false}) {
    WhenBoxOpens([yes](QMessageBox& box) {
      EXPECT_EQ(box.windowTitle(), "確認");
      EXPECT_EQ(box.icon(), QMessageBox::Question);
      // Esc first: it must not answer.
      QTest::keyClick(&box, Qt::Key_Escape);
      WhenBoxOpens([yes](QMessageBox& again) {
        QPushButton* button = ButtonNamed(again, yes ? "はい" : "いいえ");
        ASSERT_NE(button, nullptr);
        button->click();
      });
    });
    EXPECT_EQ(host.ShowMessage("次回ゲーム継続する？", MessageIcon::kQuestion),
              yes ? MessageAnswer::kYes : MessageAnswer::kNo);
  }
}

TEST(QtHostTest, WarningsHaveOneOkButton) {
  TestApp();
  QtHost host;
  WhenBoxOpens([](QMessageBox& box) {
    EXPECT_EQ(box.windowTitle(), "確認");
    EXPECT_EQ(box.icon(), QMessageBox::Warning);
    EXPECT_EQ(box.text(), "ＷＥＢブラウザが起動できませんでした。");
    QPushButton* ok = ButtonNamed(box, "OK");
    ASSERT_NE(ok, nullptr);
    ok->click();
  });
  EXPECT_EQ(host.ShowMessage("ＷＥＢブラウザが起動できませんでした。", MessageIcon::kWarning), MessageAnswer::kOk);
}

TEST(QtHostTest, OpeningAMissingFileIsAFailure) {
  TestApp();
  QtHost host;
  EXPECT_FALSE(host.OpenInBrowser("/nonexistent/gohome.html"));
}

// True while SDL's mixer thread runs in this process (SDL names it "SDLAudioP..").
bool MixerThreadRuns() {
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    if (name.rfind("SDLAudio", 0) == 0) return true;
  }
  return false;
}

// Lets the event loop run for `seconds`, or until `done` says so.
bool RunLoopUntil(double seconds, const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return done();
}

// No mixer thread runs before the first cue; a cue opens the device, which stays open a while
// after the cue and then closes by itself; the next cue opens it again.
TEST(QtHostTest, TheSoundDeviceIsOpenOnlyAroundCues) {
  TestApp();
  TempDir dir;
  std::string wav = "RIFF";
  const auto put = [&wav](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) wav.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  };
  constexpr std::uint32_t kSamples = 4410;  // 0.1 s, mono
  put(36 + 2 * kSamples, 4);
  wav += "WAVEfmt ";
  put(16, 4), put(1, 2), put(1, 2), put(44100, 4), put(88200, 4), put(2, 2), put(16, 2);
  wav += "data";
  put(2 * kSamples, 4);
  for (std::uint32_t i = 0; i < kSamples; ++i) put(i % 100 < 50 ? 3000 : 0xF448, 2);
  dir.Write("cue.wav", wav);

  QtHost host;
  ASSERT_FALSE(MixerThreadRuns()) << "the device was opened before any cue";
  host.PlaySound(dir.File("cue.wav"));
  // The thread names itself once it runs, which may be a moment after the device opened.
  EXPECT_TRUE(RunLoopUntil(5, MixerThreadRuns)) << "a cue did not open the device";
  EXPECT_FALSE(RunLoopUntil(0.5, [] { return !MixerThreadRuns(); })) << "closed right after the cue";
  EXPECT_TRUE(RunLoopUntil(20, [] { return !MixerThreadRuns(); })) << "the device stayed open";
  host.PlaySound(dir.File("cue.wav"));
  EXPECT_TRUE(RunLoopUntil(5, MixerThreadRuns)) << "the next cue did not open the device again";
}

// Counts the times a widget is shown again after it was first shown.
class ShowCounter : public QObject {
 public:
  int shows = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Show) ++shows;
    return false;
  }
};

TEST(QtHostTest, EscAndTheCloseBoxDoNothingVisibleOnAQuestion) {
  TestApp();
  QtHost host;
  ShowCounter counter;
  WhenBoxOpens([&](QMessageBox& box) {
    box.installEventFilter(&counter);
    QTest::keyClick(&box, Qt::Key_Escape);
    EXPECT_TRUE(box.isVisible()) << "Esc closed the question";
    EXPECT_FALSE(box.close()) << "the close box closed the question";
    EXPECT_TRUE(box.isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), &box);
    QPushButton* no = ButtonNamed(box, "いいえ");
    ASSERT_NE(no, nullptr);
    no->click();
  });
  EXPECT_EQ(host.ShowMessage("ハイスコア（大人）を消去していいですか？", MessageIcon::kQuestion, MessageAnswer::kNo),
            MessageAnswer::kNo);
  EXPECT_EQ(counter.shows, 0) << "the box went away and came back";
}

// A signal (logout, shutdown) closes a question as nobody's answer: the one that keeps the
// player's data. Questions the closing command still asks afterwards are not shown at all.
TEST(QtHostTest, ASignalClosesAQuestionWithTheAnswerThatKeeps) {
  TestApp();
  for (const MessageAnswer keeps : {MessageAnswer::kYes, MessageAnswer::kNo}) {
    QtHost host;
    WhenBoxOpens([&](QMessageBox&) { host.CloseForSignal(); });
    EXPECT_EQ(host.ShowMessage("次回ゲーム継続する？", MessageIcon::kQuestion, keeps), keeps);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // Answers a box should one be shown after all; it goes with this round.
    bool shown = false;
    QTimer answer;
    answer.setSingleShot(true);
    answer.callOnTimeout([&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        shown = true;
        box->buttons().front()->click();
      }
    });
    answer.start(0);
    EXPECT_EQ(host.ShowMessage("ハイスコア（こども）を消去していいですか？", MessageIcon::kQuestion, keeps), keeps);
    EXPECT_FALSE(shown);
    EXPECT_EQ(host.ShowMessage("ＷＥＢブラウザが起動できませんでした。", MessageIcon::kWarning), MessageAnswer::kOk);
    EXPECT_FALSE(shown);
  }
}

TEST(QtHostTest, ASignalClosesAWarning) {
  TestApp();
  QtHost host;
  WhenBoxOpens([&](QMessageBox&) { host.CloseForSignal(); });
  EXPECT_EQ(host.ShowMessage("ＷＥＢブラウザが起動できませんでした。", MessageIcon::kWarning), MessageAnswer::kOk);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace

namespace {

TEST(QtHostErrorBoxTest, TheErrorBoxForgetsKeysTypedAheadLikeEveryBox) {
  TestApp();
  QtHost host;
  int opened = 0;
  host.OnBoxOpening([&] { ++opened; });
  WhenBoxOpens([&](QMessageBox& box) {
    EXPECT_EQ(opened, 1) << "told before the box shows";
    EXPECT_EQ(box.text(), "planted");
    box.button(QMessageBox::Ok)->click();
  });
  host.ReportException("planted");
  EXPECT_EQ(opened, 1);
}

}  // namespace

// The timer runs the first tick after one interval, then only the ticks that change something:
// the quiet ones are counted as passed, never run. A change of pace in an event is taken up at
// once, the quiet ticks before it counted at the old pace.
TEST(QtHostTest, TheTimerWakesOnlyForTicksThatChangeSomething) {
  TestApp();
  QtHost host;
  TickingGame game;
  host.StartTimer([&] { game.Run(); });
  host.SetQuietTicks(game.Quiet());
  std::size_t ran_at_the_change = 0;
  QTimer::singleShot(1050, [&] {
    ran_at_the_change = game.ran.size();
    game.pace = 3;
    host.AfterEvent();
  });
  const auto start = std::chrono::steady_clock::now();
  QEventLoop loop;
  QTimer::singleShot(2000, &loop, &QEventLoop::quit);
  loop.exec();
  host.StopTimer();
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);

  ASSERT_GE(game.ran.size(), 3u) << "the timer ran";
  EXPECT_EQ(game.ran.front(), 1) << "the first tick comes after one interval";
  for (std::size_t i = 1; i < game.ran.size(); ++i) {
    const int pace = i < ran_at_the_change ? 8 : 3;
    EXPECT_EQ(game.ran[i] % pace, 0) << "tick " << i << " ran at count " << game.ran[i] << ": a quiet one";
  }
  EXPECT_GT(game.ran.size(), ran_at_the_change) << "ticks ran at the new pace";
  EXPECT_LE(game.count, elapsed.count() / 100 + 1) << "never counted ahead of the time that passed";
}
