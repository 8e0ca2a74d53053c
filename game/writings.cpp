/*
 * Spells a question line in kana, then looks that reading up in a text of tab-separated lines to
 * fetch what stands beside it. Failure in either step gives an empty string, and an empty reading
 * finds nothing, so the steps can be chained.
 */
#include "game/writings.h"

#include <optional>
#include <vector>

#include "game/kana.h"
#include "game/question_format.h"

namespace writings {

const char* FileFor(int difficulty) { return difficulty == 0 ? kKidsFile : kAdultsFile; }

std::string ReadingOf(std::string_view question_line) {
  const std::optional<std::vector<int>> codes = questions::DecodeLine(question_line);
  if (!codes) return {};
  std::string reading;
  for (const int code : *codes) {
    const std::string_view kana = kana::KanaOf(code);
    if (kana.empty()) return {};  // a blank code spells nothing
    reading += kana;
  }
  return reading;
}

std::string WritingFor(std::string_view file_text, std::string_view reading) {
  if (reading.empty()) return {};
  std::size_t start = 0;
  while (start < file_text.size()) {
    std::size_t end = file_text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = file_text.size();
    const std::string_view line = file_text.substr(start, end - start);
    const std::size_t tab = line.find('\t');
    if (tab != std::string_view::npos && line.substr(0, tab) == reading) return std::string(line.substr(tab + 1));
    // After CR LF the next round starts at the LF and sees an empty line, which has no tab and is
    // passed over.
    start = end + 1;
  }
  return {};
}

}  // namespace writings
