// The kept game: resumed at start-up, kept by the close box, refused when it cannot be true.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>

#include "game/question_format.h"
#include "store/records.h"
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
  EXPECT_EQ(form->phase, Phase::kPlaying);
  EXPECT_EQ(form->score, 450);
  EXPECT_EQ(form->question_no, 4);
  EXPECT_EQ(form->miss_count, 7);
  EXPECT_FALSE(form->start_armed);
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
    EXPECT_EQ(form->phase, Phase::kIdle) << c.what;
    EXPECT_TRUE(form->start_armed) << c.what;
    EXPECT_TRUE(host.Cues().empty()) << c.what;
    EXPECT_EQ(form->score, 0) << c.what;
    // Play goes on normally, and the close writes a sound record.
    Click(388, 130);
    EXPECT_EQ(form->phase, Phase::kPlaying) << c.what;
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
    ASSERT_EQ(form->phase, Phase::kPlaying);
    EXPECT_TRUE(ShowsBigDigits(form->Image_main, form->Image_parts, 107, 6, "0001500"));
    EXPECT_EQ(dir.Read("volkarin.dat"), Words(c.after));

    host.answers = {MessageAnswer::kNo};
    Click(524, 130);  // おわり, the game not kept
    form->FormDestroy();
    NewRunKeepingFiles();
    Start();
    EXPECT_EQ(form->phase, Phase::kIdle);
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
  EXPECT_EQ(form->phase, Phase::kPlaying);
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
    EXPECT_TRUE(form->input_ready);
    EXPECT_TRUE(form->phase == Phase::kIdle || form->phase == Phase::kPlaying);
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
    EXPECT_EQ(form->phase, Phase::kIdle) << c.what;
    EXPECT_EQ(form->score, 0) << c.what;
    Click(388, 130);
    Guess("さ");
    EXPECT_EQ(form->score, 10) << c.what;
    form->FormDestroy();
    EXPECT_EQ(dir.Read("volkarin2.dat").substr(0, 16), Words({10, 1, 1, 0})) << c.what;  // and the word in play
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
    EXPECT_EQ(form->phase, Phase::kPlaying) << c.what;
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
    ASSERT_EQ(form->phase, Phase::kSolved);
    host.answers = {MessageAnswer::kYes};
    Click(524, 130);  // おわり, keep the game
    form->FormDestroy();
    NewRunKeepingFiles();
    Start();
    EXPECT_EQ(form->phase, Phase::kPlaying);
    EXPECT_EQ(form->score, 1030 * round);
    EXPECT_EQ(form->question_no, 1);
  }
}

}  // namespace

namespace {

// A game kept in the middle of a word, and what the next start makes of the word block.
class KeptWordTest : public ResumeTest {
 protected:
  void SetUp() override { WriteQuestions({LineOf("ねこ")}, kAdults); }
  const std::vector<std::string> kAdults = {LineOf("さかな"), LineOf("かかし"), LineOf("しんかんせん"),
                                            LineOf("たぬき")};

