#include "server/class_words.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>

#include "game/question_format.h"
#include "game/writings.h"
#include "tools/compile_words/word_list.h"

namespace vkc {
namespace {

std::string Where(const std::string& shown_name, int line) {
  return line > 0 ? shown_name + ":" + std::to_string(line) + ": " : shown_name + ": ";
}

}  // namespace

WordListCheck CheckWordList(std::string_view text, Level level, const std::string& shown_name) {
  WordListCheck check;
  const words::CompiledList compiled = words::CompileWordList(text, words::kClassList);
  for (const auto& problem : compiled.problems) {
    check.errors.push_back(Where(shown_name, problem.line) + problem.reason_ja + " / " + problem.reason);
  }
  for (const auto& notice : compiled.notices) {
    check.notices.push_back(Where(shown_name, notice.line) + notice.reason_ja + " / " + notice.reason);
  }
  if (!compiled.problems.empty()) return check;

  // The level's own file names: the game reads them from its data folder as it reads its own.
  const int difficulty = level == Level::kKids ? 0 : 1;
  const std::vector<std::string> lines = compiled.QuestionLines();
  nlohmann::json files = nlohmann::json::object();
  files[questions::FileFor(difficulty)] = words::QuestionFileText(lines);
  files[difficulty == 0 ? questions::kKidsSumFile : questions::kAdultsSumFile] = questions::SumFileText(lines);
  files[writings::FileFor(difficulty)] = compiled.WritingsText();

  ClassWords words;
  words.level = level;
  words.count = static_cast<int>(compiled.words.size());
  words.list_text = std::string(text);
  words.json =
      nlohmann::json{{"level", std::string(1, LevelLetter(level))}, {"count", words.count}, {"files", files}}.dump(
          -1, ' ', false, nlohmann::json::error_handler_t::strict);
  check.words = std::move(words);
  return check;
}

std::optional<std::string> ReadWordList(const std::string& path, std::string& error) {
  // Opened without waiting: a named pipe with no writer yet must not hold the start.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    error = path + ": 読めません / cannot be read: " + std::strerror(errno);
    return std::nullopt;
  }
  // A file, or a pipe (--words <(…) in a shell); never a folder or a device, which could be
  // read without end. The limit holds however the bytes come: counted as they arrive.
  struct stat about {};
  if (::fstat(fd, &about) != 0 || !(S_ISREG(about.st_mode) || S_ISFIFO(about.st_mode))) {
    ::close(fd);
    error = path + ": ふつうのファイルではありません / not a regular file";
    return std::nullopt;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = path + ": 読めません / cannot be read: " + std::strerror(errno);
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    if (text.size() > kMaxWordListBytes) {
      ::close(fd);
      error = path + ": 大きすぎます（" + std::to_string(kMaxWordListBytes / 1024) + " KiB まで） / larger than " +
              std::to_string(kMaxWordListBytes / 1024) + " KiB";
      return std::nullopt;
    }
  }
  ::close(fd);
  return text;
}

std::string ClassWordsLine(const ClassWords& words) {
  return std::string("今週のことば: ") + std::to_string(words.count) + "こ（" + LevelTitle(words.level) + "） / " +
         std::to_string(words.count) + " words this week (" + (words.level == Level::kKids ? "kids" : "adults") +
         " level)";
}

}  // namespace vkc
