// Typed text to kana codes: romaji as Japanese input methods spell it, and kana text from an
// input method or a kana keyboard layout. Pure: no window, no game state.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kana_input {

/// One romaji spelling and the kana it makes, as codes in order (one or two).
struct Spelling {
  std::string_view letters;
  std::vector<int> codes;
};

/// Every romaji spelling the game accepts, in one table. Besides these: "nn" and "n'" make ん,
/// "n" before a consonant other than n and y makes ん, and a doubled consonant makes っ.
std::span<const Spelling> RomajiTable();

/// Reads typed characters one at a time and says which kana they complete.
class Reader {
 public:
  /// One character typed on a key (Unicode). Letters make romaji, "-" makes ー, kana make
  /// themselves. A kana that ゛ or ゜ could still change is held until the next character.
  /// Returns the codes completed, in order. Letters that spell nothing ("q", "xk") wait,
  /// shown, and the next vowel drops them without a kana.
  std::vector<int> Feed(char32_t c);
  /// Text committed by an input method: its kana in order, ゛ and ゜ joined to the kana before
  /// them. Letters still waiting are dropped first.
  std::vector<int> Commit(std::u32string_view text);
  /// Completes what can be completed without more typing: a held kana, a lone "n" (ん).
  std::vector<int> Finish();
  /// Forgets the last waiting character; false when nothing was waiting.
  bool Backspace();
  /// Forgets everything waiting.
  void Clear() { pending_.clear(); }
  /// What waits for the rest of a spelling (UTF-8), empty when nothing does.
  std::string Pending() const;
  /// True when a kana (not a letter) is held for a possible ゛ or ゜.
  bool HoldsKana() const { return !pending_.empty() && pending_.back() >= 0x80; }
  /// True when the letters waiting spell nothing: the next vowel drops them.
  bool Stuck() const;

  /// The most letters that spell nothing kept on show.
  static constexpr std::size_t kMaxStuck = 8;

 private:
  void FeedLetter(char32_t c, std::vector<int>& out);
  std::u32string pending_;
};

/// The code of one kana character (hiragana, katakana or half-width katakana, ー), or -1.
int CodeOfChar(char32_t c);
/// The code of a kana with ゛ (voiced = true) or ゜ added, or -1 when there is none on the keyboard.
int Marked(int code, bool voiced);

}  // namespace kana_input
