#include "game/kana_input.h"

#include <algorithm>
#include <array>

#include "game/kana.h"

namespace kana_input {
namespace {

// Letters and the kana they make, written as kana so the table reads as an input method's.
// A spelling of two kana (kya = き + ゃ) guesses both, in order, as the player would type the
// word; each is an ordinary guess of its own.
struct Row {
  std::string_view letters;
  std::string_view kana;
};
constexpr Row kRows[] = {
    {"a", "あ"},
    {"i", "い"},
    {"u", "う"},
    {"e", "え"},
    {"o", "お"},
    {"ka", "か"},
    {"ki", "き"},
    {"ku", "く"},
    {"ke", "け"},
    {"ko", "こ"},
    {"ca", "か"},
    {"cu", "く"},
    {"co", "こ"},
    {"sa", "さ"},
    {"si", "し"},
    {"shi", "し"},
    {"su", "す"},
    {"se", "せ"},
    {"so", "そ"},
    {"ci", "し"},
    {"ce", "せ"},
    {"ta", "た"},
    {"ti", "ち"},
    {"chi", "ち"},
    {"tu", "つ"},
    {"tsu", "つ"},
    {"te", "て"},
    {"to", "と"},
    {"na", "な"},
    {"ni", "に"},
    {"nu", "ぬ"},
    {"ne", "ね"},
    {"no", "の"},
    {"ha", "は"},
    {"hi", "ひ"},
    {"hu", "ふ"},
    {"fu", "ふ"},
    {"he", "へ"},
    {"ho", "ほ"},
    {"ma", "ま"},
    {"mi", "み"},
    {"mu", "む"},
    {"me", "め"},
    {"mo", "も"},
    {"ya", "や"},
    {"yu", "ゆ"},
    {"yo", "よ"},
    {"yi", "い"},
    {"ye", "いぇ"},
    {"ra", "ら"},
    {"ri", "り"},
    {"ru", "る"},
    {"re", "れ"},
    {"ro", "ろ"},
    {"wa", "わ"},
    {"wo", "を"},
    {"wu", "う"},
    {"wi", "うぃ"},
    {"we", "うぇ"},
    {"nn", "ん"},
    {"xn", "ん"},
    {"ga", "が"},
    {"gi", "ぎ"},
    {"gu", "ぐ"},
    {"ge", "げ"},
    {"go", "ご"},
    {"za", "ざ"},
    {"zi", "じ"},
    {"ji", "じ"},
    {"zu", "ず"},
    {"ze", "ぜ"},
    {"zo", "ぞ"},
    {"da", "だ"},
    {"di", "ぢ"},
    {"du", "づ"},
    {"de", "で"},
    {"do", "ど"},
    {"ba", "ば"},
    {"bi", "び"},
    {"bu", "ぶ"},
    {"be", "べ"},
    {"bo", "ぼ"},
    {"pa", "ぱ"},
    {"pi", "ぴ"},
    {"pu", "ぷ"},
    {"pe", "ぺ"},
    {"po", "ぽ"},
    // Small kana, with x or l.
    {"xa", "ぁ"},
    {"xi", "ぃ"},
    {"xu", "ぅ"},
    {"xe", "ぇ"},
    {"xo", "ぉ"},
    {"la", "ぁ"},
    {"li", "ぃ"},
    {"lu", "ぅ"},
    {"le", "ぇ"},
    {"lo", "ぉ"},
    {"xya", "ゃ"},
    {"xyu", "ゅ"},
    {"xyo", "ょ"},
    {"lya", "ゃ"},
    {"lyu", "ゅ"},
    {"lyo", "ょ"},
    {"xtu", "っ"},
    {"ltu", "っ"},
    {"xtsu", "っ"},
    {"ltsu", "っ"},
    {"-", "ー"},
    // Consonant + y: the kana of the i row and a small ya, yu, yo (and i, e).
    {"kya", "きゃ"},
    {"kyi", "きぃ"},
    {"kyu", "きゅ"},
    {"kye", "きぇ"},
    {"kyo", "きょ"},
    {"gya", "ぎゃ"},
    {"gyi", "ぎぃ"},
    {"gyu", "ぎゅ"},
    {"gye", "ぎぇ"},
    {"gyo", "ぎょ"},
    {"sya", "しゃ"},
    {"syi", "しぃ"},
    {"syu", "しゅ"},
    {"sye", "しぇ"},
    {"syo", "しょ"},
    {"sha", "しゃ"},
    {"shu", "しゅ"},
    {"she", "しぇ"},
    {"sho", "しょ"},
    {"zya", "じゃ"},
    {"zyi", "じぃ"},
    {"zyu", "じゅ"},
    {"zye", "じぇ"},
    {"zyo", "じょ"},
    {"ja", "じゃ"},
    {"ju", "じゅ"},
    {"je", "じぇ"},
    {"jo", "じょ"},
    {"jya", "じゃ"},
    {"jyi", "じぃ"},
    {"jyu", "じゅ"},
    {"jye", "じぇ"},
    {"jyo", "じょ"},
    {"tya", "ちゃ"},
    {"tyi", "ちぃ"},
    {"tyu", "ちゅ"},
    {"tye", "ちぇ"},
    {"tyo", "ちょ"},
    {"cha", "ちゃ"},
    {"chu", "ちゅ"},
    {"che", "ちぇ"},
    {"cho", "ちょ"},
    {"cya", "ちゃ"},
    {"cyi", "ちぃ"},
    {"cyu", "ちゅ"},
    {"cye", "ちぇ"},
    {"cyo", "ちょ"},
    {"dya", "ぢゃ"},
    {"dyi", "ぢぃ"},
    {"dyu", "ぢゅ"},
    {"dye", "ぢぇ"},
    {"dyo", "ぢょ"},
    {"nya", "にゃ"},
    {"nyi", "にぃ"},
    {"nyu", "にゅ"},
    {"nye", "にぇ"},
    {"nyo", "にょ"},
    {"hya", "ひゃ"},
    {"hyi", "ひぃ"},
    {"hyu", "ひゅ"},
    {"hye", "ひぇ"},
    {"hyo", "ひょ"},
    {"bya", "びゃ"},
    {"byi", "びぃ"},
    {"byu", "びゅ"},
    {"bye", "びぇ"},
    {"byo", "びょ"},
    {"pya", "ぴゃ"},
    {"pyi", "ぴぃ"},
    {"pyu", "ぴゅ"},
    {"pye", "ぴぇ"},
    {"pyo", "ぴょ"},
    {"mya", "みゃ"},
    {"myi", "みぃ"},
    {"myu", "みゅ"},
    {"mye", "みぇ"},
    {"myo", "みょ"},
    {"rya", "りゃ"},
    {"ryi", "りぃ"},
    {"ryu", "りゅ"},
    {"rye", "りぇ"},
    {"ryo", "りょ"},
    {"fya", "ふゃ"},
    {"fyu", "ふゅ"},
    {"fyo", "ふょ"},
    // Other pairs input methods offer.
    {"fa", "ふぁ"},
    {"fi", "ふぃ"},
    {"fe", "ふぇ"},
    {"fo", "ふぉ"},
    {"tsa", "つぁ"},
    {"tsi", "つぃ"},
    {"tse", "つぇ"},
    {"tso", "つぉ"},
    {"tha", "てゃ"},
    {"thi", "てぃ"},
    {"thu", "てゅ"},
    {"the", "てぇ"},
    {"tho", "てょ"},
    {"dha", "でゃ"},
    {"dhi", "でぃ"},
    {"dhu", "でゅ"},
    {"dhe", "でぇ"},
    {"dho", "でょ"},
};

// Splits UTF-8 kana text into its codes (every character of the table is a three-byte one).
std::vector<int> CodesOf(std::string_view text) {
  std::vector<int> codes;
  for (std::size_t i = 0; i + 3 <= text.size(); i += 3) codes.push_back(kana::CodeOf(text.substr(i, 3)).value_or(-1));
  return codes;
}

std::vector<Spelling> BuildTable() {
  std::vector<Spelling> table;
  for (const Row& row : kRows) table.push_back({row.letters, CodesOf(row.kana)});
  return table;
}

const std::vector<Spelling>& Table() {
  static const std::vector<Spelling> table = BuildTable();
  return table;
}

const Spelling* Exact(std::u32string_view letters) {
  for (const Spelling& s : Table()) {
    if (s.letters.size() == letters.size() && std::equal(letters.begin(), letters.end(), s.letters.begin())) {
      return &s;
    }
  }
  return nullptr;
}

bool StartsSomeSpelling(std::u32string_view letters) {
  for (const Spelling& s : Table()) {
    if (s.letters.size() > letters.size() && std::equal(letters.begin(), letters.end(), s.letters.begin())) {
      return true;
    }
  }
  return false;
}

constexpr int kSmallTsu = 83;
constexpr int kN = 49;
constexpr int kLongMark = 84;

bool IsVowel(char32_t c) { return c == 'a' || c == 'i' || c == 'u' || c == 'e' || c == 'o'; }
bool IsVoicedMark(char32_t c) { return c == U'゛' || c == U'\u3099' || c == U'ﾞ'; }
bool IsSemiVoicedMark(char32_t c) { return c == U'゜' || c == U'\u309A' || c == U'ﾟ'; }

// Half-width katakana U+FF66..U+FF9D, as hiragana.
constexpr std::string_view kHalfWidth =
    "をぁぃぅぇぉゃゅょっーあいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよらりるれろわん";

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::span<const Spelling> RomajiTable() { return Table(); }

int CodeOfChar(char32_t c) {
  if (c == U'ー' || c == U'ｰ') return kLongMark;
  if (c >= U'ァ' && c <= U'ヶ') c -= 0x60;  // katakana as hiragana
  if (c >= U'ｦ' && c <= U'ﾝ') {
    const std::size_t i = 3 * static_cast<std::size_t>(c - U'ｦ');
    return kana::CodeOf(kHalfWidth.substr(i, 3)).value_or(-1);
  }
  if (c < U'ぁ' || c > U'ゖ') return -1;
  std::string utf8;
  AppendUtf8(utf8, c);
  return kana::CodeOf(utf8).value_or(-1);
}

int Marked(int code, bool voiced) {
  if (!kana::InRange(code) || kana::IsBlank(code)) return -1;
  const int column = kana::Column(code);
  if (voiced && (column == 1 || column == 2 || column == 3)) return code + 45;  // か さ た → が ざ だ
  if (voiced && column == 5) return code + 40;                                  // は → ば
  if (!voiced && column == 5) return code + 45;                                 // は → ぱ
  return -1;
}

std::vector<int> Reader::Feed(char32_t c) {
  std::vector<int> out;
  if (c >= 'A' && c <= 'Z') c = c - 'A' + 'a';
  if (HoldsKana()) {
    const int held = CodeOfChar(pending_.back());
    pending_.clear();
    if (IsVoicedMark(c) || IsSemiVoicedMark(c)) {
      const int marked = Marked(held, IsVoicedMark(c));
      // A mark that makes no kana of the keyboard leaves the kana as it was typed.
      out.push_back(marked >= 0 ? marked : held);
      return out;
    }
    out.push_back(held);
  }
  const int code = CodeOfChar(c);
  if (code >= 0) {
    // Letters waiting make no kana now, except a lone n, which input methods close as ん.
    if (pending_ == U"n") out.push_back(kN);
    pending_.clear();
    if (Marked(code, true) >= 0 || Marked(code, false) >= 0) {
      pending_ = c;
    } else {
      out.push_back(code);
    }
    return out;
  }
  if (IsVoicedMark(c) || IsSemiVoicedMark(c)) return out;  // a mark with nothing to mark
  FeedLetter(c, out);
  return out;
}

bool Reader::Stuck() const { return !pending_.empty() && !HoldsKana() && !StartsSomeSpelling(pending_); }

void Reader::FeedLetter(char32_t c, std::vector<int>& out) {
  if (c <= 0x20 || c >= 0x7F) return;  // not a key of romaji: ignored
  if (Stuck()) {
    // Letters that spell nothing wait, shown, until a vowel ends what they began: the vowel
    // guesses nothing, as the keyboard has no kana for the spelling.
    if (IsVowel(c)) {
      pending_.clear();
    } else if (pending_.size() < kMaxStuck) {
      pending_ += c;
    }
    return;
  }
  for (;;) {
    if (pending_ == U"n") {
      if (c == '\'') {
        out.push_back(kN);
        pending_.clear();
        return;
      }
      if (!IsVowel(c) && c != 'y' && c != 'n') {
        out.push_back(kN);
        pending_.clear();
        continue;  // the letter begins a spelling of its own
      }
    }
    if (pending_.size() == 1 && pending_[0] != 'n' && !IsVowel(c) &&
        (c == pending_[0] || (pending_[0] == 't' && c == 'c'))) {
      // A doubled consonant (kk, tch): a small tsu, and the second letter waits for its vowel.
      out.push_back(kSmallTsu);
      pending_ = c;
      return;
    }
    std::u32string letters = pending_ + c;
    if (const Spelling* s = Exact(letters)) {
      out.insert(out.end(), s->codes.begin(), s->codes.end());
      pending_.clear();
      return;
    }
    // Letters that begin a spelling wait for the rest of it; letters that spell nothing wait
    // too, shown, so the vowel after them cannot make a kana nobody typed ("qi" is not い).
    pending_ = std::move(letters);
    return;
  }
}

std::vector<int> Reader::Commit(std::u32string_view text) {
  std::vector<int> out;
  if (!HoldsKana()) pending_.clear();
  for (const char32_t c : text) {
    const std::vector<int> codes = Feed(c);
    out.insert(out.end(), codes.begin(), codes.end());
  }
  // The commit is whole: a kana at its end has no mark to wait for.
  if (HoldsKana()) {
    const std::vector<int> codes = Finish();
    out.insert(out.end(), codes.begin(), codes.end());
  }
  return out;
}

std::vector<int> Reader::Finish() {
  std::vector<int> out;
  if (HoldsKana()) {
    out.push_back(CodeOfChar(pending_.back()));
  } else if (pending_ == U"n") {
    out.push_back(kN);
  } else {
    return out;
  }
  pending_.clear();
  return out;
}

bool Reader::Backspace() {
  if (pending_.empty()) return false;
  pending_.pop_back();
  return true;
}

std::string Reader::Pending() const {
  std::string out;
  for (const char32_t c : pending_) AppendUtf8(out, c);
  return out;
}

}  // namespace kana_input
