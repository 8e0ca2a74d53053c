// The kept game: resumed at start-up, kept by the close box, refused when it cannot be true.
#include <gtest/gtest.h>

#include "tests/support/game_fixture.h"
#include "tests/support/screen_checks.h"

namespace {

using Log = std::vector<std::string>;

class ResumeTest : public GameTest {
 protected:
  void SetUp() override { WriteQuestions({LineOf("ねこ")}, {LineOf("さかな")}); }
  void Keep(int score, int difficulty, int question_no, int misses) {
    dir.Write("volkarin2.dat", ContinuationFile(score, difficulty, question_no, misses));
  }
};

TEST_F(ResumeTest, KeptGameResumesOnANewWord) {
  Keep(450, 1, 4, 7);
  Start();
  Log expected = {"cue hint.wav", "pause 700"};
  for (const auto& entry : DealLog(3)) expected.push_back(entry);
  EXPECT_EQ(host.log, expected);
  EXPECT_EQ(form->phase, 1);
  EXPECT_EQ(form->score, 450);
  EXPECT_EQ(form->question_no, 4);
  EXPECT_EQ(form->miss_count, 7);
  EXPECT_EQ(form->start_armed, 0);
  EXPECT_EQ(form->history_pos, 2);
  const Surface& s = form->Image_main;
  const Surface& parts = form->Image_parts;
  // Score 0000450, question number 4, the value of a word at 7 misses, seven bars lit.
  EXPECT_TRUE(ShowsBigDigits(s, parts, 426, 6, "0000450"));
  EXPECT_TRUE(ShowsBigDigits(s, parts, 426, 31, "4"));
  EXPECT_TRUE(ShowsBigDigits(s, parts, 104, 77, "650"));
  EXPECT_TRUE(ShowsPlain(s, 8, 100, parts, RectAt(263, 586, 62, 28)));
  EXPECT_TRUE(ShowsPlain(s, 8 + 62, 100, parts, RectAt(8 + 62, 100, 173 - 62, 28)));
  // The play buttons: settings and quit.
  EXPECT_TRUE(ShowsPlain(s, 474, 101, parts, Rect{231, 586, 263, 653}));
  EXPECT_TRUE(ShowsPlain(s, 506, 101, parts, Rect{132, 586, 171, 653}));
  // A start-button release does nothing in a resumed game.
  form->Image_mainMouseUp(MouseButton::kLeft, {}, 388, 130);
  EXPECT_EQ(form->score, 450);
}

TEST_F(ResumeTest, KeptMissesAboveFifteenLightTheHintAtTheFirstGuess) {
  Keep(100, 1, 2, 17);
  Start();
  EXPECT_EQ(host.Cues(), (std::vector<std::string>{"hint.wav", "cardset.wav", "cardset.wav", "cardset.wav"}));
  host.ClearLog();
  Guess("さ");
  EXPECT_EQ(host.Cues(), (std::vector<std::string>{"cardspin.wav", "hint.wav"}));
}

TEST_F(ResumeTest, RecordsTheGameNeverWritesAreNotResumed) {
  const struct {
    const char* what;
    int score, difficulty, question_no, misses;
  } cases[] = {
      {"20 misses", 450, 1, 4, 20},   {"negative misses", 450, 1, 4, -1}, {"huge misses", 450, 1, 4, 1 << 30},
      {"difficulty 5", 450, 5, 4, 3}, {"difficulty -1", 450, -1, 4, 3},   {"nothing kept", 0, 1, 9, 3},
  };
  for (const auto& c : cases) {
    NewRun();
    Keep(c.score, c.difficulty, c.question_no, c.misses);
    Start();
    EXPECT_EQ(form->phase, 0) << c.what;
    EXPECT_EQ(form->start_armed, 1) << c.what;
    EXPECT_TRUE(host.Cues().empty()) << c.what;
    EXPECT_EQ(form->score, 0) << c.what;
    // Play goes on normally, and the close writes a sound record.
    Click(388, 130);
    EXPECT_EQ(form->phase, 1) << c.what;
    form->FormDestroy();
    EXPECT_EQ(dir.Read("volkarin2.dat"), ContinuationFile(0, 1, 1, 0)) << c.what;
  }
}

// A kept score above the record is the new high score the moment the game resumes: the panel
// shows it with today's date. The records file holds it at once, so quitting without keeping
// the game (or a crash) does not bring the old record back at the next start.
TEST_F(ResumeTest, AKeptScoreAboveTheRecordIsOnDiskAsSoonAsTheGameResumes) {
  const struct {
    const char* what;
    int difficulty;
    std::vector<std::int32_t> before, after;  // the records file's words
  } cases[] = {
      {"adults", 1, {700, 20, 24, 3, 4, 1000, 20, 25, 1, 2, 1}, {700, 20, 24, 3, 4, 1500, 20, 26, 12, 16, 1}},
      {"kids", 0, {1000, 20, 25, 1, 2, 700, 20, 24, 3, 4, 1}, {1500, 20, 26, 12, 16, 700, 20, 24, 3, 4, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    NewRun();
    dir.Write("volkarin.dat", Words(c.before));
    Keep(1500, c.difficulty, 4, 3);
    Start();
    ASSERT_EQ(form->phase, 1);
    EXPECT_TRUE(ShowsBigDigits(form->Image_main, form->Image_parts, 107, 6, "0001500"));
    EXPECT_EQ(dir.Read("volkarin.dat"), Words(c.after));

    host.answers = {MessageAnswer::kNo};
    Click(524, 130);  // おわり, the game not kept
    form->FormDestroy();
    NewRunKeepingFiles();
    Start();
    EXPECT_EQ(form->phase, 0);
    EXPECT_TRUE(ShowsBigDigits(form->Image_main, form->Image_parts, 107, 6, "0001500"));
    EXPECT_TRUE(ShowsSmallDigits(form->Image_main, form->Image_parts, 114, 26, "20261216"));
  }
}

TEST_F(ResumeTest, CloseBoxMidWordKeepsTheGame) {
  StartAndPlay();
  Guess("さ");
  Guess("あ");
  form->FormDestroy();  // the close box: no question asked
  EXPECT_TRUE(host.Entries("box ").empty());
  NewRunKeepingFiles();
  Start();
  EXPECT_EQ(form->phase, 1);
  EXPECT_EQ(form->score, 10);
  EXPECT_EQ(form->miss_count, 1);
  EXPECT_EQ(form->question_no, 1);
}

TEST_F(ResumeTest, ShortAndGarbageFilesNeverStopTheStart) {
  const std::string cases[] = {"", "\x01", std::string(43, '\x7f'), std::string(100, '\xff')};
  for (const auto& bytes : cases) {
    NewRun();
    dir.Write("volkarin.dat", bytes);
    dir.Write("volkarin2.dat", bytes);
    Start();
    EXPECT_EQ(form->input_ready, 1);
    EXPECT_TRUE(form->phase == 0 || form->phase == 1);
    form->FormDestroy();
    EXPECT_EQ(dir.Read("volkarin2.dat").size(), 44u);
  }
}

// A score or word number from a damaged or tampered file that no game could reach: resuming it
// would carry the score to the edge of overflow (and then negative, into the file).
TEST_F(ResumeTest, RecordsNoGameCouldReachAreNotResumed) {
  const struct {
    const char* what;
    int score, difficulty, question_no, misses;
  } cases[] = {
      {"score near the largest int32", 2147483640, 1, 4, 0},
      {"score beyond what a million words bring", 1'100'000'001, 1, 999'999, 0},
      {"negative score", -450, 1, 4, 3},
      {"word number a million", 450, 1, 1'000'000, 3},
      {"word number 0", 450, 1, 0, 3},
      {"negative word number", 450, 1, -4, 3},
  };
  for (const auto& c : cases) {
    NewRun();
    Keep(c.score, c.difficulty, c.question_no, c.misses);
    Start();
    EXPECT_EQ(form->phase, 0) << c.what;
    EXPECT_EQ(form->score, 0) << c.what;
    Click(388, 130);
    Guess("さ");
    EXPECT_EQ(form->score, 10) << c.what;
    form->FormDestroy();
    EXPECT_EQ(dir.Read("volkarin2.dat"), ContinuationFile(10, 1, 1, 0)) << c.what;
  }
}

// The limits leave every game a player can reach: a word number past the question count (a
// new cycle), the largest score, and a game kept after a solved word twice over at one word
// number (quitting after a solved word keeps that word number, and the resume deals a new word).
TEST_F(ResumeTest, RecordsAGameCanReachAreResumed) {
  const struct {
    const char* what;
    int score, difficulty, question_no, misses;
  } cases[] = {
      {"past the question count", 450, 1, 57, 3},
      {"last word number", 1'100'000'000, 0, 999'999, 19},
      {"more than a word's worth at word 1", 2060, 1, 1, 0},
  };
  for (const auto& c : cases) {
    NewRun();
    Keep(c.score, c.difficulty, c.question_no, c.misses);
    Start();
    EXPECT_EQ(form->phase, 1) << c.what;
    EXPECT_EQ(form->score, c.score) << c.what;
    EXPECT_EQ(form->question_no, c.question_no) << c.what;
  }
}

TEST_F(ResumeTest, SolvingQuittingAndResumingTwiceKeepsTheGame) {
  StartAndPlay();
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Guess("さ");
    Guess("か");
    Guess("な");
    ASSERT_EQ(form->phase, 2);
    host.answers = {MessageAnswer::kYes};
    Click(524, 130);  // おわり, keep the game
    form->FormDestroy();
    NewRunKeepingFiles();
    Start();
    EXPECT_EQ(form->phase, 1);
    EXPECT_EQ(form->score, 1030 * round);
    EXPECT_EQ(form->question_no, 1);
  }
}

}  // namespace
