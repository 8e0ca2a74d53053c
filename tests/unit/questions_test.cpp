// Question files, the choice of words and the check against the sum files.
#include <gtest/gtest.h>

#include <set>

#include "game/question_format.h"
#include "platform/text.h"
#include "tests/support/game_fixture.h"

namespace {

class QuestionsTest : public GameTest {
 protected:
  void SetUp() override {
    WriteQuestions({LineOf("ねこ")}, {LineOf("さかな")});
    Start();
  }
  // n good lines "0000", "0001", ... so every index is its own word.
  static std::vector<std::string> Numbered(int n) {
    std::vector<std::string> lines;
    for (int i = 0; i < n; ++i) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "%02d%02d", (i / 80) % 80, i % 80);
      lines.emplace_back(buffer);
    }
    return lines;
  }
  void Use(std::vector<std::string> lines) {
    form->questions = std::move(lines);
    form->question_count = static_cast<std::int32_t>(form->questions.size());
  }
  int LastChoice() const { return form->question_history[static_cast<std::size_t>(form->history_pos - 1)]; }
};

TEST_F(QuestionsTest, LoadReadsTheFileOfTheDifficultyByTheLineRules) {
  dir.Write("questions_k.txt", "0512\r\n0809\n10\r");
  dir.Write("questions_a.txt", std::string("01\n02\0\n03", 9));
  form->difficulty = 0;
  EXPECT_EQ(form->LoadQuestionFile(), 0);
  EXPECT_EQ(form->questions, (std::vector<std::string>{"0512", "0809", "10"}));
  EXPECT_EQ(form->question_count, 3);
  form->difficulty = 5;  // anything but kids is the adults' file
  EXPECT_EQ(form->LoadQuestionFile(), 0);
  EXPECT_EQ(form->questions, (std::vector<std::string>{"01", "02"}));
  // A file that cannot be read leaves the lines loaded before.
  dir.Remove("questions_a.txt");
  EXPECT_EQ(form->LoadQuestionFile(), 1);
  EXPECT_EQ(form->questions, (std::vector<std::string>{"01", "02"}));
  EXPECT_EQ(form->question_count, 2);
}

TEST_F(QuestionsTest, OneLineIsAlwaysChosen) {
  Use({"0512"});
  form->history_pos = 1;
  for (int i = 0; i < 3; ++i) {
    form->ChooseQuestion();
    EXPECT_EQ(form->question_line, "0512");
    EXPECT_EQ(form->history_pos, 2);
  }
}

TEST_F(QuestionsTest, EveryLineOnceInACycleThenANewCycle) {
  for (const int n : {2, 7, 50}) {
    Use(Numbered(n));
    form->history_pos = 1;
    std::set<int> asked;
    for (int i = 0; i < n; ++i) {
      form->ChooseQuestion();
      EXPECT_TRUE(asked.insert(LastChoice()).second) << "line asked twice in one cycle, n=" << n;
      EXPECT_EQ(form->question_line, form->questions[static_cast<std::size_t>(LastChoice())]);
    }
    EXPECT_EQ(form->history_pos, n + 1);
    form->ChooseQuestion();  // the cycle is over: a new one starts
    EXPECT_EQ(form->history_pos, 2);
  }
}

TEST_F(QuestionsTest, MoreThan999LinesRestartTheCycleAfter999) {
  Use(Numbered(1200));
  form->history_pos = 1;
  for (int i = 0; i < 999; ++i) form->ChooseQuestion();
  EXPECT_EQ(form->history_pos, 1000);
  form->ChooseQuestion();
  EXPECT_EQ(form->history_pos, 2);

  form->history_pos = 1000;  // on entry: reset before the draw
  form->ChooseQuestion();
  EXPECT_EQ(form->history_pos, 2);
}

TEST_F(QuestionsTest, DecodingAndPlaceInTheRow) {
  const struct {
    std::string line;
    std::vector<int> codes;
    int offset;
  } cases[] = {
      {"0512", {5, 12}, 4},
      {"84", {84}, 5},
      {"0102030", {1, 2, 3}, 4},  // the odd seventh character belongs to no kana
      {"00010203040506070809", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 0},
      {"36", {36}, 5},  // a blank code is a word too; its card simply cannot be turned
  };
  for (const auto& c : cases) {
    Use({c.line});
    form->history_pos = 1;
    form->ChooseQuestion();
    form->LayOutCardRow();
    ASSERT_EQ(form->question_line, c.line);
    for (std::size_t i = 0; i < c.codes.size(); ++i) EXPECT_EQ(form->word_codes[i], c.codes[i]) << c.line;
    EXPECT_EQ(form->word_offset, c.offset) << c.line;
    for (const auto slot : form->card_slots) EXPECT_EQ(slot, 999);
  }
}

TEST_F(QuestionsTest, LinesTheGameCannotPlayAreNeverChosen) {
  const std::vector<std::string> bad = {
      "",                         // empty
      "0",                        // no whole kana
      "0102030405060708091011",   // eleven kana
      "05x2",                     // a group that is not a number
      "0585",                     // a code outside the grid
      "-1",                       // a sign is not a code
  };
  for (const auto& line : bad) EXPECT_FALSE(questions::Playable(line)) << line;
  std::vector<std::string> lines = bad;
  lines.push_back("0512");
  Use(lines);
  for (int i = 0; i < 20; ++i) {
    form->ChooseQuestion();
    EXPECT_EQ(form->question_line, "0512");
  }
  // Nothing playable at all: no word, and no entry in the history.
  Use(bad);
  form->history_pos = 1;
  form->ChooseQuestion();
  EXPECT_TRUE(form->question_line.empty());
  EXPECT_EQ(form->history_pos, 1);
}

