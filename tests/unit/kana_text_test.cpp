// The kana grid and the small text helpers everything else stands on.
#include <gtest/gtest.h>

#include <set>

#include "game/kana.h"
#include "platform/text.h"
#include "tests/support/game_fixture.h"

namespace {

// Column and row are checked through the screen position they give. Code 49 lands in the eighth
// column from the left (32 * 7 = 224) and the fifth row (290 + 32 * 4 = 418). Codes run down a
// column first, and columns run from right to left, so code 0 is at the far right and code 5 is
// one key to its left.
TEST(KanaTest, KeysSitWhereTheGridPutsThem) {
  const struct {
    int code;
    int left, top;  // of its key on the screen
  } cases[] = {
      {0, 512, 290},    // あ: right-hand end of the top row
      {84, 0, 418},     // ー: left-hand end of the bottom row
      {80, 0, 290},     // ゃ: left-hand end of the top row
      {5, 480, 290},    // か
      {49, 224, 418},   // ん
  };
  for (const auto& c : cases) {
    EXPECT_EQ(32 * kana::FromLeft(kana::Column(c.code)), c.left) << c.code;
    EXPECT_EQ(290 + 32 * kana::Row(c.code), c.top) << c.code;
  }
}

TEST(KanaTest, EveryKanaHasOneCodeAndTheBlanksHaveNone) {
  std::set<std::string_view> seen;
  for (int code = 0; code < kana::kCodeCount; ++code) {
    const auto k = kana::KanaOf(code);
    // A blank code must give empty text and a kana code must not; checking both directions here
    // lets the loop skip blanks safely.
    EXPECT_EQ(k.empty(), kana::IsBlank(code)) << code;
    if (k.empty()) continue;
    EXPECT_TRUE(seen.insert(k).second) << "duplicate kana " << k;
    // The round trip back to the code catches a lookup that disagrees with the table.
    EXPECT_EQ(kana::CodeOf(k), code);
  }
  // 17 columns of 5 make 85 codes, less the 4 blanks.
  EXPECT_EQ(seen.size(), 81u);
  // Small, voiced and semi-voiced kana are codes of their own.
  EXPECT_NE(kana::CodeOf("や"), kana::CodeOf("ゃ"));
  EXPECT_EQ(kana::CodeOf("が"), 50);
  EXPECT_EQ(kana::CodeOf("ぱ"), 70);
  EXPECT_EQ(kana::CodeOf("ー"), 84);
  EXPECT_FALSE(kana::CodeOf("ア"));
  EXPECT_FALSE(kana::CodeOf(""));
  // Each kana becomes two digits, so code 5 needs its leading zero: 05 then 50.
  EXPECT_EQ(LineOf("かが"), "0550");
}

TEST(TextTest, LineRules) {
  using Lines = std::vector<std::string>;
  // A final line end adds no empty line, but two in a row enclose one. "\r\n" counts as a single
  // end, so "\r\r\n" is two. A NUL ends the whole text, even in mid-line; those cases pass an
  // explicit length because a plain literal would be cut at the NUL.
  const struct {
    std::string bytes;
    Lines lines;
  } cases[] = {
      {"", {}},
      {"0512", {"0512"}},
      {"0512\r\n", {"0512"}},
      {"0512\n", {"0512"}},
      {"0512\r", {"0512"}},
      {"01\r\n02\n03\r04", {"01", "02", "03", "04"}},
      {"01\n\n02\n", {"01", "", "02"}},
      {"01\r\r\n02", {"01", "", "02"}},
      {"\n", {""}},
      {"\r\n\r\n", {"", ""}},
      {std::string("01\n02\0\n03", 9), {"01", "02"}},
      {std::string("\0" "01", 3), {}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitLines(c.bytes), c.lines) << "bytes: " << c.bytes;
}

TEST(TextTest, StrToIntTakesSignedDecimalsOnly) {
  const struct {
    const char* text;
    bool ok;
    std::int32_t value;
  } cases[] = {
      {"0", true, 0},          {"0512", true, 512},   {"-5", true, -5},         {"+7", true, 7},
      {"2147483647", true, 2147483647},               {"-2147483648", true, -2147483647 - 1},
      {"2147483648", false, 0}, {"-2147483649", false, 0}, {"99999999999999999999", false, 0},
      {"", false, 0},          {"-", false, 0},       {" 1", false, 0},         {"1 ", false, 0},
      {"0x1", false, 0},       {"1a", false, 0},      {"１", false, 0},
  };
  for (const auto& c : cases) {
    // No case expects -1, so a success that leaves the output unwritten is caught.
    std::int32_t v = -1;
    EXPECT_EQ(TryStrToInt(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
      EXPECT_EQ(StrToInt(c.text), c.value);
    } else {
      // The throwing form must refuse exactly what the other form reports as false, overflow and
      // stray spaces included.
      EXPECT_THROW(StrToInt(c.text), ConversionError) << c.text;
    }
  }
}

// ---- PadLeftZeros ------------------------------------------------------------------------

struct PadCase {
  const char* name;
  std::string text;
  int width;
  std::string expected;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PadCase.
void PrintTo(const PadCase& c, std::ostream* os) { *os << c.name; }

class PadLeftZerosTest : public testing::TestWithParam<PadCase> {};

// The sign is an ordinary character here: "-5" already fills width 2, while "-123" is cut to "23".
TEST_P(PadLeftZerosTest, PadsOnTheLeftOrKeepsTheRightmostCharacters) {
  const PadCase& c = GetParam();
  EXPECT_EQ(PadLeftZeros(c.text, c.width), c.expected);
}

// The case names become test names, so they must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Texts, PadLeftZerosTest,
                         testing::Values(PadCase{"OneDigit", "5", 2, "05"}, PadCase{"Empty", "", 2, "00"},
                                         PadCase{"ExactWidth", "10", 2, "10"},
                                         PadCase{"ThreeDigitsKeepTheLastTwo", "123", 2, "23"},
                                         PadCase{"NegativeOneDigitKeepsItsSign", "-5", 2, "-5"},
                                         PadCase{"NegativeThreeDigitsLosesItsSign", "-123", 2, "23"},
                                         PadCase{"WiderField", "7", 4, "0007"},
                                         PadCase{"EmptyAtFullWidth", "", 10, "0000000000"},
                                         PadCase{"AnyCharacters", "abc", 10, "0000000abc"},
                                         PadCase{"ElevenCharactersAtFullWidth", "12345678901", 10, "2345678901"},
                                         PadCase{"ZeroWidth", "42", 0, ""}),
                         [](const testing::TestParamInfo<PadCase>& info) { return std::string(info.param.name); });

}  // namespace
