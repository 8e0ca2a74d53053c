// The lists we ship and the files the build made from them. A word typed wrong in a list, or a
// question file left over from an older list, fails here before a player ever sees it.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "game/kana.h"
#include "game/question_format.h"
#include "game/writings.h"
#include "platform/text.h"
#include "tools/compile_words/tests/test_support.h"
#include "tools/compile_words/word_list.h"

namespace {

namespace fs = std::filesystem;
using words_test::ReadFile;
using words_test::SpellOut;

const fs::path kWordsDir = VOLKARIN_WORDS_DIR;
const fs::path kGameDir = VOLKARIN_GAME_DIR;

words::CompiledList CompileShipped(const char* list) {
  const fs::path path = kWordsDir / list;
  EXPECT_TRUE(fs::exists(path)) << path;
  return words::CompileWordList(ReadFile(path));
}

struct ListCase {
  const char* list;
  std::size_t fewest_words;
  const char* questions;  // what the build writes from the list
  const char* sum;
  const char* writings;
};

const ListCase kLists[] = {
    {"kids.txt", 400, questions::kKidsFile, questions::kKidsSumFile, writings::kKidsFile},
    {"adults.txt", 800, questions::kAdultsFile, questions::kAdultsSumFile, writings::kAdultsFile},
};

void PrintTo(const ListCase& c, std::ostream* os) { *os << c.list; }

class ShippedList : public testing::TestWithParam<ListCase> {};

TEST_P(ShippedList, CompilesCleanWithEnoughWords) {
  const words::CompiledList compiled = CompileShipped(GetParam().list);
  for (const auto& problem : compiled.problems) {
    ADD_FAILURE() << GetParam().list << ":" << problem.line << ": " << problem.reason;
  }
  EXPECT_GE(compiled.words.size(), GetParam().fewest_words);
}

TEST_P(ShippedList, EveryWordPlaysInTheGameAndNoneRepeats) {
  const words::CompiledList compiled = CompileShipped(GetParam().list);
  std::set<std::string> seen;
  for (const auto& word : compiled.words) {
    SCOPED_TRACE(std::string(GetParam().list) + ":" + std::to_string(word.line) + " " + word.kana);
    const auto codes = questions::DecodeLine(word.question);
    ASSERT_TRUE(codes.has_value());
    EXPECT_GE(codes->size(), 1u);
    EXPECT_LE(codes->size(), 10u);
    for (int code : *codes) {
      EXPECT_TRUE(kana::InRange(code)) << code;
      EXPECT_FALSE(kana::IsBlank(code)) << code;
    }
    EXPECT_EQ(SpellOut(word.question), word.kana);
    EXPECT_TRUE(seen.insert(word.question).second) << "repeated";
  }
}

// The build wrote these from the list; they must be what the list says today, in the game's
// line format, and their sum files must vouch for them.
TEST_P(ShippedList, GeneratedFilesMatchTheListAndTheirSum) {
  const fs::path questions_path = kGameDir / GetParam().questions;
  const fs::path sum_path = kGameDir / GetParam().sum;
  ASSERT_TRUE(fs::exists(questions_path)) << questions_path;
  ASSERT_TRUE(fs::exists(sum_path)) << sum_path;

  const std::string questions_text = ReadFile(questions_path);
  EXPECT_TRUE(words_test::EndsEveryLineWithCrLf(questions_text));
  const std::vector<std::string> lines = SplitLines(questions_text);
  EXPECT_EQ(lines, CompileShipped(GetParam().list).QuestionLines());

  const std::vector<std::string> sum_lines = SplitLines(ReadFile(sum_path));
  ASSERT_FALSE(sum_lines.empty());
  std::int32_t expected = 0;
  ASSERT_TRUE(TryStrToInt(sum_lines[0], expected)) << sum_lines[0];
  EXPECT_EQ(questions::QuestionSum(lines), expected);
}

// Every word the game can deal shows a writing once it ends: the game spells the dealt
// question line back into kana and finds it in the level's writings file that the build wrote.
TEST_P(ShippedList, EveryDealtWordFindsItsWritingByItsReading) {
  const fs::path questions_path = kGameDir / GetParam().questions;
  const fs::path writings_path = kGameDir / GetParam().writings;
  ASSERT_TRUE(fs::exists(writings_path)) << writings_path;
  const std::string writings_text = ReadFile(writings_path);
  EXPECT_TRUE(words_test::EndsEveryLineWithCrLf(writings_text));

  const words::CompiledList compiled = CompileShipped(GetParam().list);
  const std::vector<std::string> lines = SplitLines(ReadFile(questions_path));
  ASSERT_EQ(lines.size(), compiled.words.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const words::Word& word = compiled.words[i];
    SCOPED_TRACE(std::string(GetParam().list) + ":" + std::to_string(word.line) + " " + word.kana);
    EXPECT_FALSE(word.writing.empty());
    EXPECT_EQ(writings::WritingFor(writings_text, writings::ReadingOf(lines[i])), word.writing);
  }
}

INSTANTIATE_TEST_SUITE_P(Both, ShippedList, testing::ValuesIn(kLists),
                         [](const testing::TestParamInfo<ListCase>& info) {
                           const std::string list = info.param.list;
                           return list.substr(0, list.find('.'));
                         });

// The adults' list is meant to stretch players: longer words, loanwords with ー, small and
// voiced kana. This keeps a later edit from quietly flattening it into a second kids' list.
TEST(ShippedAdultsList, IsWiderAndLongerThanTheKidsList) {
  const auto kids = CompileShipped("kids.txt").words;
  const auto adults = CompileShipped("adults.txt").words;
  ASSERT_FALSE(kids.empty());
  ASSERT_FALSE(adults.empty());

  const auto mean_kana = [](const std::vector<words::Word>& list) {
    double total = 0;
    for (const auto& word : list) total += static_cast<double>(word.question.size() / 2);
    return total / static_cast<double>(list.size());
  };
  EXPECT_GT(mean_kana(adults), mean_kana(kids) + 0.5);

  // Share of adults' words holding at least one kana of the given columns.
  const auto share_with = [&adults](int first_column, int last_column) {
    std::size_t count = 0;
    for (const auto& word : adults) {
      const auto codes = questions::DecodeLine(word.question);
      for (int code : codes.value_or(std::vector<int>{})) {
        if (kana::Column(code) >= first_column && kana::Column(code) <= last_column) {
          ++count;
          break;
        }
      }
    }
    return static_cast<double>(count) / static_cast<double>(adults.size());
  };
  EXPECT_GE(share_with(10, 13), 0.30) << "voiced kana";
  EXPECT_GE(share_with(14, 14), 0.05) << "semi-voiced kana";
  EXPECT_GE(share_with(15, 16), 0.30) << "small kana and ー";

  std::size_t with_bar = 0;
  std::size_t long_words = 0;
  for (const auto& word : adults) {
    if (word.kana.find("ー") != std::string::npos) ++with_bar;
    if (word.question.size() / 2 >= 7) ++long_words;
  }
  EXPECT_GE(with_bar, 80u) << "loanwords with ー";
  EXPECT_GE(long_words, 150u) << "words of 7 kana or more";
}

}  // namespace

namespace {

// A reading both lists hold is written for the theme it stands under in each: the level's own
// file answers, not the other one.
TEST(ShippedWritings, EachLevelAnswersFromItsOwnFile) {
  const struct {
    const char* file;
    const char* kana;
    const char* writing;
  } cases[] = {
      {writings::kKidsFile, "ぼたん", "ボタン"},  // under the clothes
      {writings::kAdultsFile, "ぼたん", "牡丹"},  // under the flowers
      {writings::kKidsFile, "さかな", "魚"},
      {writings::kAdultsFile, "こんぴゅーたー", "コンピューター"},
      {writings::kAdultsFile, "ちょとつもうしん", "猪突猛進"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.kana);
    EXPECT_EQ(writings::WritingFor(ReadFile(kGameDir / c.file), c.kana), c.writing);
  }
}

}  // namespace