TEST(QuestionSumTest, PrefixTimesMultiplierWrapsAround) {
  using questions::kSumMultiplier;
  EXPECT_EQ(questions::QuestionSum({}), 0);
  EXPECT_EQ(questions::QuestionSum({"0512"}), 512 * kSumMultiplier);
  EXPECT_EQ(questions::QuestionSum({"05"}), 5 * kSumMultiplier) << "a short line is taken whole";
  // Order and the kana after the second do not count.
  EXPECT_EQ(questions::QuestionSum({"051299", "8400"}), questions::QuestionSum({"8400", "0512"}));
  // Past 2^31 - 1 the sum wraps to a negative number.
  const std::vector<std::string> many(32, "8484");
  const std::int64_t exact = 32LL * 8484 * kSumMultiplier;
  ASSERT_GT(exact, 2147483647LL);
  EXPECT_EQ(questions::QuestionSum(many), static_cast<std::int32_t>(static_cast<std::uint32_t>(exact)));
  EXPECT_LT(questions::QuestionSum(many), 0);
  EXPECT_THROW(questions::QuestionSum({""}), ConversionError);
  EXPECT_THROW(questions::QuestionSum({"05a2"}), ConversionError);
}

TEST_F(QuestionsTest, IntegrityCheckOutcomes) {
  const std::vector<std::string> kids = {"2309", "0512"};
  const std::vector<std::string> adults(32, "8484");  // a wrapped, negative sum
  const std::string kids_sum = questions::SumFileText(kids);
  const std::string adults_sum = questions::SumFileText(adults);
  const auto write = [&](const std::string& k, const std::string& ks, const std::string& a, const std::string& as) {
    std::string kt, at;
    for (const auto& l : kids) kt += l + "\n";
    for (const auto& l : adults) at += l + "\n";
    dir.Write("questions_k.txt", k.empty() ? kt : k);
    dir.Write("questions_k_sum.txt", ks);
    dir.Write("questions_a.txt", a.empty() ? at : a);
    dir.Write("questions_a_sum.txt", as);
  };
  const struct {
    const char* what;
    std::string k, ks, a, as;
    const char* missing;
    bool start;   // the flag before the check
    bool result;  // the flag after it
  } cases[] = {
      {"both match (adults wrapped negative)", "", kids_sum, "", adults_sum, nullptr, false, true},
      {"only the adults' sum is wrong", "", kids_sum, "", "1\n", nullptr, true, false},
      {"kids wrong, adults' sum not a number", "", "1\n", "", "abc\n", nullptr, true, false},
      {"a sum file whose first line is not a number", "", "abc\n" + kids_sum, "", adults_sum, nullptr, true, false},
      {"an empty sum file", "", "", "", adults_sum, nullptr, true, false},
      {"an empty line in a question file", "2309\n\n0512\n", kids_sum, "", adults_sum, nullptr, true, false},
      {"an empty question file matches 0", "", kids_sum, "\n", "0\r\n", nullptr, true, false},
      {"the adults' sum file missing", "", kids_sum, "", adults_sum, "questions_a_sum.txt", false, false},
      {"the kids' file missing", "", kids_sum, "", adults_sum, "questions_k.txt", true, true},
  };
  for (const auto& c : cases) {
    write(c.k, c.ks, c.a, c.as);
    if (c.missing) dir.Remove(c.missing);
    form->questions_verified = c.start;
    form->VerifyQuestionSet();
    EXPECT_EQ(form->questions_verified, c.result) << c.what;
  }
  // A truly empty question file matches a sum of 0.
  write("", kids_sum, "", "");
  dir.Write("questions_a.txt", "");
  dir.Write("questions_a_sum.txt", "0\r\n");
  form->VerifyQuestionSet();
  EXPECT_TRUE(form->questions_verified);
}

TEST_F(QuestionsTest, MissingQuestionFileAtStartUpIsFatal) {
  NewRun();
  dir.Write("volkarin2.dat", ContinuationFile(450, 1, 4, 7));  // a kept game
  dir.Remove("questions_a.txt");
  Start();
  EXPECT_EQ(host.Entries("box "), (std::vector<std::string>{std::string("box ") + texts::kNoQuestions}));
  EXPECT_TRUE(form->fatal_error);
  EXPECT_FALSE(form->input_ready);
  EXPECT_TRUE(host.Cues().empty());
  host.Tick();
  EXPECT_FALSE(host.timer_running);
  EXPECT_TRUE(host.closed);
  form->FormDestroy();
  EXPECT_EQ(dir.Read("volkarin2.dat"), ContinuationFile(0, 1, 0, 0)) << "the kept game is discarded";
}

TEST_F(QuestionsTest, UnmatchedSumsWarnAtStartUpAndHideTheContestButton) {
  NewRun();
  dir.Write("questions_a_sum.txt", "1\r\n");
  Start();
  EXPECT_EQ(host.Entries("box "), (std::vector<std::string>{std::string("box ") + texts::kUnverified}));
  EXPECT_FALSE(form->questions_verified);
  EXPECT_TRUE(form->input_ready);
  // The contest button is covered with board background.
  for (int y = 101; y < 168; ++y) {
    for (int x = 440; x < 472; ++x) ASSERT_EQ(form->Image_main.Pixel(x, y), form->Image_parts.Pixel(x, y));
  }
}

}  // namespace
