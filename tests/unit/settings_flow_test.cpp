// What the settings command does around its dialog: records on disk, the panel, and a
// change of difficulty that reloads and re-checks the questions.
#include <gtest/gtest.h>

#include "tests/support/game_fixture.h"
#include "tests/support/screen_checks.h"

namespace {

class SettingsFlowTest : public GameTest {
 protected:
  void SetUp() override { WriteQuestions({LineOf("ねこ")}, {LineOf("さかな")}); }
};

TEST_F(SettingsFlowTest, ChangingTheDifficultyLoadsTheOtherFileAndShowsItsHighScore) {
  dir.Write("volkarin.dat", Words({700, 20, 26, 3, 5, 900, 20, 25, 1, 2, 1}));
  Start();
  host.on_dialog = [&](ModalDialog d) {
    ASSERT_EQ(d, ModalDialog::kSettings);
    form->difficulty = 0;  // what the dialog's kids button does
    form->score = 0;
  };
  host.ClearLog();
  Click(420, 130);
  EXPECT_EQ(host.log, (std::vector<std::string>{"cue hint.wav", "dialog settings"}));
  EXPECT_EQ(form->questions, (std::vector<std::string>{LineOf("ねこ")}));
  EXPECT_TRUE(form->questions_verified);
  EXPECT_EQ(dir.Read("volkarin.dat").substr(40), Words({0})) << "the difficulty is on disk at once";
  // The panel: the kids' high score 0000700 with its date and the kids label.
  const Surface& s = form->Image_main;
  const Surface& parts = form->Image_parts;
  const std::string high = "0000700", date = "20260305";
  EXPECT_TRUE(ShowsBigDigits(s, parts, 107, 6, high));
  EXPECT_TRUE(ShowsSmallDigits(s, parts, 114, 26, date));
  EXPECT_TRUE(ShowsMasked(s, 425, 56, parts, 263, 614, 263, 629, 43, 15, parts, 425, 56));
  // The next game plays a kids' word.
  Click(388, 130);
  EXPECT_EQ(form->question_line, LineOf("ねこ"));
}

TEST_F(SettingsFlowTest, UnmatchedSetAfterAChangeWarnsAgain) {
  Start();
  dir.Write("questions_k_sum.txt", "1\r\n");
  host.on_dialog = [&](ModalDialog) { form->difficulty = 0; };
  host.ClearLog();
  Click(420, 130);
  EXPECT_EQ(host.Entries("box "), (std::vector<std::string>{std::string("box ") + texts::kUnverified}));
  EXPECT_FALSE(form->questions_verified);
}

TEST_F(SettingsFlowTest, MissingFileOfTheNewDifficultyWarnsOnceAndClosesTheWindow) {
  Start();
  dir.Remove("questions_k.txt");
  host.on_dialog = [&](ModalDialog) { form->difficulty = 0; };
  host.ClearLog();
  Click(420, 130);
  EXPECT_TRUE(host.closed);
  // The check finds a file missing and leaves the flag at the 0 set just before it: the warning follows.
  EXPECT_EQ(host.Entries("box "), (std::vector<std::string>{std::string("box ") + texts::kUnverified}));
}

TEST_F(SettingsFlowTest, UnchangedDifficultyOnlyWritesAndRedraws) {
  Start();
  dir.Remove("volkarin.dat");
  host.ClearLog();
  Click(420, 130);
  EXPECT_TRUE(dir.Exists("volkarin.dat"));
  EXPECT_FALSE(host.closed);
  EXPECT_TRUE(host.Entries("box ").empty());
}

TEST_F(SettingsFlowTest, HomePageFailureWarns) {
  Start();
  host.browser_ok = false;
  host.ClearLog();
  Click(490, 130);
  EXPECT_EQ(host.log, (std::vector<std::string>{"cue hint.wav", "browser " + dir.path() + "/gohome.html",
                                                std::string("box ") + texts::kNoBrowser}));
  // Sound off: no cue, the request still goes out.
  form->sound_on = false;
  host.ClearLog();
  Click(490, 130);
  EXPECT_TRUE(host.Cues().empty());
  EXPECT_EQ(host.Entries("browser ").size(), 1u);
}

// A records file naming a level that does not exist (damaged, or written by hand) starts the game
// at the default level, adults: the label, the high score shown, the words dealt and the next
// write of the file all agree.
TEST_F(SettingsFlowTest, ALevelThatDoesNotExistIsTakenAsAdultsEverywhere) {
  for (const int stored : {5, -1, 2}) {
    SCOPED_TRACE("difficulty " + std::to_string(stored));
    NewRun();
    dir.Write("volkarin.dat", Words({700, 20, 26, 3, 5, 900, 20, 25, 1, 2, stored}));
    Start();
    EXPECT_EQ(form->difficulty, 1);
    const Surface& s = form->Image_main;
    const Surface& parts = form->Image_parts;
    EXPECT_TRUE(ShowsMasked(s, 425, 56, parts, 306, 614, 306, 629, 43, 15, parts, 425, 56)) << "not the adults label";
    Click(420, 130);  // the settings, closed at once: the records are written
    EXPECT_EQ(dir.Read("volkarin.dat"), Words({700, 20, 26, 3, 5, 900, 20, 25, 1, 2, 1}));
    Click(388, 130);
    EXPECT_EQ(form->question_line, LineOf("さかな"));
  }
}

}  // namespace
