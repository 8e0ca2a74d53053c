// A start-up that cannot load the question file of its level: the message, the close at the
// first tick, and the shutdown that drops a game kept from the last run. Run in this process
// through the fake host, since the real program waits on the message box.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "game/question_format.h"
#include "tests/support/game_fixture.h"

namespace {

// What became of the question file of the level in force.
enum class Damage {
  kNoQuestionFilesAtAll,
  kMissing,           // the other level's file is there, with both sums
  kFolderInItsPlace,  // it opens but cannot be read
};

struct FatalCase {
  const char* name;
  int difficulty;  // the level in the records file
  Damage damage;
};
void PrintTo(const FatalCase& c, std::ostream* os) { *os << c.name; }

class FatalStart : public GameTest, public testing::WithParamInterface<FatalCase> {
 protected:
  void Arrange(const FatalCase& c) {
    dir.Write("volkarin.dat", Words({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, c.difficulty}));
    if (c.damage == Damage::kNoQuestionFilesAtAll) return;
    WriteQuestions({LineOf("ねこ")}, {LineOf("さかな")});
    dir.Remove(questions::FileFor(c.difficulty));
    if (c.damage == Damage::kFolderInItsPlace) {
      std::filesystem::create_directory(dir.File(questions::FileFor(c.difficulty)));
    }
  }
};

TEST_P(FatalStart, ShowsTheMessageClosesAtTheFirstTickAndKeepsNoGame) {
  const FatalCase& c = GetParam();
  Arrange(c);
  // A game kept from the last run, which this start must not resume.
  const std::string kept = ContinuationFile(450, c.difficulty, 4, 7);
  dir.Write("volkarin2.dat", kept);

  TForm1& f = Start();
  EXPECT_EQ(host.Entries("box "), std::vector<std::string>{std::string("box ") + texts::kNoQuestions});
  EXPECT_TRUE(f.fatal_error);
  EXPECT_FALSE(f.input_ready);
  EXPECT_EQ(f.phase, Phase::kIdle);
  EXPECT_EQ(f.score, 0);
  EXPECT_TRUE(host.Cues().empty());
  EXPECT_EQ(f.Image_main, Surface(544, 450)) << "the screen should stay undrawn";
  EXPECT_EQ(dir.Read("volkarin2.dat"), kept) << "nothing is written before the shutdown";

  ASSERT_TRUE(host.timer_running);
  host.ClearLog();
  host.Tick();
  EXPECT_EQ(host.log, (std::vector<std::string>{"timer stop", "close"}));
  EXPECT_FALSE(host.timer_running);
  EXPECT_EQ(f.anim_tick, 0) << "the rest of the closing tick must not run";

  f.FormDestroy();
  EXPECT_EQ(dir.Read("volkarin2.dat"), ContinuationFile(0, c.difficulty, 0, 0));
}

INSTANTIATE_TEST_SUITE_P(QuestionFiles, FatalStart,
                         testing::Values(FatalCase{"NoQuestionFilesAtAll", 1, Damage::kNoQuestionFilesAtAll},
                                         FatalCase{"KidsFileMissing", 0, Damage::kMissing},
                                         FatalCase{"AdultsFileUnreadable", 1, Damage::kFolderInItsPlace}),
                         [](const testing::TestParamInfo<FatalCase>& info) { return std::string(info.param.name); });

}  // namespace
