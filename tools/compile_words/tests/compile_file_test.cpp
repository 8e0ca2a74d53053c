// The compiler as the build runs it: files in, files out, and a refused list that leaves the
// shipped files alone.
#include "tools/compile_words/compile_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/question_format.h"
#include "platform/text.h"
#include "tools/compile_words/tests/test_support.h"

namespace {

namespace fs = std::filesystem;
using words_test::ReadFile;
using words_test::SpellOut;

// Gives each test a folder of its own, three output paths inside it and a stream that catches the
// compiler's report. Tests put a list there with Write, compile it with Run, then read the outputs
// back as bytes.
class CompileWordFile : public testing::Test {
 protected:
  void SetUp() override {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    // Process id and test name together keep test processes running side by side out of each
    // other's folders.
    dir_ = fs::temp_directory_path() / ("compile_words_" + std::to_string(::getpid()) + "_" + info->name());
    // Process ids come round again, so a run that died before TearDown may have left files under
    // this name; they would show up in Leftovers.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    questions_ = dir_ / "questions_k.txt";
    sum_ = dir_ / "questions_k_sum.txt";
    writings_ = dir_ / "writings_k.txt";
  }
  // Runs even after a failed ASSERT, which only returns from the test body.
  void TearDown() override { fs::remove_all(dir_); }

  fs::path Write(const char* name, const std::string& text) {
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // the path is returned. Binary mode keeps the line ends exactly as the test spelled them.
    std::ofstream(dir_ / name, std::ios::binary) << text;
    return dir_ / name;
  }
  // Reads the output paths at the time of the call, so a test may point them elsewhere first. Text
  // in err_ piles up over several runs unless the test clears it.
  int Run(const fs::path& list) { return words::CompileWordFile(list, questions_, sum_, writings_, err_); }
  // Files other than the ones a test put there, such as half-written outputs.
  std::vector<std::string> Leftovers(const std::vector<std::string>& expected) const {
    std::vector<std::string> extra;
    // Looks at this folder only, not below it, but a subfolder counts as an entry. An expected
    // file that is missing is not reported.
    for (const auto& entry : fs::directory_iterator(dir_)) {
      const std::string name = entry.path().filename().string();
      if (std::find(expected.begin(), expected.end(), name) == expected.end()) extra.push_back(name);
    }
    return extra;
  }

  fs::path dir_;
  fs::path questions_;
  fs::path sum_;
  fs::path writings_;
  std::ostringstream err_;
};

TEST_F(CompileWordFile, WritesCrLfQuestionsAMatchingSumAndTheWritings) {
  const fs::path list = Write("list.txt", "# test\nねこ\t猫\nコーヒー\tコーヒー\n\nたんとうちょくにゅう\t単刀直入\n");
  ASSERT_EQ(Run(list), words::kCompiled) << err_.str();
  EXPECT_EQ(err_.str(), "");

  const std::string questions = ReadFile(questions_);
  EXPECT_TRUE(words_test::EndsEveryLineWithCrLf(questions));
  const std::vector<std::string> lines = SplitLines(questions);
  std::vector<std::string> spelled;
  for (const auto& line : lines) spelled.push_back(SpellOut(line));
  EXPECT_EQ(spelled, (std::vector<std::string>{"ねこ", "こーひー", "たんとうちょくにゅう"}));

  const std::string sum = ReadFile(sum_);
  EXPECT_TRUE(words_test::EndsEveryLineWithCrLf(sum));
  ASSERT_FALSE(SplitLines(sum).empty());
  // The sum is worked out again from the lines read back from disk, so it has to fit the bytes
  // written and not just the list.
  EXPECT_EQ(StrToInt(SplitLines(sum)[0]), questions::QuestionSum(lines));
  EXPECT_EQ(ReadFile(writings_), "ねこ\t猫\r\nこーひー\tコーヒー\r\nたんとうちょくにゅう\t単刀直入\r\n");
  EXPECT_EQ(Leftovers({"list.txt", "questions_k.txt", "questions_k_sum.txt", "writings_k.txt"}),
            std::vector<std::string>{});
}

TEST_F(CompileWordFile, TheWritingsColumnLeavesTheQuestionAndSumBytesAsTheyWere) {
  // The bytes written by hand from the grid: ね 23, こ 09, ー 84, ひ 26; the sum is
  // (2309 + 0984) x 7919 = 26077267. The writings column must change none of them.
  const fs::path list = Write("list.txt", "ねこ\t猫\nこーひー\tコーヒー\n");
  ASSERT_EQ(Run(list), words::kCompiled) << err_.str();
  EXPECT_EQ(ReadFile(questions_), "2309\r\n09842684\r\n");
  EXPECT_EQ(ReadFile(sum_), "26077267\r\n");
}

TEST_F(CompileWordFile, RefusedListReportsEachLineAndLeavesTheOutputsAlone) {
  Write("questions_k.txt", "old questions");
  Write("questions_k_sum.txt", "old sum");
  Write("writings_k.txt", "old writings");
  const fs::path list = Write("bad.txt", "ねこ\t猫\nいぬx\t犬\nうさぎ\t兎\nねこ\t猫\nぞう\n");

  EXPECT_EQ(Run(list), words::kListRefused);
  std::istringstream report(err_.str());
  std::vector<std::string> report_lines;
  for (std::string line; std::getline(report, line);) report_lines.push_back(line);
  // Stops here on a wrong count, since the checks below index the lines.
  ASSERT_EQ(report_lines.size(), 3u) << err_.str();
  EXPECT_TRUE(report_lines[0].starts_with(list.string() + ":2: ")) << report_lines[0];
  EXPECT_TRUE(report_lines[1].starts_with(list.string() + ":4: ")) << report_lines[1];
  EXPECT_TRUE(report_lines[2].starts_with(list.string() + ":5: ")) << report_lines[2];
  EXPECT_NE(report_lines[2].find("no writing"), std::string::npos) << report_lines[2];

  EXPECT_EQ(ReadFile(questions_), "old questions");
  EXPECT_EQ(ReadFile(sum_), "old sum");
  EXPECT_EQ(ReadFile(writings_), "old writings");
  EXPECT_EQ(Leftovers({"bad.txt", "questions_k.txt", "questions_k_sum.txt", "writings_k.txt"}),
            std::vector<std::string>{});
}

TEST_F(CompileWordFile, FileErrorsAreReportedAndWriteNothing) {
  // A list that cannot be read.
  EXPECT_EQ(Run(dir_ / "missing.txt"), words::kFileError);
  EXPECT_NE(err_.str().find("missing.txt"), std::string::npos) << err_.str();
  EXPECT_FALSE(fs::exists(questions_));
  EXPECT_FALSE(fs::exists(sum_));

  // Outputs that cannot be written: their folder does not exist.
  err_.str("");
  const fs::path list = Write("list.txt", "ねこ\t猫\n");
  questions_ = dir_ / "no_such_folder" / "questions_k.txt";
  sum_ = dir_ / "no_such_folder" / "questions_k_sum.txt";
  writings_ = dir_ / "no_such_folder" / "writings_k.txt";
  EXPECT_EQ(Run(list), words::kFileError);
  // Both failures return kFileError, so the text is what tells a failed write from a failed read.
  EXPECT_NE(err_.str().find("cannot write"), std::string::npos) << err_.str();
  // Would also list no_such_folder, had the compiler created it.
  EXPECT_EQ(Leftovers({"list.txt"}), std::vector<std::string>{});
}

}  // namespace
