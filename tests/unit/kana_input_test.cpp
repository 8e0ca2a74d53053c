// Typed text to kana codes: the romaji table, the input-method rules around it, kana text.
#include <gtest/gtest.h>

#include <set>

#include "game/kana.h"
#include "game/kana_input.h"

namespace {

using kana_input::Reader;
using Codes = std::vector<int>;

// The keyboard's kana in code order, written out here from the 17 x 5 grid rather than taken
// from the game's own table, so a wrong entry there cannot agree with itself; ・ is a blank key.
constexpr std::string_view kGrid =
    "あいうえお"
    "かきくけこ"
    "さしすせそ"
    "たちつてと"
    "なにぬねの"
    "はひふへほ"
    "まみむめも"
    "や・ゆ・よ"
    "らりるれろ"
    "わ・・をん"
    "がぎぐげご"
    "ざじずぜぞ"
    "だぢづでど"
    "ばびぶべぼ"
    "ぱぴぷぺぽ"
    "ぁぃぅぇぉ"
    "ゃゅょっー";

// The codes of hiragana text ("きゃ" -> {6, 80}).
Codes CodesOf(std::string_view hiragana) {
  Codes codes;
  for (std::size_t i = 0; i + 3 <= hiragana.size(); i += 3) {
    const std::size_t at = kGrid.find(hiragana.substr(i, 3));
    EXPECT_TRUE(at != std::string_view::npos && at % 3 == 0) << hiragana;
    codes.push_back(static_cast<int>(at / 3));
  }
  return codes;
}

std::u32string U32(std::string_view utf8) {
  std::u32string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    out += c;
    i += n;
  }
  return out;
}

// Feeds every character, one key at a time, and collects what comes out.
Codes Type(Reader& reader, std::string_view typed) {
  Codes out;
  for (const char32_t c : U32(typed)) {
    const Codes codes = reader.Feed(c);
    out.insert(out.end(), codes.begin(), codes.end());
  }
  return out;
}

TEST(RomajiTableTest, EveryKanaOfTheKeyboardHasASpellingOfItsOwn) {
  std::set<int> reachable;
  for (const auto& s : kana_input::RomajiTable()) {
    for (const int code : s.codes) ASSERT_TRUE(kana::InRange(code) && !kana::IsBlank(code)) << s.letters;
    if (s.codes.size() == 1) reachable.insert(s.codes[0]);
  }
  for (int code = 0; code < kana::kCodeCount; ++code) {
    if (kana::IsBlank(code)) continue;
    EXPECT_TRUE(reachable.count(code) == 1) << "no spelling of its own for " << kana::KanaOf(code);
  }
  EXPECT_EQ(reachable.size(), 81u);
}

TEST(RomajiTableTest, NoSpellingHidesAnother) {
  const auto table = kana_input::RomajiTable();
  std::set<std::string_view> seen;
  for (const auto& s : table) {
    EXPECT_TRUE(seen.insert(s.letters).second) << "spelled twice: " << s.letters;
    // A spelling that begins another would complete first and leave the longer one unreachable.
    for (const auto& other : table) {
      if (other.letters.size() > s.letters.size()) {
        EXPECT_NE(other.letters.substr(0, s.letters.size()), s.letters) << s.letters << " hides " << other.letters;
      }
    }
    // Typed alone, each spelling gives exactly its kana and leaves nothing waiting.
    Reader reader;
    EXPECT_EQ(Type(reader, s.letters), s.codes) << s.letters;
    EXPECT_EQ(reader.Pending(), "") << s.letters;
  }
}

