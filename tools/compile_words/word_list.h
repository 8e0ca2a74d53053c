// A readable word list (UTF-8 kana, one word a line, each followed by a tab and the way the word
// is usually written) turned into question lines of two-digit kana codes and the writings the
// game shows once a word ends. Pure functions: text in, lines or problems out, so the build tool and the tests
// run exactly the same rules.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace words {

/// One refused line of a list: its 1-based line number (0 for a fault of the whole list) and why,
/// in English for the build's log and in Japanese for a teacher. Also a line that was mended
/// (a notice): then the reasons say what was changed.
struct Problem {
  int line = 0;
  std::string reason;
  std::string reason_ja;
};

/// What kind of list a text is. Our own lists give every word its writing and may comment
/// after a word; a teacher's class list may leave the writing out (the word is then shown in
/// its kana) and only skips lines that start with `#`, so a writing may hold one (Ｃ#).
struct ListRules {
  bool writing_required = true;
  bool comment_after_word = true;
};
inline constexpr ListRules kShippedList{};
inline constexpr ListRules kClassList{.writing_required = false, .comment_after_word = false};

/// One accepted word: the line it stood on, its hiragana spelling, its question line and how it
/// is usually written (魚 for さかな).
struct Word {
  int line = 0;
  std::string kana;
  std::string question;
  std::string writing;
};

/// What a list compiles to. When problems is not empty the list is refused and words must not ship.
struct CompiledList {
  std::vector<Word> words;
  std::vector<Problem> problems;
  /// Lines taken after a change the writer should know of: katakana folded to hiragana, a
  /// full-width space turned into a half-width one.
  std::vector<Problem> notices;

  /// The question lines of the accepted words, in list order.
  std::vector<std::string> QuestionLines() const;
  /// The writings file for the accepted words (see WritingsFileText).
  std::string WritingsText() const;
};

/// Compiles a whole list text. Lines end with CR LF, LF or a lone CR; a UTF-8 byte-order mark at
/// the start is dropped; `#` starts a comment to the end of its line; spaces around a word are
/// ignored; a line left empty is skipped. A word line is `kana<TAB>writing`. Katakana is folded
/// to hiragana (ー stays ー), and a full-width space inside a writing becomes a half-width one;
/// each such line gets a notice. Every word must be 1..10 grid kana, must not start with a
/// small kana or ー, must not repeat an earlier word, and must carry a writing (UTF-8 with no
/// control character) where `rules` ask for one. Every line that breaks a rule gets its own
/// problem. `#` comments and the writing follow `rules`.
CompiledList CompileWordList(std::string_view text, ListRules rules = kShippedList);

/// The text of a question file: each line followed by CR LF.
std::string QuestionFileText(const std::vector<std::string>& lines);

/// The text of a writings file: one word a line, `kana<TAB>writing` followed by CR LF, in list
/// order (the game reads it with game/writings.h).
std::string WritingsFileText(const std::vector<Word>& words);

}  // namespace words
