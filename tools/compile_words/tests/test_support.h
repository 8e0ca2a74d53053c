// Small helpers the word-list tests share.
#pragma once

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "game/question_format.h"

namespace words_test {

/// The whole file as bytes; empty when it cannot be read (the caller checks existence first).
inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

/// The kana grid written out by hand: one kana column a line, from the あ column (codes 0-4) to
/// the small ゃ column (80-84), rows a i u e o; "" for the four blank cells. The tests take the
/// codes they expect from here, never from the game's table, which is what they test: two kana
/// swapped there would otherwise go in and come back out swapped alike.
inline constexpr std::array<std::array<const char*, 5>, 17> kGrid = {{
    {"あ", "い", "う", "え", "お"},
    {"か", "き", "く", "け", "こ"},
    {"さ", "し", "す", "せ", "そ"},
    {"た", "ち", "つ", "て", "と"},
    {"な", "に", "ぬ", "ね", "の"},
    {"は", "ひ", "ふ", "へ", "ほ"},
    {"ま", "み", "む", "め", "も"},
    {"や", "", "ゆ", "", "よ"},
    {"ら", "り", "る", "れ", "ろ"},
    {"わ", "", "", "を", "ん"},
    {"が", "ぎ", "ぐ", "げ", "ご"},
    {"ざ", "じ", "ず", "ぜ", "ぞ"},
    {"だ", "ぢ", "づ", "で", "ど"},
    {"ば", "び", "ぶ", "べ", "ぼ"},
    {"ぱ", "ぴ", "ぷ", "ぺ", "ぽ"},
    {"ぁ", "ぃ", "ぅ", "ぇ", "ぉ"},
    {"ゃ", "ゅ", "ょ", "っ", "ー"},
}};

/// The kana of a code by the grid above; "<code n>" for a blank cell or a code outside it.
inline std::string GridKana(int code) {
  if (code < 0 || code >= 85 || kGrid[code / 5][code % 5][0] == '\0') return "<code " + std::to_string(code) + ">";
  return kGrid[code / 5][code % 5];
}

/// Spells a question line back into kana by the grid above, so a fault in the encoding (digit
/// order, wrong cell, a lost kana, a kana of the game's table in the wrong cell) shows up as a
/// different word.
inline std::string SpellOut(const std::string& line) {
  const auto codes = questions::DecodeLine(line);
  if (!codes) return "<not a playable line: " + line + ">";
  std::string text;
  for (int code : *codes) text += GridKana(code);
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
