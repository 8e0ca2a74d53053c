// The rules of the readable word lists: what is refused and on which line, what is accepted and
// how it reads back through the game's own decoder.
#include "tools/compile_words/word_list.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/text.h"
#include "tools/compile_words/tests/test_support.h"

namespace {

using namespace std::string_literals;
using words::CompileWordList;
using words_test::SpellOut;

struct RefusedCase {
  const char* name;
  std::string text;
  int line;            // 0: the list as a whole
  const char* reason;  // a part of the reason that names the fault
};

// Names the case in failure messages instead of dumping its bytes.
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class RefusedList : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedList, NamesTheLineAndTheFault) {
  const RefusedCase& c = GetParam();
  const words::CompiledList compiled = CompileWordList(c.text);
  ASSERT_EQ(compiled.problems.size(), 1u);
  EXPECT_EQ(compiled.problems[0].line, c.line);
  EXPECT_NE(compiled.problems[0].reason.find(c.reason), std::string::npos)
      << "reason was: " << compiled.problems[0].reason;
}

INSTANTIATE_TEST_SUITE_P(
    Rules, RefusedList,
    testing::Values(
        RefusedCase{"LatinLetter", "ねこ\nいぬx\n", 2, "unknown character 'x'"},
        RefusedCase{"Kanji", "# animals\n\n猫\n", 3, "unknown character '猫'"},
        RefusedCase{"HalfWidthKatakana", "ｺｰﾋｰ\n", 1, "unknown character"},
        RefusedCase{"FullWidthDigit", "ねこ２\n", 1, "unknown character"},
        RefusedCase{"WiFallsOnABlankCell", "ねこ\nゐど\n", 2, "blank code"},
        RefusedCase{"KatakanaWiFoldsOntoABlankCell", "ヰスキー\n", 1, "blank code"},
        RefusedCase{"WeHasNoKey", "こゑ\n", 1, "no key"},
        RefusedCase{"VuHasNoKey", "ゔぁいおりん\n", 1, "no key"},
        RefusedCase{"KatakanaVuFoldsToAKanaWithNoKey", "ヴァイオリン\n", 1, "no key"},
        RefusedCase{"SmallWaHasNoKey", "くゎし\n", 1, "no key"},
        RefusedCase{"SmallKeHasNoKey", "いっヶげつ\n", 1, "no key"},
        RefusedCase{"IterationMarkHasNoKey", "こゝろ\n", 1, "no key"},
        RefusedCase{"ElevenKana", "ねこ\nあいうえおかきくけこさ\n", 2, "11 kana"},
        // Small kana and ー take a card each, so this is eleven cards in only six "letters".
        RefusedCase{"ElevenCellsWithSmallKanaAndBar", "しゃしゃしゃしゃしゃー\n", 1, "11 kana"},
        RefusedCase{"Duplicate", "ねこ\nいぬ\n\nねこ\n", 4, "duplicate of line 1"},
        RefusedCase{"DuplicateOnlyAfterFolding", "こーひー\nコーヒー\n", 2, "duplicate of line 1"},
        RefusedCase{"DuplicateOnlyAfterSpacesAndComment", "ねこ\n\xE3\x80\x80ねこ  # again\n", 2,
                    "duplicate of line 1"},
        RefusedCase{"TwoWordsOnALine", "ねこ いぬ\n", 1, "space inside"},
        RefusedCase{"StartsWithBar", "ーひー\n", 1, "starts with ー"},
        RefusedCase{"StartsWithSmallTsu", "っぱ\n", 1, "starts with っ"},
        RefusedCase{"StartsWithSmallYa", "ゃま\n", 1, "starts with ゃ"},
        RefusedCase{"BytesThatAreNotUtf8", "ねこ\n\xFF\xFE\n", 2, "not UTF-8"},
        RefusedCase{"CutOffUtf8", "いぬ\nね\xE3\x81", 2, "not UTF-8"},
        RefusedCase{"OverlongUtf8", "\xC0\xAF\n", 1, "not UTF-8"},
        RefusedCase{"EncodedSurrogate", "\xED\xA0\x80\n", 1, "not UTF-8"},
        // A NUL must not end the list early: the bad line is reported and so is the rest.
        RefusedCase{"NulByte", "いぬ\nね\0こ\n"s, 2, "U+0000"},
        RefusedCase{"OnlyCommentsAndBlanks", "# nothing yet\n\n   \n", 0, "no words"},
        RefusedCase{"EmptyText", "", 0, "no words"}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

TEST(RefusedList, ReportsEveryBadLineInOrderAndNothingForTheGoodOnes) {
  const std::string text =
      "ねこ\n"
      "いぬx\n"
      "# a comment with x in it is fine\n"
      "うさぎ\n"
      "あいうえおかきくけこさ\n"
      "ねこ\n"
      "ゐ\n"
      "ね\0こ\n"s
      "ぞう\n";
  const words::CompiledList compiled = CompileWordList(text);
  std::vector<int> lines;
  for (const auto& problem : compiled.problems) lines.push_back(problem.line);
  EXPECT_EQ(lines, (std::vector<int>{2, 5, 6, 7, 8}));
}

TEST(AcceptedList, FoldsKatakanaToTheSameLinesAsHiragana) {
  const struct {
    const char* katakana;
    const char* hiragana;
  } cases[] = {
      {"コーヒー", "こーひー"},
      {"チョコレート", "ちょこれーと"},
      {"ファイル", "ふぁいる"},
      {"ハナヂ", "はなぢ"},
      {"ミカヅキ", "みかづき"},
      {"キッテ", "きって"},
      {"パン", "ぱん"},
      {"ヲ", "を"},
      {"ウィンドウ", "うぃんどう"},
      {"コーひー", "こーひー"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.katakana);
    const auto folded = CompileWordList(c.katakana);
    const auto plain = CompileWordList(c.hiragana);
    ASSERT_TRUE(folded.problems.empty());
    ASSERT_TRUE(plain.problems.empty());
    ASSERT_EQ(folded.words.size(), 1u);
    EXPECT_EQ(folded.words[0].kana, c.hiragana);
    EXPECT_EQ(folded.QuestionLines(), plain.QuestionLines());
  }
}

TEST(AcceptedList, EveryKanaOfTheGridBecomesTheCodeOfItsCell) {
  // Each kana behind あ, so that the small ones are not refused for starting a word; the line
  // expected is written from the grid by hand: あ is 00, the kana the code of its cell.
  std::string text;
  std::vector<std::string> expected_kana;
  std::vector<std::string> expected_lines;
  for (int code = 0; code < 85; ++code) {
    const std::string kana = words_test::kGrid[code / 5][code % 5];
    if (kana.empty()) continue;
    expected_kana.push_back("あ" + kana);
    const std::string digits = std::to_string(code);
    expected_lines.push_back("00" + std::string(2 - digits.size(), '0') + digits);
    text += expected_kana.back() + "\n";
  }
  // The longest word there is room for, with small kana among its ten cards.
  expected_kana.push_back("たんとうちょくにゅう");
  expected_lines.push_back("15491902168207218102");
  text += expected_kana.back() + "\n";

  const words::CompiledList compiled = CompileWordList(text);
  ASSERT_TRUE(compiled.problems.empty());
  ASSERT_EQ(compiled.words.size(), expected_kana.size());
  EXPECT_EQ(expected_kana.size(), 82u) << "81 kana and the long word";
  for (std::size_t i = 0; i < expected_kana.size(); ++i) {
    EXPECT_EQ(compiled.words[i].kana, expected_kana[i]);
    EXPECT_EQ(compiled.words[i].question, expected_lines[i]) << expected_kana[i];
    EXPECT_EQ(SpellOut(compiled.words[i].question), expected_kana[i]);
  }
}

TEST(AcceptedList, SkipsCommentsBlanksAndSpacesButKeepsLineNumbers) {
  const std::string text =
      "\xEF\xBB\xBF"  // byte-order mark some editors write
      "ねこ\r\n"
      "# animals\r\n"
      "\r\n"
      "  いぬ\t# dog\r"
      "うさぎ\xE3\x80\x80\n"
      "\t\n"
      "ぞう";  // no line break after the last word
  const words::CompiledList compiled = CompileWordList(text);
  ASSERT_TRUE(compiled.problems.empty());
  std::vector<std::string> kana;
  std::vector<int> lines;
  for (const auto& word : compiled.words) {
    kana.push_back(word.kana);
    lines.push_back(word.line);
    EXPECT_EQ(SpellOut(word.question), word.kana);
  }
  EXPECT_EQ(kana, (std::vector<std::string>{"ねこ", "いぬ", "うさぎ", "ぞう"}));
  EXPECT_EQ(lines, (std::vector<int>{1, 4, 5, 7}));
}

TEST(QuestionFileText, EndsEveryLineWithCrLfAndReadsBackLineForLine) {
  const auto lines = CompileWordList("ねこ\nこーひー\nたんとうちょくにゅう\nえ\n").QuestionLines();
  ASSERT_EQ(lines.size(), 4u);
  const std::string text = words::QuestionFileText(lines);
  EXPECT_TRUE(words_test::EndsEveryLineWithCrLf(text));
  EXPECT_EQ(SplitLines(text), lines);
}

}  // namespace
