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
    testing::Values(RefusedCase{"LatinLetter", "ねこ\t猫\nいぬx\t犬\n", 2, "unknown character 'x'"},
                    RefusedCase{"Kanji", "# animals\n\n猫\t猫\n", 3, "unknown character '猫'"},
                    RefusedCase{"HalfWidthKatakana", "ｺｰﾋｰ\tコーヒー\n", 1, "unknown character"},
                    RefusedCase{"FullWidthDigit", "ねこ２\t猫\n", 1, "unknown character"},
                    RefusedCase{"WiFallsOnABlankCell", "ねこ\t猫\nゐど\t井戸\n", 2, "blank code"},
                    RefusedCase{"KatakanaWiFoldsOntoABlankCell", "ヰスキー\tウイスキー\n", 1, "blank code"},
                    RefusedCase{"WeHasNoKey", "こゑ\t声\n", 1, "no key"},
                    RefusedCase{"VuHasNoKey", "ゔぁいおりん\tヴァイオリン\n", 1, "no key"},
                    RefusedCase{"KatakanaVuFoldsToAKanaWithNoKey", "ヴァイオリン\tヴァイオリン\n", 1, "no key"},
                    RefusedCase{"SmallWaHasNoKey", "くゎし\t菓子\n", 1, "no key"},
                    RefusedCase{"SmallKeHasNoKey", "いっヶげつ\t一ヶ月\n", 1, "no key"},
                    RefusedCase{"IterationMarkHasNoKey", "こゝろ\t心\n", 1, "no key"},
                    RefusedCase{"ElevenKana", "ねこ\t猫\nあいうえおかきくけこさ\tx\n", 2, "11 kana"},
                    // Small kana and ー take a card each, so this is eleven cards in only six "letters".
                    RefusedCase{"ElevenCellsWithSmallKanaAndBar", "しゃしゃしゃしゃしゃー\tx\n", 1, "11 kana"},
                    RefusedCase{"Duplicate", "ねこ\t猫\nいぬ\t犬\n\nねこ\tネコ\n", 4, "duplicate of line 1"},
                    RefusedCase{"DuplicateOnlyAfterFolding", "こーひー\tコーヒー\nコーヒー\tコーヒー\n", 2,
                                "duplicate of line 1"},
                    RefusedCase{"DuplicateOnlyAfterSpacesAndComment", "ねこ\t猫\n\xE3\x80\x80ねこ\t猫  # again\n", 2,
                                "duplicate of line 1"},
                    RefusedCase{"TwoWordsOnALine", "ねこ いぬ\t猫 犬\n", 1, "space inside"},
                    RefusedCase{"StartsWithBar", "ーひー\tx\n", 1, "starts with ー"},
                    RefusedCase{"StartsWithSmallTsu", "っぱ\tx\n", 1, "starts with っ"},
                    RefusedCase{"StartsWithSmallYa", "ゃま\tx\n", 1, "starts with ゃ"},
                    RefusedCase{"BytesThatAreNotUtf8", "ねこ\t猫\n\xFF\xFE\tx\n", 2, "not UTF-8"},
                    RefusedCase{"CutOffUtf8", "いぬ\t犬\nね\xE3\x81", 2, "not UTF-8"},
                    RefusedCase{"OverlongUtf8", "\xC0\xAF\tx\n", 1, "not UTF-8"},
                    RefusedCase{"EncodedSurrogate", "\xED\xA0\x80\tx\n", 1, "not UTF-8"},
                    // A NUL must not end the list early: the bad line is reported and so is the rest.
                    RefusedCase{"NulByte", "いぬ\t犬\nね\0こ\t猫\n"s, 2, "U+0000"},
                    // Every word carries its writing after a tab; the line is named when it has none.
                    RefusedCase{"NoWriting", "ねこ\t猫\nいぬ\n", 2, "no writing"},
                    RefusedCase{"TabThenOnlySpaces", "いぬ\t \xE3\x80\x80\n", 1, "no writing"},
                    RefusedCase{"WritingOnlyInAComment", "いぬ\t# 犬\n", 1, "no writing"},
                    RefusedCase{"SecondTabInTheWriting", "いぬ\t犬\t狗\n", 1, "control character U+0009"},
                    RefusedCase{"ControlCharacterInTheWriting", "いぬ\t犬\x01\n", 1, "control character U+0001"},
                    RefusedCase{"WritingNotUtf8", "いぬ\t\xFF\xFE\n", 1, "not UTF-8 in the writing"},
                    RefusedCase{"OnlyCommentsAndBlanks", "# nothing yet\n\n   \n", 0, "no words"},
                    RefusedCase{"EmptyText", "", 0, "no words"}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

TEST(RefusedList, ReportsEveryBadLineInOrderAndNothingForTheGoodOnes) {
  const std::string text =
      "ねこ\t猫\n"
      "いぬx\t犬\n"
      "# a comment with x in it is fine\n"
      "うさぎ\tうさぎ\n"
      "あいうえおかきくけこさ\tx\n"
      "ねこ\t猫\n"
      "ゐ\tx\n"
      "ね\0こ\t猫\n"s
      "ぞう\n"  // no writing
      "きりん\tキリン\n";
  const words::CompiledList compiled = CompileWordList(text);
  std::vector<int> lines;
  for (const auto& problem : compiled.problems) lines.push_back(problem.line);
  EXPECT_EQ(lines, (std::vector<int>{2, 5, 6, 7, 8, 9}));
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
    const auto folded = CompileWordList(std::string(c.katakana) + "\tx");
    const auto plain = CompileWordList(std::string(c.hiragana) + "\tx");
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
    text += expected_kana.back() + "\tx\n";
  }
  // The longest word there is room for, with small kana among its ten cards.
  expected_kana.push_back("たんとうちょくにゅう");
  expected_lines.push_back("15491902168207218102");
  text += expected_kana.back() + "\t単刀直入\n";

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

TEST(AcceptedList, SkipsCommentsBlanksAndSpacesButKeepsLineNumbersAndWritings) {
  const std::string text =
      "\xEF\xBB\xBF"  // byte-order mark some editors write
      "ねこ\t猫\r\n"
      "# animals\r\n"
      "\r\n"
      "  いぬ \t 犬\t# dog\r"
      "うさぎ\xE3\x80\x80\t\xE3\x80\x80兎\xE3\x80\x80\n"
      "\t\n"
      "ゾウ\t象 さん";  // no line break after the last word; a space inside a writing stays
  const words::CompiledList compiled = CompileWordList(text);
  ASSERT_TRUE(compiled.problems.empty()) << compiled.problems[0].reason;
  std::vector<std::string> kana;
  std::vector<std::string> written;
  std::vector<int> lines;
  for (const auto& word : compiled.words) {
    kana.push_back(word.kana);
    written.push_back(word.writing);
    lines.push_back(word.line);
    EXPECT_EQ(SpellOut(word.question), word.kana);
  }
  EXPECT_EQ(kana, (std::vector<std::string>{"ねこ", "いぬ", "うさぎ", "ぞう"}));
  EXPECT_EQ(written, (std::vector<std::string>{"猫", "犬", "兎", "象 さん"}));
  EXPECT_EQ(lines, (std::vector<int>{1, 4, 5, 7}));
}

TEST(WritingsFileText, OneLineAWordKeyedByItsHiraganaInListOrder) {
  // The katakana word is keyed by the hiragana its question line spells, since that is what
  // the game looks up.
  const auto compiled = CompileWordList("さかな\t魚\n# food\nコーヒー\tコーヒー\nはし\t箸\n");
  ASSERT_TRUE(compiled.problems.empty());
  EXPECT_EQ(compiled.WritingsText(), "さかな\t魚\r\nこーひー\tコーヒー\r\nはし\t箸\r\n");
}

TEST(QuestionFileText, EndsEveryLineWithCrLfAndReadsBackLineForLine) {
  const auto lines =
      CompileWordList("ねこ\t猫\nこーひー\tコーヒー\nたんとうちょくにゅう\t単刀直入\nえ\t絵\n").QuestionLines();
  ASSERT_EQ(lines.size(), 4u);
  const std::string text = words::QuestionFileText(lines);
  EXPECT_TRUE(words_test::EndsEveryLineWithCrLf(text));
  EXPECT_EQ(SplitLines(text), lines);
}

// A teacher's class list: the same checker with the writing optional and `#` only at the start
// of a line. Each case is the list and what it must come out as, word by word.
struct ClassCase {
  const char* name;
  std::string text;
  std::vector<std::string> kana;     // the words taken, in order
  std::vector<std::string> written;  // their writings
  std::vector<int> noticed;          // lines that were mended and said so
};

void PrintTo(const ClassCase& c, std::ostream* os) { *os << c.name; }

class ClassList : public testing::TestWithParam<ClassCase> {};

TEST_P(ClassList, TakesTheWordsAndSaysWhatItChanged) {
  const ClassCase& c = GetParam();
  const words::CompiledList compiled = CompileWordList(c.text, words::kClassList);
  ASSERT_TRUE(compiled.problems.empty()) << compiled.problems[0].reason;
  std::vector<std::string> kana, written;
  for (const auto& word : compiled.words) {
    kana.push_back(word.kana);
    written.push_back(word.writing);
    EXPECT_EQ(SpellOut(word.question), word.kana);
  }
  EXPECT_EQ(kana, c.kana);
  EXPECT_EQ(written, c.written);
  std::vector<int> noticed;
  for (const auto& notice : compiled.notices) {
    noticed.push_back(notice.line);
    EXPECT_FALSE(notice.reason_ja.empty());
  }
  EXPECT_EQ(noticed, c.noticed);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, ClassList,
    testing::Values(
        // A word with no writing is shown as it is spelled.
        ClassCase{"WritingIsOptional", "さかな\t魚\nりんご\n", {"さかな", "りんご"}, {"魚", "りんご"}, {}},
        // Only a line that starts with # is a comment: a writing may hold one.
        ClassCase{"HashOnlyAtTheStart",
                  "# 3がつ 2しゅう\nしーしゃーぷ\tC#\n  # indented too\n",
                  {"しーしゃーぷ"},
                  {"C#"},
                  {}},
        ClassCase{
            "KatakanaFoldedAndSaid", "ねこ\t猫\nコーヒー\tコーヒー\n", {"ねこ", "こーひー"}, {"猫", "コーヒー"}, {2}},
        // The spaces an input method types: around the word, and inside a writing.
        ClassCase{"FullWidthSpacesMadeHalfWidthAndSaid",
                  "\xE3\x80\x80いぬ\t大きな\xE3\x80\x80犬\nうし\t牛\n",
                  {"いぬ", "うし"},
                  {"大きな 犬", "牛"},
                  {1}},
        ClassCase{"BothOnOneLineAreTwoNotices", "ネコ\xE3\x80\x80\tねこ\n", {"ねこ"}, {"ねこ"}, {1, 1}}),
    [](const testing::TestParamInfo<ClassCase>& info) { return std::string(info.param.name); });

TEST(ClassList, RefusesWhatTheShippedListsRefuseWithReasonsInJapanese) {
  const std::string text =
      "ねこ\n"
      "ヴァイオリン\n"            // a kana not on the keyboard
      "あいうえおかきくけこさ\n"  // eleven
      "ネコ\n"                    // ねこ again, once folded
      "いぬ\t犬\x01\n"            // a control character in the writing
      "さかな\xE3\x80\x80魚\n"    // a space instead of the tab
      "ー\n";                     // starts with ー
  const words::CompiledList compiled = CompileWordList(text, words::kClassList);
  const std::vector<std::pair<int, std::string>> expected = {
      {2, "キーボードにありません"}, {3, "長すぎます"},      {4, "1行目と同じ"}, {5, "制御文字"},
      {6, "タブで区切って"},         {7, "で始まっています"}};
  ASSERT_EQ(compiled.problems.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(compiled.problems[i].line, expected[i].first);
    EXPECT_NE(compiled.problems[i].reason_ja.find(expected[i].second), std::string::npos)
        << compiled.problems[i].reason_ja;
    EXPECT_FALSE(compiled.problems[i].reason.empty());
  }
  EXPECT_EQ(compiled.words.size(), 1u);
}

}  // namespace
