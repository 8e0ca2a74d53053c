// The settings and about dialogs, offscreen, on a real game state and the fake host.
#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include "dialogs/dialogs.h"
#include "tests/support/game_fixture.h"
#include "tests/support/qt_app.h"

namespace {

// Gives each test a started game with a score of 450 and two different dated high scores, 700 for
// kids and 900 for adults. A test can then tell which value a dialog changed and which it left
// alone.
class DialogsTest : public GameTest {
 protected:
  // TestApp comes first because Qt needs its application object before any widget is built. The
  // scores are set after Start, so they replace whatever start-up left in those fields.
  void SetUp() override {
    TestApp();
    WriteQuestions({LineOf("ねこ")}, {LineOf("さかな")});
    Start();
    form->high_score_kids = 700;
    // Dates are kept as zero-padded strings, so year, month and day joined together read as eight
    // digits.
    form->kids_hs_year = "2026";
    form->kids_hs_month = "03";
    form->kids_hs_day = "05";
    form->high_score_adult = 900;
    form->adult_hs_year = "2025";
    form->adult_hs_month = "01";
    form->adult_hs_day = "02";
    form->score = 450;
  }
};

// The difficulty is free only when the phase is kIdle and start_armed is set; either one alone
// keeps it locked.
TEST_F(DialogsTest, SettingsLockTheDifficultyDuringAWord) {
  TForm2 dialog(*form);
  const struct {
    Phase phase;
    bool start_armed;
    bool idle;
  } cases[] = {
      {Phase::kPlaying, false, false},  // a word in play
      {Phase::kSolved, true, false},    // a word solved
      {Phase::kIdle, false, false},     // a game being dealt, or a lost one being revealed
      {Phase::kIdle, true, true},       // idle
  };
  for (const auto& [phase, start_armed, idle] : cases) {
    form->phase = phase;
    form->start_armed = start_armed;
    // The same dialog serves all four cases, so FormShow has to work out the lock afresh each
    // time. The last case checks that it also undoes the lock left by the three before it.
    dialog.FormShow();
    EXPECT_EQ(dialog.GroupBox2->isEnabled(), idle) << phase;
    EXPECT_EQ(dialog.GroupBox2->title(), idle ? QString("難易度") : QString("ゲーム中は難易度変更不可")) << phase;
    EXPECT_EQ(dialog.RadioButton_kids->isEnabled(), idle);
    EXPECT_EQ(dialog.Button_reset_kids->isEnabled(), idle);
    EXPECT_EQ(dialog.Button_reset_adults->isEnabled(), idle);
    EXPECT_TRUE(dialog.RadioButton_sound_off->isEnabled()) << "sound can always change";
  }
}

// FormShow has to check the buttons that match the game without running their handlers. Choosing a
// difficulty sets the score to 0, so a handler run by mistake would wipe the score of a word in
// play.
TEST_F(DialogsTest, ShowingTheSettingsIsNoSelection) {
  TForm2 dialog(*form);
  form->difficulty = 0;
  form->sound_on = false;
  form->phase = Phase::kPlaying;
  dialog.FormShow();
  EXPECT_TRUE(dialog.RadioButton_kids->isChecked());
  EXPECT_TRUE(dialog.RadioButton_sound_off->isChecked());
  // The score is the witness here: 450 would have become 0.
  EXPECT_EQ(form->score, 450) << "checking the current button runs no handler";
  EXPECT_EQ(form->difficulty, 0);
}

TEST_F(DialogsTest, SelectingTakesEffectAtOnce) {
  TForm2 dialog(*form);
  // click() does nothing on a disabled button, so FormShow must find the game idle for the
  // difficulty clicks below to count.
  dialog.FormShow();
  dialog.RadioButton_adult->click();  // already checked: nothing happens
  EXPECT_EQ(form->score, 450);
  dialog.RadioButton_kids->click();
  EXPECT_EQ(form->difficulty, 0);
  EXPECT_EQ(form->score, 0);
  // The score is already 0 from the switch to kids; 30 makes the second reset visible.
  form->score = 30;
  dialog.RadioButton_adult->click();
  EXPECT_EQ(form->difficulty, 1);
  EXPECT_EQ(form->score, 0);
  dialog.RadioButton_sound_off->click();
  EXPECT_FALSE(form->sound_on);
  dialog.RadioButton_sound_on->click();
  EXPECT_TRUE(form->sound_on);
}

TEST_F(DialogsTest, ClearingAHighScoreAsksFirst) {
  TForm2 dialog(*form);
  dialog.FormShow();
  // The scripted reply to the confirmation box.
  host.answers = {MessageAnswer::kNo};
  host.ClearLog();
  dialog.Button_reset_kids->click();
  // Comparing the whole log also shows that a refused clear plays no cue.
  EXPECT_EQ(host.log, (std::vector<std::string>{"box ハイスコア（こども）を消去していいですか？"}));
  EXPECT_EQ(form->high_score_kids, 700);
  EXPECT_EQ(form->score, 450);

  host.answers = {MessageAnswer::kYes};
  host.ClearLog();
  dialog.Button_reset_kids->click();
  // The cue follows the box, so it sounds only after the player has agreed.
  EXPECT_EQ(host.log, (std::vector<std::string>{"box ハイスコア（こども）を消去していいですか？", "cue hint.wav"}));
  EXPECT_EQ(form->high_score_kids, 0);
  EXPECT_EQ(form->kids_hs_year + form->kids_hs_month + form->kids_hs_day, "00000000");
  // Clearing a high score also drops the current score, here from 450 to 0.
  EXPECT_EQ(form->score, 0);
  EXPECT_EQ(form->high_score_adult, 900) << "the other level stays";

  // Sound off in the same showing: a confirmed clear plays nothing.
  dialog.RadioButton_sound_off->click();
  host.answers = {MessageAnswer::kYes};
  // Cleared after the sound button's click, so the log holds only what the reset button causes.
  host.ClearLog();
  dialog.Button_reset_adults->click();
  EXPECT_EQ(host.log, (std::vector<std::string>{"box ハイスコア（大人）を消去していいですか？"}));
  EXPECT_EQ(form->high_score_adult, 0);
  EXPECT_EQ(form->adult_hs_year + form->adult_hs_month + form->adult_hs_day, "00000000");
}

TEST_F(DialogsTest, SettingsLayout) {
  TForm2 dialog(*form);
  dialog.show();  // as the player first sees it
  EXPECT_EQ(dialog.size(), QSize(172, 236));
  EXPECT_EQ(dialog.windowTitle(), "VOLKARIN");
  EXPECT_EQ(dialog.RadioButton_sound_off->geometry(), QRect(15, 18, 48, 17));
  EXPECT_EQ(dialog.RadioButton_sound_on->geometry(), QRect(84, 18, 41, 17));
  EXPECT_EQ(dialog.Button_return->geometry(), QRect(50, 206, 71, 24));
  EXPECT_EQ(dialog.Button_return->text(), "設定終了");
  EXPECT_EQ(dialog.GroupBox1->title(), "効果音");
  EXPECT_EQ(dialog.GroupBox2->title(), "難易度");
  EXPECT_EQ(dialog.GroupBox3->title(), "ハイスコアクリア");
  EXPECT_EQ(dialog.GroupBox3->font().family(), "IPAPGothic");
  // pixelSize() gives -1 for a font sized in points, so this also checks that the size was set in
  // pixels.
  EXPECT_EQ(dialog.GroupBox3->font().pixelSize(), 12);
  dialog.hide();
  dialog.show();  // a second showing keeps the same titles
  EXPECT_EQ(dialog.GroupBox1->title(), "効果音");
}

TEST_F(DialogsTest, AboutShowsTheHelpPanelOnBrownAndItsLinkOpensTheHomePage) {
  TForm3 dialog(*form);
  EXPECT_EQ(dialog.Image_help, nullptr) << "no control before the dialog is first shown";
  dialog.BuildControls();  // what showing it does
  EXPECT_EQ(dialog.size(), QSize(127, 223));
  // The picture has two parts: rows 0 to 147 come from the parts sheet at (324, 438), and the 75
  // rows from 148 to 222 are plain brown.
  const QImage picture = dialog.Image_help->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(picture.size(), QSize(127, 223));
  // A grid of samples is enough for the copied panel; steps of 7 from 0 end exactly on its last
  // row, 147.
  for (int y = 0; y < 148; y += 7) {
    for (int x = 0; x < 127; x += 5) {
      // Setting the top byte makes the sample opaque, so only the colours can differ. ASSERT stops
      // at the first wrong pixel instead of reporting hundreds.
      ASSERT_EQ(picture.pixel(x, y) | 0xFF000000u, form->Image_parts.Pixel(324 + x, 438 + y)) << x << "," << y;
    }
  }
  for (int y = 148; y < 223; ++y) {
    for (int x = 0; x < 127; ++x) ASSERT_EQ(picture.pixel(x, y), qRgb(143, 75, 7)) << x << "," << y;
  }
  EXPECT_EQ(dialog.Label1->text(), "Ver 1.05");
  dialog.show();
  EXPECT_EQ(dialog.Label1->size(), dialog.Label1->sizeHint()) << "the version is sized to its text when shown";
  EXPECT_EQ(dialog.Label1->font().family(), "Times New Roman");
  dialog.hide();

  host.ClearLog();
  // Any button released over the link opens the page; the dialog stays.
  for (const Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
    // Only a release is sent, with no press before it, so the link must act on the release itself.
    // The button list is empty because nothing is held down any more.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(60, 10), QPointF(62, 175), button, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(dialog.Image_url, &release);
  }
  // One entry for each of the three mouse buttons.
  EXPECT_EQ(host.Entries("browser ").size(), 3u);
  EXPECT_EQ(host.Entries("browser ").front(), "browser " + dir.path() + "/gohome.html");
}

// The about dialog goes back to the game with RETURN, and with Esc as any dialog does.
TEST_F(DialogsTest, AboutClosesWithReturnAndWithEsc) {
  TForm3 dialog(*form);
  // Differs from QDialog's own results, Rejected (0) and Accepted (1), so it can only come from
  // the fallback below.
  constexpr int kStillOpen = 99;
  const struct {
    const char* what;
    // A function rather than a widget, because the controls are built by the first showing:
    // Button_return is looked up when the press runs, not when the table is made.
    std::function<void()> press;
  } cases[] = {
      {"RETURN", [&] { dialog.Button_return->click(); }},
      {"Enter on RETURN", [&] { QTest::keyClick(dialog.Button_return, Qt::Key_Return); }},
      {"Esc", [&] { QTest::keyClick(&dialog, Qt::Key_Escape); }},
      {"Esc on RETURN", [&] { QTest::keyClick(dialog.Button_return, Qt::Key_Escape); }},
  };
  for (const auto& c : cases) {
    // exec() blocks in its own event loop, so the press is queued beforehand and runs once that
    // loop turns. Capturing c by reference works because exec() returns before this pass of the
    // loop ends.
    QTimer::singleShot(0, &dialog, [&] {
      c.press();
      // Whatever the key left open is closed here, so a failure shows rather than hangs.
      QTimer::singleShot(0, &dialog, [&] {
        if (dialog.isVisible()) dialog.done(kStillOpen);
      });
    });
    EXPECT_NE(dialog.exec(), kStillOpen) << c.what;
    EXPECT_FALSE(dialog.isVisible()) << c.what;
  }
}

}  // namespace
