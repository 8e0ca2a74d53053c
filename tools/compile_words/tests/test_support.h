// Small helpers the word-list tests share.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "game/kana.h"
#include "game/question_format.h"

namespace words_test {

/// The whole file as bytes; empty when it cannot be read (the caller checks existence first).
inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

/// Spells a question line back into kana through the game's own decoder, so a fault in the
/// encoding (digit order, wrong cell, a lost kana) shows up as a different word.
inline std::string SpellOut(const std::string& line) {
  const auto codes = questions::DecodeLine(line);
  if (!codes) return "<not a playable line: " + line + ">";
  std::string text;
  for (int code : *codes) text += kana::KanaOf(code);
  return text;
}

/// True when every LF of the text comes right after a CR and the text ends with CR LF.
inline bool EndsEveryLineWithCrLf(const std::string& text) {
  if (!text.ends_with("\r\n")) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return false;
    if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) return false;
  }
  return true;
}

}  // namespace words_test
