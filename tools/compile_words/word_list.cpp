#include "tools/compile_words/word_list.h"

#include <cstdio>
#include <optional>
#include <unordered_map>
#include <utility>

#include "game/kana.h"
#include "game/question_format.h"

namespace words {
namespace {

// ゐ belongs in the i row of the わ column, a cell the grid leaves blank. A word spelled with it
// would deal a card that no key can turn, so it gets its own, clearer refusal.
constexpr char32_t kHiraganaWi = U'ゐ';
constexpr int kWiCell = kana::Code(9, 1);
static_assert(kana::IsBlank(kWiCell));

// Columns 15 and 16 hold the small kana and ー; no Japanese word starts with one of them, so a
// word that does is a typo in the list.
constexpr int kFirstSmallColumn = 15;

struct Decoded {
  char32_t code_point = 0;
  std::size_t size = 0;  // 0: the bytes at this place are not UTF-8
};

Decoded DecodeAt(std::string_view text, std::size_t pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  if (lead < 0x80) return {lead, 1};
  std::size_t size = 0;
  char32_t code_point = 0;
  char32_t smallest = 0;  // anything below this is an overlong form
  if ((lead & 0xE0) == 0xC0) {
    size = 2, code_point = lead & 0x1F, smallest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    size = 3, code_point = lead & 0x0F, smallest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    size = 4, code_point = lead & 0x07, smallest = 0x10000;
  } else {
    return {};
  }
  if (pos + size > text.size()) return {};
  for (std::size_t i = 1; i < size; ++i) {
    const auto next = static_cast<unsigned char>(text[pos + i]);
    if ((next & 0xC0) != 0x80) return {};
    code_point = (code_point << 6) | (next & 0x3F);
  }
  if (code_point < smallest || code_point > 0x10FFFF) return {};
  if (code_point >= 0xD800 && code_point <= 0xDFFF) return {};
  return {code_point, size};
}

std::string EncodeUtf8(char32_t cp) {
  std::string out;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

// Katakana ァ..ヶ sit exactly 0x60 above their hiragana. ー (U+30FC) is outside that range and
// stays as it is: the grid has its own cell for it.
char32_t FoldKatakana(char32_t cp) { return (cp >= U'ァ' && cp <= U'ヶ') ? cp - 0x60 : cp; }

bool IsKanaBlock(char32_t cp) { return cp >= 0x3040 && cp <= 0x30FF; }

std::string Describe(char32_t cp) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(cp));
  // Control characters would scramble the terminal; name them by number only.
  if (cp < 0x20 || cp == 0x7F) return hex;
  // Built by appending: g++ 12 gives a false -Wrestrict warning for "'" + std::string at -O2.
  std::string text = "'";
  text += EncodeUtf8(cp);
  text += "' (";
  text += hex;
  text += ')';
  return text;
}

// Spaces a list writer may leave around a word: ASCII space, tab and the full-width space that
// Japanese input methods type.
std::size_t SpaceAt(std::string_view text, std::size_t pos) {
  if (text[pos] == ' ' || text[pos] == '\t') return 1;
  if (text.substr(pos, 3) == "\xE3\x80\x80") return 3;
  return 0;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && SpaceAt(text, 0) != 0) text.remove_prefix(SpaceAt(text, 0));
  while (!text.empty()) {
    if (text.back() == ' ' || text.back() == '\t') {
      text.remove_suffix(1);
    } else if (text.size() >= 3 && text.substr(text.size() - 3) == "\xE3\x80\x80") {
      text.remove_suffix(3);
    } else {
      break;
    }
  }
  return text;
}

// Our own split rather than the game's SplitLines: that one stops at a NUL byte, which here
// would drop the rest of the list without a word of warning.
std::vector<std::string_view> ListLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.push_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// Why a line is refused, for the build's log and for a teacher.
struct Fault {
  std::string en;
  std::string ja;
};

// Checks the writing that follows a word's tab, or says why the game could not show it.
std::optional<Fault> WritingProblem(std::string_view writing, bool required) {
  if (writing.empty() && required) {
    return Fault{"no writing: put a tab after the word and then how it is written (さかな<TAB>魚)",
                 "書き方がありません。ことばのあとにタブを入れ、書き方を続けてください（さかな<TAB>魚）"};
  }
  for (std::size_t pos = 0; pos < writing.size();) {
    const Decoded decoded = DecodeAt(writing, pos);
    if (decoded.size == 0)
      return Fault{"bytes that are not UTF-8 in the writing", "書き方に UTF-8 でないバイトがあります"};
    // A tab or a line break would split the line of the writings file.
    if (decoded.code_point < 0x20 || decoded.code_point == 0x7F) {
      return Fault{"the writing holds the control character " + Describe(decoded.code_point),
                   "書き方に制御文字 " + Describe(decoded.code_point) + " があります"};
    }
    pos += decoded.size;
  }
  return std::nullopt;
}