TEST(RomajiTest, SpellingsAsInputMethodsTakeThem) {
  const struct {
    const char* typed;
    const char* kana;     // what the keys guess, in order
    const char* waiting;  // letters still waiting afterwards
  } cases[] = {
      {"sakana", "さかな", ""},
      {"shi", "し", ""},
      {"si", "し", ""},
      {"chi", "ち", ""},
      {"ti", "ち", ""},
      {"tsu", "つ", ""},
      {"tu", "つ", ""},
      {"fu", "ふ", ""},
      {"hu", "ふ", ""},
      {"ji", "じ", ""},
      {"zi", "じ", ""},
      {"di", "ぢ", ""},
      {"du", "づ", ""},
      {"wo", "を", ""},
      {"KA", "か", ""},  // Shift or Caps Lock
      // The c row, as input methods take it: ca cu co are the k row, ci ce the s row.
      {"ca", "か", ""},
      {"ci", "し", ""},
      {"cu", "く", ""},
      {"ce", "せ", ""},
      {"co", "こ", ""},
      // ん: nn, n', and n before a consonant other than n and y.
      {"nn", "ん", ""},
      {"n'", "ん", ""},
      {"kanda", "かんだ", ""},
      {"nna", "んあ", ""},
      {"nnna", "んな", ""},
      {"nya", "にゃ", ""},
      {"n-", "んー", ""},
      {"n", "", "n"},
      // Small kana with x or l.
      {"xa", "ぁ", ""},
      {"li", "ぃ", ""},
      {"xya", "ゃ", ""},
      {"ltu", "っ", ""},
      {"xtsu", "っ", ""},
      {"-", "ー", ""},
      // A doubled consonant: っ, and the second letter waits for its vowel.
      {"kk", "っ", "k"},
      {"kitte", "きって", ""},
      {"matcha", "まっちゃ", ""},
      {"ssha", "っしゃ", ""},
      // Two kana from one spelling: both, in order.
      {"kya", "きゃ", ""},
      {"sho", "しょ", ""},
      {"ja", "じゃ", ""},
      {"thi", "てぃ", ""},
      {"fa", "ふぁ", ""},
      // Letters that spell nothing stay on show and guess nothing: the next vowel drops them,
      // and what follows it is read anew.
      {"q", "", "q"},
      {"qi", "", ""},
      {"vu", "", ""},
      {"kqa", "", ""},
      {"xk", "", "xk"},
      {"xka", "", ""},
      {"ky1", "", "ky1"},
      {"qqqqqqqqqqqq", "", "qqqqqqqq"},
      {"qaka", "か", ""},
      {"nq", "ん", "q"},
      {"ts", "", "ts"},
  };
  for (const auto& c : cases) {
    Reader reader;
    EXPECT_EQ(Type(reader, c.typed), CodesOf(c.kana)) << c.typed;
    EXPECT_EQ(reader.Pending(), c.waiting) << c.typed;
  }
}

TEST(RomajiTest, BackspaceFinishAndClear) {
  Reader reader;
  EXPECT_EQ(Type(reader, "ky"), Codes{});
  EXPECT_TRUE(reader.Backspace());
  EXPECT_EQ(reader.Pending(), "k");
  EXPECT_EQ(Type(reader, "a"), CodesOf("か"));
  EXPECT_FALSE(reader.Backspace());

  Type(reader, "sh");
  reader.Clear();
  EXPECT_EQ(reader.Pending(), "");
  EXPECT_EQ(Type(reader, "a"), CodesOf("あ"));

  // Finish closes a lone n as ん; other letters keep waiting.
  Type(reader, "n");
  EXPECT_EQ(reader.Finish(), CodesOf("ん"));
  Type(reader, "k");
  EXPECT_EQ(reader.Finish(), Codes{});
  EXPECT_EQ(reader.Pending(), "k");
  reader.Clear();

  // Taking back the letter that spelled nothing lets the spelling go on.
  EXPECT_EQ(Type(reader, "kq"), Codes{});
  EXPECT_TRUE(reader.Backspace());
  EXPECT_EQ(Type(reader, "a"), CodesOf("か"));
}

TEST(KanaTextTest, KanaTypedOnAKanaLayout) {
  const struct {
    const char* typed;
    const char* kana;
    const char* waiting;
  } cases[] = {
      {"な", "な", ""},                                                                  // nothing can mark it: at once
      {"か", "", "か"},                                                                  // waits for a possible mark
      {"か゛", "が", ""},   {"は゜", "ぱ", ""}, {"は゛", "ば", ""}, {"ト゛", "ど", ""},  // katakana
      {"ｶﾞ", "が", ""},                                                                  // half-width
      {"かき", "か", "き"},                                         // the next kana sends the one waiting
      {"かa", "かあ", ""},                                          // so does a letter
      {"な゛", "な", ""},                                           // a mark with nothing to mark
      {"ま゜", "ま", ""},   {"す゜", "す", ""},                     // no such kana on the keyboard: the kana as typed
      {"アイ", "あい", ""}, {"ー", "ー", ""},   {"kか", "", "か"},  // letters waiting make no kana
      {"nか", "ん", "か"},                                          // except a lone n
  };
  for (const auto& c : cases) {
    Reader reader;
    EXPECT_EQ(Type(reader, c.typed), CodesOf(c.kana)) << c.typed;
    EXPECT_EQ(reader.Pending(), c.waiting) << c.typed;
  }
  Reader reader;
  Type(reader, "た");
  EXPECT_TRUE(reader.HoldsKana());
  EXPECT_EQ(reader.Finish(), CodesOf("た"));
  EXPECT_FALSE(reader.HoldsKana());
}

TEST(KanaTextTest, InputMethodCommits) {
  const struct {
    const char* committed;
    const char* kana;
  } cases[] = {
      {"さかな", "さかな"}, {"きゃく", "きゃく"}, {"か゛", "が"}, {"カ\u3099", "が"},  // combining mark
      {"ぱん", "ぱん"},     {"ヴ", ""},                                                // not on the keyboard
      {"漢字", ""},         {"か", "か"},                                              // a whole commit: nothing waits
  };
  for (const auto& c : cases) {
    Reader reader;
    EXPECT_EQ(reader.Commit(U32(c.committed)), CodesOf(c.kana)) << c.committed;
    EXPECT_EQ(reader.Pending(), "") << c.committed;
  }
}

}  // namespace