  // Everything the player sees and what the game holds of the word.
  struct Shown {
    std::vector<std::uint32_t> screen;
    std::string line;
    std::array<std::int32_t, 85> used;
    int score, misses, question_no;
    Phase phase;
    std::vector<std::string> log;
    bool operator==(const Shown&) const = default;
  };
  Shown Now() const {
    const Surface& s = form->Image_main;
    return {std::vector<std::uint32_t>(s.Data(), s.Data() + static_cast<std::size_t>(s.Width() * s.Height())),
            form->question_line,
            form->key_used,
            form->score,
            form->miss_count,
            form->question_no,
            form->phase,
            host.log};
  }
  // Plays into the middle of a word: a hit and `misses` misses, then the close box.
  Shown PlayAndClose(int misses) {
    NewRun();
    StartAndPlay();
    const std::string line = form->question_line;
    int hits = 0;
    for (int code = 0; code < kana::kCodeCount && hits < 1; ++code) {
      if (line.find(CodeText(code)) == std::string::npos || line.find(CodeText(code)) % 2 != 0) continue;
      Click(KeyX(code), KeyY(code));
      ++hits;
    }
    Miss(misses);
    EXPECT_EQ(form->phase, Phase::kPlaying);
    Shown before = Now();
    form->FormDestroy();
    return before;
  }
  static std::vector<std::uint32_t> OutsideHighScore(std::vector<std::uint32_t> screen) {
    for (int y = 0; y < 45; ++y) {
      for (int x = 100; x < 215; ++x) screen[static_cast<std::size_t>(y * 544 + x)] = 0;
    }
    return screen;
  }
  static std::string CodeText(int code) {
    return std::string(1, static_cast<char>('0' + code / 10)) + static_cast<char>('0' + code % 10);
  }
  // The next start over the files as they are, its log only from the start.
  Shown Resume() {
    NewRunKeepingFiles();
    Start();
    return Now();
  }
};

TEST_F(KeptWordTest, AGameKeptMidWordComesBackAsItWasLeft) {
  for (const int misses : {0, 3, 17}) {
    const Shown before = PlayAndClose(misses);
    const Shown after = Resume();
    EXPECT_EQ(after.line, before.line) << misses;
    EXPECT_TRUE(after.used == before.used) << misses;
    EXPECT_EQ(after.score, before.score);
    EXPECT_EQ(after.misses, misses);
    EXPECT_EQ(after.question_no, before.question_no);
    EXPECT_EQ(after.phase, Phase::kPlaying);
    // The same cards up, the same keys used, the same hint frames: the same screen, but for the
    // high score, which the resume raises to the kept score (with today's date) as it always did.
    EXPECT_TRUE(OutsideHighScore(after.screen) == OutsideHighScore(before.screen)) << misses << " misses";
    // Dealt again with a card set down for every card of the word, hints without their cue.
    const int cards = questions::KanaCount(before.line);
    Log expected = {"cue hint.wav", "pause 700"};
    for (const auto& entry : DealLog(cards)) expected.push_back(entry);
    EXPECT_EQ(after.log, expected) << misses;
    // And it plays on: the word's last kana solve it.
    for (int code = 0; code < kana::kCodeCount && form->phase == Phase::kPlaying; ++code) {
      if (before.line.find(CodeText(code)) % 2 == 0 && form->key_used[static_cast<std::size_t>(code)] == 0) {
        Click(KeyX(code), KeyY(code));
      }
    }
    EXPECT_EQ(form->phase, Phase::kSolved) << misses;
    EXPECT_EQ(form->miss_count, 0) << "misses go back to 0 with the solved word";
  }
}

TEST_F(KeptWordTest, AWordBlockThatDoesNotFitResumesANewWordExactlyAsBefore) {
  const auto with_word = [](const std::string& file, const std::function<void(KeptWord&)>& change) {
    Continuation c = store::DecodeContinuation({file.begin(), file.end()}, Continuation{});
    EXPECT_TRUE(c.word.has_value());
    change(*c.word);
    const store::Bytes44 bytes = store::EncodeContinuation(c);
    return std::string(bytes.begin(), bytes.end());
  };
  const struct {
    const char* what;
    std::function<std::string(const std::string& kept, const std::string& line)> block;  // the new file
    std::vector<std::string> adults;  // the question file at the next start (empty: as it was)
  } cases[] = {
      {"zeros (a file from before words were kept)",
       [](const std::string& kept, const std::string&) { return kept.substr(0, 16) + std::string(28, '\0'); },
       {}},
      {"random bytes",
       [](const std::string& kept, const std::string&) {
         std::string noise;
         for (int i = 0; i < 28; ++i) noise.push_back(static_cast<char>((i * 97 + 13) ^ 0x5A));
         return kept.substr(0, 16) + noise;
       },
       {}},
      {"a flipped bit",
       [](const std::string& kept, const std::string&) { return kept.substr(0, 21) + '\x7F' + kept.substr(22); },
       {}},
      {"the word's line holds another word now",
       [](const std::string& kept, const std::string&) { return kept; },
       {LineOf("いるか"), LineOf("いるか"), LineOf("いるか"), LineOf("いるか")}},
      {"the question file is shorter now",
       [](const std::string& kept, const std::string&) { return kept; },
       {LineOf("いるか")}},
      {"a blank key among the keys tried",
       [&](const std::string& kept, const std::string&) {
         return with_word(kept, [](KeptWord& w) { w.tried[36] = true; });
       },
       {}},
      {"one miss more than the kept misses",
       [&](const std::string& kept, const std::string& line) {
         return with_word(kept, [&](KeptWord& w) {
           for (int code = 0; code < kana::kCodeCount; ++code) {
             if (!kana::IsBlank(code) && !w.tried[static_cast<std::size_t>(code)] &&
                 line.find(CodeText(code)) == std::string::npos) {
               w.tried[static_cast<std::size_t>(code)] = true;
               return;
             }
           }
         });
       },
       {}},
      {"every kana of the word tried (solved)",
       [&](const std::string& kept, const std::string& line) {
         return with_word(kept, [&](KeptWord& w) {
           for (std::size_t i = 0; i + 1 < line.size(); i += 2)
             w.tried[static_cast<std::size_t>(std::stoi(line.substr(i, 2)))] = true;
         });
       },
       {}},
      {"a line past the file's end",
       [&](const std::string& kept, const std::string&) { return with_word(kept, [](KeptWord& w) { w.line = 4; }); },
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Shown before = PlayAndClose(2);
    const std::string kept = dir.Read("volkarin2.dat");
    ASSERT_EQ(kept.substr(16, 4), "VKW1");
    if (!c.adults.empty()) WriteQuestions({LineOf("ねこ")}, c.adults);
    // Today's resume: the four fields alone.
    dir.Write("volkarin2.dat", kept.substr(0, 16) + std::string(28, '\0'));
    const Shown today = Resume();
    // The block of the case.
    dir.Write("volkarin2.dat", c.block(kept, before.line));
    ASSERT_EQ(dir.Read("volkarin2.dat").size(), 44u);
    const Shown resumed = Resume();
    EXPECT_TRUE(resumed == today);
    EXPECT_EQ(resumed.misses, 2);
    EXPECT_EQ(std::count(resumed.used.begin(), resumed.used.end(), 1), 0) << "a new word, no key tried";
    if (!c.adults.empty()) WriteQuestions({LineOf("ねこ")}, kAdults);
  }
}

TEST_F(KeptWordTest, NoWordIsKeptOnceTheWordIsSolvedOrTheGameNotKept) {
  StartAndPlay();
  const std::string line = form->question_line;
  for (std::size_t i = 0; i + 1 < line.size(); i += 2) {
    const int code = std::stoi(line.substr(i, 2));
    if (form->key_used[static_cast<std::size_t>(code)] == 0) Click(KeyX(code), KeyY(code));
  }
  ASSERT_EQ(form->phase, Phase::kSolved);
  EXPECT_EQ(dir.Read("volkarin2.dat").substr(16), std::string(28, '\0')) << "solved: the next word is new";
  form->FormDestroy();
  EXPECT_EQ(dir.Read("volkarin2.dat").substr(16), std::string(28, '\0'));
}

}  // namespace
