// A readable word list (UTF-8 kana, one word a line) turned into question lines of two-digit
// kana codes. Pure functions: text in, lines or problems out, so the build tool and the tests
// run exactly the same rules.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace words {

/// One refused line of a list: its 1-based line number (0 for a fault of the whole list) and why.
struct Problem {
  int line = 0;
  std::string reason;
};

/// One accepted word: the line it stood on, its hiragana spelling and its question line.
struct Word {
  int line = 0;
  std::string kana;
  std::string question;
};

/// What a list compiles to. When problems is not empty the list is refused and words must not ship.
struct CompiledList {
  std::vector<Word> words;
  std::vector<Problem> problems;

  /// The question lines of the accepted words, in list order.
  std::vector<std::string> QuestionLines() const;
};

/// Compiles a whole list text. Lines end with CR LF, LF or a lone CR; a UTF-8 byte-order mark at
/// the start is dropped; `#` starts a comment to the end of its line; spaces around a word are
/// ignored; a line left empty is skipped. Katakana is folded to hiragana (ー stays ー). Every
/// word must be 1..10 grid kana, must not start with a small kana or ー, and must not repeat an
/// earlier word. Every line that breaks a rule gets its own problem.
CompiledList CompileWordList(std::string_view text);

/// The text of a question file: each line followed by CR LF.
std::string QuestionFileText(const std::vector<std::string>& lines);

}  // namespace words