// Encodes one trimmed, non-empty word into `word`, or says why it cannot be a question.
// `folded` tells whether a katakana was read as its hiragana.
std::optional<Fault> EncodeWord(std::string_view text, Word& word, bool& folded) {
  int cells = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const Decoded decoded = DecodeAt(text, pos);
    if (decoded.size == 0) {
      const std::string at = std::to_string(pos + 1);
      return Fault{"bytes that are not UTF-8 at byte " + at, at + " バイト目が UTF-8 ではありません"};
    }
    if (SpaceAt(text, pos) != 0) {
      return Fault{"a space inside the word; write one word a line",
                   "ことばの中に空白があります。1行に1語、書き方とはタブで区切ってください"};
    }
    pos += decoded.size;

    const char32_t cp = FoldKatakana(decoded.code_point);
    folded = folded || cp != decoded.code_point;
    const std::string utf8 = EncodeUtf8(cp);
    const std::optional<int> code = kana::CodeOf(utf8);
    if (!code) {
      const std::string shown = Describe(decoded.code_point);
      if (cp == kHiraganaWi) {
        const std::string cell = std::to_string(kWiCell);
        return Fault{"ゐ falls on blank code " + cell + ", which has no key",
                     "ゐ はキーボードにありません（空きのマス " + cell + "）"};
      }
      if (IsKanaBlock(cp))
        return Fault{shown + " has no key on the game's keyboard", shown + " はキーボードにありません"};
      return Fault{"unknown character " + shown, shown + " はかなではありません（キーボードにない文字です）"};
    }
    if (kana::IsBlank(*code)) {
      const std::string cell = std::to_string(*code);
      return Fault{"blank code " + cell + " has no key", "空きのマス " + cell + " にはキーがありません"};
    }
    if (cells == 0 && kana::Column(*code) >= kFirstSmallColumn) {
      return Fault{"the word starts with " + utf8 + ", which no word does",
                   utf8 + " で始まっています（そういうことばはありません）"};
    }
    word.question += static_cast<char>('0' + *code / 10);
    word.question += static_cast<char>('0' + *code % 10);
    word.kana += utf8;
    ++cells;
  }
  if (cells > questions::kMaxKana) {
    const std::string most = std::to_string(questions::kMaxKana);
    return Fault{std::to_string(cells) + " kana; a word holds at most " + most,
                 "長すぎます（" + std::to_string(cells) + "もじ。" + most + "もじまでです）"};
  }
  // The game's own reader has the last word: whatever it would refuse is refused here too.
  if (auto problem = questions::LineProblem(word.question)) {
    return Fault{*problem, "ゲームが読めない行になります（" + *problem + "）"};
  }
  return std::nullopt;
}

// Full-width spaces inside a writing, as an input method types them between words, become
// half-width ones. Copied rather than replaced in place: g++ 12 warns falsely (-Wrestrict) on
// std::string::replace at -O2.
std::string WithHalfWidthSpaces(std::string_view writing) {
  std::string out;
  out.reserve(writing.size());
  for (std::size_t pos = 0; pos < writing.size(); ++pos) {
    if (writing.substr(pos, 3) == "\xE3\x80\x80") {
      out += ' ';
      pos += 2;
    } else {
      out += writing[pos];
    }
  }
  return out;
}

}  // namespace

std::vector<std::string> CompiledList::QuestionLines() const {
  std::vector<std::string> lines;
  lines.reserve(words.size());
  for (const Word& word : words) lines.push_back(word.question);
  return lines;
}

CompiledList CompileWordList(std::string_view text, ListRules rules) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  CompiledList result;
  std::unordered_map<std::string, int> first_line_of;
  int line_number = 0;
  for (std::string_view line : ListLines(text)) {
    ++line_number;
    if (rules.comment_after_word) {
      if (const auto hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    }
    line = Trim(line);
    if (!rules.comment_after_word && line.starts_with('#')) continue;
    if (line.empty()) continue;
    const bool full_width_space = line.find("\xE3\x80\x80") != std::string_view::npos;

    // The word, then its writing after the first tab.
    std::string_view writing;
    if (const auto tab = line.find('\t'); tab != std::string_view::npos) {
      writing = Trim(line.substr(tab + 1));
      line = Trim(line.substr(0, tab));
    }
    Word word;
    word.line = line_number;
    bool folded = false;
    std::optional<Fault> fault = EncodeWord(line, word, folded);
    if (!fault) fault = WritingProblem(writing, rules.writing_required);
    if (fault) {
      result.problems.push_back({line_number, std::move(fault->en), std::move(fault->ja)});
      continue;
    }
    word.writing = WithHalfWidthSpaces(writing);
    // A class list's word without a writing is shown as it is spelled.
    if (word.writing.empty()) word.writing = word.kana;
    // Compared after folding, so ネコ repeats ねこ.
    const auto [it, inserted] = first_line_of.emplace(word.kana, line_number);
    if (!inserted) {
      const std::string first = std::to_string(it->second);
      result.problems.push_back({line_number, "duplicate of line " + first, first + "行目と同じことばです"});
      continue;
    }
    if (folded) {
      result.notices.push_back(
          {line_number, "katakana read as hiragana: " + word.kana, "カタカナをひらがなにしました: " + word.kana});
    }
    if (full_width_space) {
      result.notices.push_back(
          {line_number, "full-width spaces read as half-width ones", "全角の空白を半角の空白にしました"});
    }
    result.words.push_back(std::move(word));
  }
  if (result.words.empty() && result.problems.empty()) {
    result.problems.push_back({0, "the list holds no words", "ことばが1つもありません"});
  }
  return result;
}

std::string CompiledList::WritingsText() const { return WritingsFileText(words); }

std::string WritingsFileText(const std::vector<Word>& words) {
  std::string text;
  for (const Word& word : words) text += word.kana + "\t" + word.writing + "\r\n";
  return text;
}

std::string QuestionFileText(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

}  // namespace words
