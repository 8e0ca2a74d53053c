// The contest entry as bytes: CP932, the padded name, the items, the scramble, the page, and
// the checker a contest server runs, which must accept every entry the game makes and refuse
// every entry it did not.
#include <gtest/gtest.h>

#include <optional>
#include <set>

#include "contest/entry_check.h"
#include "dialogs/contest_entry.h"
#include "platform/cp932.h"
#include "tests/support/contest_pages.h"
#include "tests/support/game_fixture.h"

namespace {

using contest::Items;

// ---- CP932 ---------------------------------------------------------------------------------

TEST(Cp932, EncodesWhatItCanAndNamesWhatItCannot) {
  const struct {
    const char* utf8;
    std::string bytes;  // empty: refused
    const char* unencodable;
    const char* back = nullptr;  // what the bytes read back as, when not the same text
  } cases[] = {
      {"ABC", "ABC", ""},
      {"やまだ", "\x82\xE2\x82\xDC\x82\xBE", ""},
      {"\\", "\\", ""},              // plain Shift_JIS would refuse the backslash
      {"ソ", "\x83\x5C", ""},        // a trailing byte that is a backslash in ASCII
      {"〜", "\x81\x60", "", "～"},  // wave dash, mapped as Windows does (it reads back full-width)
      {"　", "\x81\x40", ""},        // full-width space
      {"A😀B", "", "😀"},              // emoji
      {"café", "", "é"},
      {"𠮷野家", "", "𠮷"},  // a rare kanji outside the code page
  };
  for (const auto& c : cases) {
    std::string bad;
    const auto out = cp932::FromUtf8(c.utf8, &bad);
    if (c.bytes.empty()) {
      EXPECT_FALSE(out.has_value()) << c.utf8;
      EXPECT_EQ(bad, c.unencodable) << c.utf8;
    } else {
      ASSERT_TRUE(out.has_value()) << c.utf8;
      EXPECT_EQ(*out, c.bytes) << c.utf8;
      EXPECT_EQ(cp932::ToUtf8(*out), std::optional<std::string>(c.back != nullptr ? c.back : c.utf8)) << c.utf8;
    }
  }
  EXPECT_FALSE(cp932::FromUtf8("\xFF").has_value()) << "broken UTF-8";
  EXPECT_FALSE(cp932::ToUtf8("AB\x82").has_value()) << "a lead byte without its second byte";
}

// What the name box measures: the bytes each character takes on the page.
TEST(Cp932, EncodedLengthCountsBytesOnThePage) {
  const struct {
    const char* utf8;
    std::size_t bytes;
  } cases[] = {
      {"", 0},             // nothing
      {"ABCDEFGHIJ", 10},  // one byte a letter
      {"やまだたろ", 10},  // two a kana
      {"Aあ", 3},          // a mix
      {"ﾔﾏﾀﾞ", 4},         // half-width katakana, one byte each
      {"〜ソ\\", 5},       // Windows' own mappings, two, two and one
      {"😀", 2},            // no code for it: counted as a full-width character
      {"A😀B", 4},          // a pair of UTF-16 units, one character
      {"café", 5},         // é has no code either
  };
  for (const auto& c : cases) EXPECT_EQ(cp932::EncodedLength(c.utf8), c.bytes) << c.utf8;
}

// ---- The name an entry takes --------------------------------------------------------------

// A pasted name brings its line end along: that is dropped. A control character left inside
// would be posted as something else (a line break as CR LF, making the entry too long for any
// server), so such a name is refused.
TEST(EntryName, DropsALineEndAndRefusesAControlCharacterInside) {
  const struct {
    std::string typed;
    std::optional<std::string> taken;
  } cases[] = {
      {"やまだ", "やまだ"},
      {"やまだ\n", "やまだ"},
      {"やまだ\r\n", "やまだ"},
      {"やまだ\r", "やまだ"},
      {"やまだ\t", "やまだ"},
      {"やまだ \t\r\n ", "やまだ"},
      {" A", " A"},            // a leading space is the player's
      {"A\xE3\x80\x80", "A"},  // a full-width space at the end is as invisible
      {"やまだ\xE3\x80\x80 \xE3\x80\x80\r\n", "やまだ"},
      {"や\xE3\x80\x80まだ", "や\xE3\x80\x80まだ"},  // inside, it is part of the name
      {"\xE3\x80\x80"
       "A",
       "\xE3\x80\x80"
       "A"},
      {"\xE3\x80\x80\xE3\x80\x80", ""},
      {"", ""},
      {"\r\n", ""},
      {"やま\nだ", std::nullopt},
      {"や\tまだ", std::nullopt},
      {"\rやまだ", std::nullopt},
      {"A\x01\n", std::nullopt},  // dropping the line end does not let what is before it through
      {"A\x1F", std::nullopt},
      {"AB\x7F", std::nullopt},
      {std::string("A\0B", 3), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(contest::EntryName(c.typed), c.taken) << testing::PrintToString(c.typed);
}

// ---- PadRightSpaces ------------------------------------------------------------------------

TEST(PadRightSpaces, PadsOrCutsOnACharacterBoundary) {
  const struct {
    std::string text;
    int width;
    std::string expected;
  } cases[] = {
      {"ABC", 10, "ABC       "},
      {"", 10, std::string(10, ' ')},
      {"ABCDEFGHIJ", 10, "ABCDEFGHIJ"},
      {"ABCDEFGHIJKL", 10, "ABCDEFGHIJ"},
      {Sjis("Aあいうえお"), 10, Sjis("Aあいうえ") + " "},  // 11 bytes: the last kana would be split
      {Sjis("あいうえおか"), 10, Sjis("あいうえお")},      // 12 bytes: cut between two kana
      {Sjis("ABCDEFGHIソ"), 10, "ABCDEFGHI "},
      {Sjis("ソソソソソソ"), 10, Sjis("ソソソソソ")},
      // Lead bytes of the upper ranges, cut at an odd offset: 熙 is EA A4, 﨑 FA B1, 髙 FB FC.
      {Sjis("a熙熙熙熙熙"), 10, "a\xEA\xA4\xEA\xA4\xEA\xA4\xEA\xA4 "},
      {Sjis("a﨑﨑﨑﨑﨑"), 10, "a\xFA\xB1\xFA\xB1\xFA\xB1\xFA\xB1 "},
      {Sjis("a髙髙髙髙髙"), 10, "a\xFB\xFC\xFB\xFC\xFB\xFC\xFB\xFC "},
      {" A", 10, " A        "},  // a leading space is kept
      {"ver1.04", 50, "ver1.04" + std::string(43, ' ')},
  };
  for (const auto& c : cases) {
    const std::string out = contest::PadRightSpaces(c.text, c.width);
    EXPECT_EQ(out, c.expected) << c.text;
    EXPECT_EQ(out.size(), static_cast<std::size_t>(c.width));
    EXPECT_TRUE(cp932::ToUtf8(out).has_value()) << "no character split: " << c.text;
  }
}

TEST(EntryTexts, ScoreAndDate) {
  EXPECT_EQ(contest::ScoreText(1234), "00001234");
  EXPECT_EQ(contest::ScoreText(123456789), "23456789");
  EXPECT_EQ(contest::DateText("2003", "05", "09"), "030509");
  EXPECT_EQ(contest::DateText("0000", "00", "00"), "000000");
  EXPECT_EQ(contest::DateText("2026", "-1", "05"), "000000") << "a date that is not digits counts as none";
}

// ---- The scramble over many seeds -------------------------------------------------------------

// The check computed here from the definition, not through the game's routine.
std::string ExpectedCheck(const std::string& digits) {
  int sum = 0;
  for (std::size_t p = 0; p < 178; ++p) sum += (digits[p] - '0') * 10 + (digits[p + 1] - '0');
  const int check = sum % contest::kCheckModulus;
  return std::string{static_cast<char>('0' + check / 10), static_cast<char>('0' + check % 10)};
}

TEST(Scramble, EveryEntryOfManySeedsHoldsItsItemsWhereTheTableSays) {
  std::set<int> slot_positions;
  for (int k = 0; k < contest::kSlotCount; ++k) slot_positions.insert(contest::SlotPosition(k));
  for (std::uint32_t seed = 0; seed < 2000; ++seed) {
    RandomSource random;
    random.Seed(seed);
    // Never 0: the game offers the contest only for a high score above it.
    const int score = 1 + static_cast<int>(seed * 7919 % 99999999);
    const std::string s = contest::ScoreText(score);
    const std::string d = contest::DateText(std::to_string(2000 + seed % 100), std::to_string(1 + seed % 12),
                                            std::to_string(1 + seed % 28));
    Items items;
    contest::FillEntryItems(items, "27", s, d, random);
    const std::string e = contest::ScrambleItems(items, random);

    ASSERT_EQ(e.size(), 182u) << seed;
    ASSERT_EQ(e.find_first_not_of("0123456789"), std::string::npos) << seed << ": " << e;
    ASSERT_EQ(e.substr(180), ExpectedCheck(e)) << seed;
    std::set<int> used;
    for (int i = 0; i < 40; ++i) {
      const int p = std::stoi(e.substr(static_cast<std::size_t>(contest::kTablePosition - 1 + 2 * i), 2));
      ASSERT_TRUE(slot_positions.count(p)) << seed << ": entry " << i << " names " << p;
      ASSERT_TRUE(used.insert(p).second) << seed << ": two items in slot " << p;
      ASSERT_LT(p + 1, contest::kTablePosition) << "a slot overlaps the table";
      ASSERT_EQ(e.substr(static_cast<std::size_t>(p - 1), 2), items[static_cast<std::size_t>(i)])
          << seed << ": item " << i;
    }
    // The items as placed: S and D where they belong, fillers in their range.
    ASSERT_EQ(items[39] + items[19] + items[20] + items[21], s);
    ASSERT_EQ(items[22] + items[23] + items[24], d);
    ASSERT_EQ(items[25] + items[26] + items[27], d);
    for (int i = 28; i <= 37; ++i) {
      const int v = std::stoi(items[static_cast<std::size_t>(i)]);
      ASSERT_TRUE(v >= contest::kFillerItemLow && v <= contest::kFillerItemHigh) << i << ": " << v;
    }

    // A second entry of the same score from the same run differs.
    Items again;
    contest::FillEntryItems(again, "27", s, d, random);
    ASSERT_NE(contest::ScrambleItems(again, random), e) << seed;

    // The server's checker takes it back to the same score and date.
    const std::string v = contest::EntryData(e, "ABC       ", contest::PadRightSpaces("ver1.04", 50));
    const auto verdict = contest_check::CheckEntryData(v);
    ASSERT_TRUE(verdict.entry.has_value()) << seed << ": " << verdict.reason;
    ASSERT_EQ(verdict.entry->score, score);
    ASSERT_EQ(verdict.entry->date_text, d);
    ASSERT_EQ(verdict.entry->name, "ABC");
  }
}

TEST(Scramble, SlotsAndFillerDigitsAreDrawnEvenly) {
  // Over many entries every slot holds an item about equally often and every filler digit
  // comes up: a draw that favoured low slots or never reached 9 would show here.
  RandomSource random;
  random.Seed(42);
  std::array<int, contest::kSlotCount> slot_use{};
  std::array<int, 10> digit_use{};
  const int entries = 3000;
  for (int n = 0; n < entries; ++n) {
    Items items;
    contest::FillEntryItems(items, "27", "00001234", "030509", random);
    const std::string e = contest::ScrambleItems(items, random);
    std::set<int> used;
    for (int i = 0; i < 40; ++i) used.insert(std::stoi(e.substr(static_cast<std::size_t>(98 + 2 * i), 2)));
    for (int k = 0; k < contest::kSlotCount; ++k) {
      if (used.count(contest::SlotPosition(k))) ++slot_use[static_cast<std::size_t>(k)];
    }
    for (const int p : {97, 98, 179, 180})
      ++digit_use[static_cast<std::size_t>(e[static_cast<std::size_t>(p - 1)] - '0')];
  }
  // Each slot is used by 40 of 48 items: expected 2500 of 3000 entries.
  for (int k = 0; k < contest::kSlotCount; ++k) {
    EXPECT_NEAR(slot_use[static_cast<std::size_t>(k)], entries * 40 / 48, 150) << "slot " << k;
  }
  for (int digit = 0; digit < 10; ++digit) EXPECT_NEAR(digit_use[static_cast<std::size_t>(digit)], 1200, 200) << digit;
}

// ---- The checker's refusals ---------------------------------------------------------------

class Refusals : public ::testing::Test {
 protected:
  void SetUp() override {
    RandomSource random;
    random.Seed(7);
    Items items;
    contest::FillEntryItems(items, "27", "00001234", "030509", random);
    v = contest::EntryData(contest::ScrambleItems(items, random), "ABC       ", contest::PadRightSpaces("ver1.04", 50));
    ASSERT_TRUE(contest_check::CheckEntryData(v).entry.has_value());
  }
  int SlotOf(int item) const { return std::stoi(v.substr(static_cast<std::size_t>(98 + 2 * item), 2)); }
  // Puts two characters at a position (from 1) and makes the check digits fit again, so the
  // change reaches the check it is aimed at.
  static std::string Put(std::string entry, int position, const std::string& two) {
    entry.replace(static_cast<std::size_t>(position - 1), 2, two);
    entry.replace(180, 2, contest::CheckDigits(entry));
    return entry;
  }
  std::string v;
};

TEST_F(Refusals, EveryWayAnEntryCanBeWrongIsNamed) {
  const auto name_at = 182 + 11;
  const struct {
    const char* what;
    std::string entry;
    std::string reason;
  } cases[] = {
      {"short", v.substr(0, 263), "the entry data is 263 bytes long, not 264"},
      {"letter", std::string(v).replace(4, 1, "x"), "entry digit 5 is not a decimal digit"},
      {"separator", std::string(v).replace(185, 1, "X"), "the separator after the entry digits is missing"},
      {"second separator", std::string(v).replace(name_at + 10, 1, "X"), "the separator after the name is missing"},
      {"version", std::string(v).replace(name_at + 21 + 6, 1, "5"),
       "the version field is not \"ver1.04\" padded with spaces"},
      {"check", std::string(v).replace(96, 1, v[96] == '1' ? "2" : "1"), "the check digits are "},
      {"table to no slot", Put(v, 99, "02"), "table entry 0 names position 2, which is no slot"},
      {"two items one slot", Put(v, 101, v.substr(98, 2)), "items 0 and 1 share the slot at position "},
      {"marker", Put(v, SlotOf(3), "00"), "item 3 is 00, not its marker 62"},
      {"middle marker", Put(v, SlotOf(12), "00"), "item 12 is 00, not its marker 42"},
      {"tail marker", Put(v, SlotOf(38), "00"), "item 38 is 00, not its marker 53"},
      {"contest code", Put(v, SlotOf(18), "28"), "item 18 is 28, not the contest code 27"},
      {"date copy", Put(v, SlotOf(26), "06"),
       "items 25 to 27 (030609) do not repeat the date of items 22 to 24 (030509)"},
      {"filler", Put(v, SlotOf(30), "95"), "filler item 30 is 95, outside 10 to 89"},
      {"name bytes", std::string(v).replace(name_at, 10, "\x82" + std::string(9, '!')), "the name is not CP932 text"},
      {"blank name", std::string(v).replace(name_at, 10, std::string(10, ' ')), "the name is blank"},
  };
  for (const auto& c : cases) {
    const auto verdict = contest_check::CheckEntryData(c.entry);
    EXPECT_FALSE(verdict.entry.has_value()) << c.what;
    EXPECT_EQ(verdict.reason.substr(0, c.reason.size()), c.reason) << c.what;
  }
}

// An entry of the game's layout with the score, date and name bytes given.
std::string EntryOf(const std::string& score_text, const std::string& date_text, const std::string& name10) {
  RandomSource random;
  random.Seed(11);
  Items items;
  contest::FillEntryItems(items, "27", score_text, date_text, random);
  return contest::EntryData(contest::ScrambleItems(items, random), name10, contest::PadRightSpaces("ver1.04", 50));
}

TEST(Hardened, WhatTheGameNeverSendsIsRefused) {
  const struct {
    const char* what;
    std::string score, date, name10;
    std::string reason;  // empty: accepted
  } cases[] = {
      {"an ordinary entry", "00001234", "260307", "ABC       ", ""},
      {"no date", "00000010", "000000", "ABC       ", ""},
      {"the top score", "99999999", "241231", "ABC       ", ""},
      {"29 February of a leap year", "00000050", "240229", "ABC       ", ""},
      {"score 0", "00000000", "260307", "ABC       ", "the score is 0"},
      {"29 February otherwise", "00000050", "250229", "ABC       ", "the date 250229 is no day of the calendar"},
      {"month 13", "00000050", "251301", "ABC       ", "the date 251301 is no day of the calendar"},
      {"month 00", "00000050", "250001", "ABC       ", "the date 250001 is no day of the calendar"},
      {"day 00", "00000050", "250100", "ABC       ", "the date 250100 is no day of the calendar"},
      {"31 April", "00000050", "250431", "ABC       ", "the date 250431 is no day of the calendar"},
      {"31 June", "00000050", "250631", "ABC       ", "the date 250631 is no day of the calendar"},
      {"31 September", "00000050", "250931", "ABC       ", "the date 250931 is no day of the calendar"},
      {"31 November", "00000050", "251131", "ABC       ", "the date 251131 is no day of the calendar"},
      {"30 June", "00000050", "250630", "ABC       ", ""},
      {"31 December", "00000050", "251231", "ABC       ", ""},
      {"32 January", "00000050", "250132", "ABC       ", "the date 250132 is no day of the calendar"},
      {"a year with no month", "00000050", "250000", "ABC       ", "the date 250000 is no day of the calendar"},
      {"a line end in the name", "00000050", "250101", "A\nB       ", "name byte 2 is a control character"},
      {"a tab", "00000050", "250101", "\tAB       ", "name byte 1 is a control character"},
      {"DEL", "00000050", "250101", "AB\x7F       ", "name byte 3 is a control character"},
      {"NUL as padding", "00000050", "250101", std::string("AB\0\0\0\0\0\0\0\0", 10),
       "name byte 3 is a control character"},
      {"an escape sequence", "00000050", "250101", "\x1B[2JAB    ", "name byte 1 is a control character"},
      // CP932's full-width space is 81 40: five of them are a name of nothing but spaces.
      {"only full-width spaces", "00000050", "250101", "\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40", "the name is blank"},
      {"full-width and ASCII spaces", "00000050", "250101", "\x81\x40 \x81\x40     ", "the name is blank"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(c.name10.size(), 10u) << c.what;
    const auto verdict = contest_check::CheckEntryData(EntryOf(c.score, c.date, c.name10));
    EXPECT_EQ(verdict.entry.has_value(), c.reason.empty()) << c.what << ": " << verdict.reason;
    EXPECT_EQ(verdict.reason, c.reason) << c.what;
  }
}

TEST(Hardened, ABodyOver4KiBIsRefusedBeforeItIsDecoded) {
  const std::string v = EntryOf("00001234", "260307", "ABC       ");
  // Padding the game's own body with another field up to the limit is still read...
  std::string body = "oubodata=" + v + "&x=";
  body.append(4096 - body.size(), 'a');
  // (the raw V has '%' separators, so decoding it must fail: the size is judged first)
  EXPECT_EQ(contest_check::CheckPosted(body).reason, "the form body has a broken percent escape");
  // ...one byte more is not, whatever it holds.
  body += 'a';
  EXPECT_EQ(contest_check::CheckPosted(body).reason, "the body is 4097 bytes long, over 4096");
  std::string value;
  EXPECT_EQ(contest_check::FieldOfFormBody(std::string(5 * 1024, '%'), value).reason,
            "the body is 5120 bytes long, over 4096");
  EXPECT_EQ(contest_check::CheckPosted(v + std::string(4096, ' ')).reason, "the body is 4360 bytes long, over 4096");
}

TEST(Hardened, ThePrintedNameIsAlwaysOneLine) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"Taro", "Taro"},
      {"山田", "山田"},
      {"a\nb", "a\\x0Ab"},
      {"a\rb\x7F", "a\\x0Db\\x7F"},
      {"back\\slash", "back\\x5Cslash"},
      {"\xC2\x85next", "\\xC2\\x85next"},
      {"\xC2\xA9", "\xC2\xA9"},  // (c) is printable
  };
  for (const auto& c : cases) EXPECT_EQ(contest_check::EscapeControls(c.in), c.out) << c.in;
}

TEST_F(Refusals, FormBodiesAndBareValues) {
  std::string encoded;
  for (const unsigned char c : v) {
    if (c == ' ') {
      encoded += '+';
    } else if (std::isalnum(c) || c == '.') {
      encoded += static_cast<char>(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      encoded += hex;
    }
  }
  EXPECT_TRUE(contest_check::CheckPosted("oubodata=" + encoded).entry.has_value());
  EXPECT_TRUE(contest_check::CheckPosted("other=1&oubodata=" + encoded).entry.has_value());
  EXPECT_TRUE(contest_check::CheckPosted(v + "\n").entry.has_value()) << "a bare value with a line end";
  const struct {
    std::string body, reason;
  } refused[] = {
      {"name=ABC", "the form has no field oubodata"},
      {"oubodata=" + encoded + "&oubodata=" + encoded, "the form has the field oubodata more than once"},
      {"oubodata=%G1", "the form body has a broken percent escape"},
      {"oubodata=12%4", "the form body has a broken percent escape"},
      {"oubodata=" + encoded.substr(1), "the entry data is 263 bytes long, not 264"},
  };
  for (const auto& c : refused) EXPECT_EQ(contest_check::CheckPosted(c.body).reason, c.reason) << c.body;

  EXPECT_EQ(contest_check::LevelOfScript("/cgi-bin/vkn_k_oubo.cgi"), std::optional<std::string>("kids"));
  EXPECT_EQ(contest_check::LevelOfScript("http://x.example/cgi-bin/vkn_a_oubo.cgi"),
            std::optional<std::string>("adults"));
  EXPECT_FALSE(contest_check::LevelOfScript("/cgi-bin/other.cgi").has_value());
}

}  // namespace

namespace {

// What the game in a browser posts itself must be what a browser makes of the contest page's
// form: every byte of V back through the server's own decoder, the bytes a form leaves alone
// as they are, a space as +, everything else as %XX.
TEST(FormBody, EncodesLikeAFormAndDecodesBackToEveryByte) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  for (const std::string& value : {all, std::string("ab*-._~ %+&=\"\x82\xA0")}) {
    std::string decoded;
    ASSERT_TRUE(contest_check::FieldOfFormBody(contest::FormBody(value), decoded).entry);
    EXPECT_EQ(decoded, value);
  }
  EXPECT_EQ(contest::FormBody("ab*-._~ %+&=\"\x82\xA0"), "oubodata=ab*-._%7E+%25%2B%26%3D%22%82%A0");
}

}  // namespace
