/*
 * Turns one word list into three files: the questions, their sums and the writings. The list is
 * read and compiled in memory first, so one with problems is reported and refused before any
 * output is touched. The texts then go to part files, and the renaming into place starts only once
 * all three are written.
 */
#include "tools/compile_words/compile_file.h"

#include <fstream>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "game/question_format.h"
#include "tools/compile_words/word_list.h"

namespace words {
namespace {

// An empty file gives an empty string; nullopt is kept for a failed open or read.
std::optional<std::string> ReadWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return text;
}

bool WriteWhole(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Closing flushes the buffer, so a late write error still shows in the state returned below; a
  // failed open ends up false too.
  out.close();
  return static_cast<bool>(out);
}

std::filesystem::path PartPath(const std::filesystem::path& target) {
  std::filesystem::path part = target;
  // Appended to the whole name, a.txt becoming a.txt.part, in the target's own folder, so the
  // rename need not cross file systems.
  part += ".part";
  return part;
}

void RemoveParts(std::initializer_list<std::filesystem::path> targets) {
  std::error_code ignored;
  // With the error code a part never written or already renamed does not throw.
  for (const auto& target : targets) std::filesystem::remove(PartPath(target), ignored);
}

}  // namespace

int CompileWordFile(const std::filesystem::path& list, const std::filesystem::path& questions_out,
                    const std::filesystem::path& sum_out, const std::filesystem::path& writings_out,
                    std::ostream& err) {
  const std::string name = list.string();
  const std::optional<std::string> text = ReadWhole(list);
  if (!text) {
    err << name << ": cannot read the list\n";
    return kFileError;
  }

  const CompiledList compiled = CompileWordList(*text);
  if (!compiled.problems.empty()) {
    for (const Problem& problem : compiled.problems) {
      err << name;
      if (problem.line > 0) err << ':' << problem.line;
      err << ": " << problem.reason << '\n';
    }
    return kListRefused;
  }

  const std::vector<std::string> lines = compiled.QuestionLines();
  const std::pair<std::filesystem::path, std::string> outputs[] = {
      {questions_out, QuestionFileText(lines)},
      {sum_out, questions::SumFileText(lines)},
      {writings_out, compiled.WritingsText()},
  };
  for (const auto& [path, content] : outputs) {
    if (!WriteWhole(PartPath(path), content)) {
      err << path.string() << ": cannot write\n";
      RemoveParts({questions_out, sum_out, writings_out});
      return kFileError;
    }
  }
  for (const auto& [path, content] : outputs) {
    std::error_code error;
    std::filesystem::rename(PartPath(path), path, error);
    if (error) {
      err << path.string() << ": cannot write: " << error.message() << '\n';
      RemoveParts({questions_out, sum_out, writings_out});
      return kFileError;
    }
  }
  return kCompiled;
}

}  // namespace words
