// The browser build's own pure parts: its CP932 table must convert exactly as the desktop's
// iconv does (the contest page's bytes and the name box's limit depend on it), and the screen
// must fill a window by whole numbers where they fit.
#include <gtest/gtest.h>

#include <string>

#include "platform/cp932.h"
#include "web/cp932_table.h"
#include "web/screen_fit.h"

namespace {

std::string Utf8Of(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

TEST(WebCp932, EncodesEveryCharacterOfTheBasicPlaneAsTheDesktopDoes) {
  int encodable = 0;
  for (char32_t c = 0; c < 0x10000; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const std::string utf8 = Utf8Of(c);
    std::string bad_desktop, bad_web;
    const auto desktop = cp932::FromUtf8(utf8, &bad_desktop);
    const auto web = cp932_table::FromUtf8(utf8, &bad_web);
    ASSERT_EQ(desktop, web) << "U+" << std::hex << static_cast<unsigned>(c);
    ASSERT_EQ(bad_desktop, bad_web) << "U+" << std::hex << static_cast<unsigned>(c);
    if (desktop) ++encodable;
  }
  // CP932's repertoire, not an empty table that agrees by failing everywhere.
  EXPECT_GT(encodable, 7000);
}

TEST(WebCp932, DecodesEveryOneAndTwoByteSequenceAsTheDesktopDoes) {
  for (unsigned code = 0; code <= 0xFFFF; ++code) {
    std::string bytes;
    if (code > 0xFF) bytes += static_cast<char>(code >> 8);
    bytes += static_cast<char>(code & 0xFF);
    ASSERT_EQ(cp932::ToUtf8(bytes), cp932_table::ToUtf8(bytes)) << std::hex << code;
  }
}

TEST(WebCp932, AgreesOnWholeTextsAndBrokenInput) {
  const std::string cases[] = {
      "",
      "たろう",
      "ABCDEFGHIJ",
      "髙橋①ﾀﾛｳ",            // the vendor characters glibc's SHIFT_JIS lacks, and half-width kana
      "やまだ😀",             // an emoji CP932 has no code for
      "a\xE3\x81",            // a character cut short at the end
      "\x80z",                // a stray continuation byte
      "\xC0\xAF",             // an overlong slash
      "\xE0\x80\xAF",         // the same slash, overlong in three bytes
      "\xED\xA0\x80",         // a surrogate written in UTF-8
      "\xF4\x90\x80\x80",     // beyond U+10FFFF
      "name\ttab\r\n",
      "\xE3\x81\x82\xE3\x81",  // あ then a cut character
  };
  for (const std::string& text : cases) {
    std::string bad_desktop = "unset", bad_web = "unset";
    EXPECT_EQ(cp932::FromUtf8(text, &bad_desktop), cp932_table::FromUtf8(text, &bad_web)) << text;
    EXPECT_EQ(bad_desktop, bad_web) << text;
    EXPECT_EQ(cp932::EncodedLength(text), cp932_table::EncodedLength(text)) << text;
  }
  // Byte strings that are not CP932: a lone lead byte, an unused code.
  for (const std::string& bytes : {std::string("\x82"), std::string("a\x82"), std::string("\x85\x40"),
                                  std::string("\x82\xA0\x82\xA2")}) {
    EXPECT_EQ(cp932::ToUtf8(bytes), cp932_table::ToUtf8(bytes));
  }
}

TEST(WebScreen, FillsTheWindowByWholeNumbersWhereTheyFitElseTheLargestFraction) {
  struct Case {
    double width, height, scale;
  } const cases[] = {
      {544, 450, 1},        // exactly the game
      {1087, 899, 1},       // one pixel short of twice, either way
      {1088, 900, 2},       // exactly twice
      {1920, 1080, 2},      // a laptop: the height decides, 2 fills 83 %
      {1366, 768, 1},       // a school laptop: 1.7 would draw pixels of 1 and 2 device pixels
      {3840, 2160, 4},      // 4K
      {2048, 1536, 3},      // iPad lying down: 3 fills 88 % of 3.41
      {1536, 2048, 1536.0 / 544},  // iPad held upright: 2 would fill 71 %, the width decides
      {1500, 1400, 1500.0 / 544},  // 2 would fill 73 % of 2.76
      {272, 900, 0.5},      // narrower than the game: half, the width decides
      {544, 225, 0.5},      // lower than the game
      {0, 0, 0.01},         // a collapsed window
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(screen_fit::Scale(c.width, c.height), c.scale) << c.width << " x " << c.height;
  }
}

}  // namespace
