// How a word is written, shown once it ends: the lookup by reading, and when the game has a
// writing to show. The expected kana come from the codes written out by hand, not from the
// table under test.
#include "game/writings.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/game_fixture.h"

namespace {

TEST(ReadingOf, SpellsTheKanaOfAQuestionLine) {
  const struct {
    const char* line;
    const char* reading;
  } cases[] = {
      {"2309", "ねこ"},                                  // ね 23, こ 09
      {"09842684", "こーひー"},                          // ー 84
      {"15491902168207218102", "たんとうちょくにゅう"},  // small ょ 82, ゅ 81
      {"70717273", "ぱぴぷぺ"},                          // the semi-voiced column, 70-74
      {"", ""},                                          // nothing to spell
      {"2336", ""},                                      // 36 is a blank cell: no word spells it
      {"23x9", ""},                                      // not a question line
      {"2385", ""},                                      // beyond the last code
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(writings::ReadingOf(c.line), c.reading);
  }
}

TEST(WritingFor, FindsTheWholeReadingOnAnyLineEnd) {
  // The lines end in CR LF, LF and CR alike; はし is found although はしる comes first, and the
  // last line has no line end at all.
  const std::string file = "はしる\t走る\r\nさかな\t魚\nはし\t橋\rこーひー\tコーヒー";
  const struct {
    const char* reading;
    const char* writing;
  } cases[] = {
      {"はし", "橋"}, {"はしる", "走る"}, {"さかな", "魚"}, {"こーひー", "コーヒー"},
      {"は", ""},    // a prefix of known readings is not one of them
      {"走る", ""},  // a writing is not a reading
      {"いぬ", ""},  // not in the file
      {"", ""},      // the reading of an unplayable line finds nothing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reading);
    EXPECT_EQ(writings::WritingFor(file, c.reading), c.writing);
  }
  EXPECT_EQ(writings::WritingFor("\t空の読み\r\n", ""), "") << "an empty reading never matches";
}

// The game's side: which writing stands under the cards, and when.
class EndedWordTest : public GameTest {
 protected:
  void SetUp() override { WriteQuestions({LineOf("ねこ")}, {LineOf("さかな")}); }
  void WriteWritings(const std::string& kids, const std::string& adults) {
    dir.Write(writings::kKidsFile, kids);
    dir.Write(writings::kAdultsFile, adults);
  }
};

TEST_F(EndedWordTest, ASolvedWordShowsItsWritingUntilTheNextWordIsDealt) {
  StartAndPlay();  // adults: さかな
  // Written after the start: the game reads the file when a writing is first shown. The word
  // stands on the second line, so a lookup by line number would find いか's writing.
  WriteWritings("ねこ\t猫\r\n", "いか\tイカ\r\nさかな\t魚\r\n");
  EXPECT_EQ(form->EndedWordWriting(), "") << "nothing while the word is played";
  Guess("さ");
  Guess("か");
  EXPECT_EQ(form->EndedWordWriting(), "");
  Guess("な");
  ASSERT_EQ(form->phase, Phase::kSolved);
  EXPECT_EQ(form->EndedWordWriting(), "魚");

  // The next-word button: the board is drawn again at once, the writing with it gone.
  Click(388, 130);
  EXPECT_EQ(form->phase, Phase::kPlaying);
  EXPECT_EQ(form->EndedWordWriting(), "");
}

TEST_F(EndedWordTest, ALostGameShowsTheWritingAfterTheRevealUntilTheNextGame) {
  WriteWritings("ねこ\t猫\r\n", "さかな\t魚\r\n");
  StartAndPlay();
  Miss(19);
  EXPECT_EQ(form->EndedWordWriting(), "");
  Miss(1);
  ASSERT_TRUE(form->start_armed);
  EXPECT_EQ(form->EndedWordWriting(), "魚");
  // The level changed in the settings while it shows: the writing is still the lost word's.
  form->difficulty = 0;
  EXPECT_EQ(form->EndedWordWriting(), "魚");
  Click(388, 130);  // start: a new game deals the kids' ねこ
  EXPECT_EQ(form->phase, Phase::kPlaying);
  EXPECT_EQ(form->EndedWordWriting(), "");
}

TEST_F(EndedWordTest, AWordTheInstalledWritingsDoNotKnowShowsNothing) {
  const struct {
    const char* name;
    bool write_files;
    std::string adults;
  } cases[] = {
      // The question file was changed by hand: its one word is not in the writings, although a
      // writing stands on the same line number.
      {"changed question file", true, "たこ\t蛸\r\n"},
      {"no writings file", false, ""},
      {"empty writings file", true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NewRun();
    if (c.write_files) WriteWritings("ねこ\t猫\r\n", c.adults);
    StartAndPlay();
    Guess("さ");
    Guess("か");
    Guess("な");
    ASSERT_EQ(form->phase, Phase::kSolved);
    EXPECT_EQ(form->EndedWordWriting(), "");
    dir.Remove(writings::kKidsFile);
    dir.Remove(writings::kAdultsFile);
  }
}

}  // namespace
