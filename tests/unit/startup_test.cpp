// The start-up sequence: initial values, the files it creates, the kept game, the fatal start.
#include <gtest/gtest.h>

#include "game/question_format.h"
#include "store/records.h"
#include "tests/support/game_fixture.h"

namespace {

class StartupTest : public GameTest {};

TEST_F(StartupTest, FreshFolderGivesTheDefaultsAndCreatesBothFiles) {
  // The question files must be in place before Start, which loads and checks them;
  // questions_verified below depends on that.
  WriteQuestions({LineOf("ねこ")}, {LineOf("さかな")});
  TForm1& f = Start();

  EXPECT_EQ(f.phase, Phase::kIdle);
  EXPECT_EQ(f.contest_code.size(), 2u);
  EXPECT_EQ(f.difficulty, 1);
  EXPECT_TRUE(f.sound_on);
  EXPECT_EQ(f.anim_tick, 0);
  EXPECT_FALSE(f.anim_frame);
  EXPECT_TRUE(f.hint_sound_pending);
  EXPECT_FALSE(f.hang_sound_pending);
  EXPECT_TRUE(f.start_armed);
  EXPECT_TRUE(f.next_armed);
  EXPECT_TRUE(f.questions_verified);
  EXPECT_EQ(f.keyboard_x, 0);
  EXPECT_EQ(f.keyboard_y, 290);
  EXPECT_EQ(f.cards_x, 15);
  EXPECT_EQ(f.cards_y, 206);
  EXPECT_EQ(f.score, 0);
  EXPECT_EQ(f.question_no, 0);
  EXPECT_EQ(f.miss_count, 0);
  EXPECT_EQ(f.high_score_adult, 0);
  EXPECT_EQ(f.high_score_kids, 0);
  // The saved_ fields mirror volkarin2.dat, apart from the live game: saved_question_no is 1 while
  // question_no is 0. A saved score of 0 means nothing is kept, so the phase stays idle.
  EXPECT_EQ(f.saved_score, 0);
  EXPECT_EQ(f.saved_difficulty, 0);
  EXPECT_EQ(f.saved_question_no, 1);
  EXPECT_EQ(f.saved_miss_count, 0);
  // Four year characters plus two each for month and day make the eight zeros.
  EXPECT_EQ(f.adult_hs_year + f.adult_hs_month + f.adult_hs_day, "00000000");
  EXPECT_EQ(f.kids_hs_year + f.kids_hs_month + f.kids_hs_day, "00000000");
  EXPECT_EQ(f.score_table, rules::kScoreTable);
  EXPECT_TRUE(f.input_ready);
  EXPECT_FALSE(f.fatal_error);
  EXPECT_EQ(f.base_dir, dir.path() + "/");
  EXPECT_EQ(f.save_dir, dir.path() + "/");
  EXPECT_TRUE(host.timer_running);
  EXPECT_TRUE(host.Entries("box ").empty());
  EXPECT_TRUE(host.Cues().empty());

  // Ten zero words, then difficulty 1 in little-endian order. The explicit length 4 is needed
  // because a plain C string would end at the first NUL, after one byte.
  EXPECT_EQ(dir.Read("volkarin.dat"), std::string(40, '\0') + std::string("\x01\0\0\0", 4));
  EXPECT_EQ(dir.Read("volkarin2.dat"), ContinuationFile(0, 0, 1, 0));
}

}  // namespace
