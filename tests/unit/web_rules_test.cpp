// The browser build's own pure parts: its CP932 table must convert exactly as the desktop's
// iconv does (the contest page's bytes and the name box's limit depend on it), and the screen
// must fill a window with the largest scale that fits, drawn sharp.
#include <gtest/gtest.h>

#include <algorithm>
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
      "髙橋①ﾀﾛｳ",          // the vendor characters glibc's SHIFT_JIS lacks, and half-width kana
      "やまだ😀",           // an emoji CP932 has no code for
      "a\xE3\x81",         // a character cut short at the end
      "\x80z",             // a stray continuation byte
      "\xC0\xAF",          // an overlong slash
      "\xE0\x80\xAF",      // the same slash, overlong in three bytes
      "\xED\xA0\x80",      // a surrogate written in UTF-8
      "\xF4\x90\x80\x80",  // beyond U+10FFFF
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
  for (const std::string& bytes :
       {std::string("\x82"), std::string("a\x82"), std::string("\x85\x40"), std::string("\x82\xA0\x82\xA2")}) {
    EXPECT_EQ(cp932::ToUtf8(bytes), cp932_table::ToUtf8(bytes));
  }
}

// Device pixels in, the picture out: its scale, its size in device pixels and the whole
// multiple it is drawn at before any smoothing.
TEST(WebScreen, TakesTheLargestScaleThatFitsDrawnSharp) {
  struct Case {
    const char* what;
    double width, height;
    double scale;
    int picture_width, picture_height, sharp;
    bool exact;
  } const cases[] = {
      {"the game's own size", 544, 450, 1, 544, 450, 1, true},
      {"exactly twice", 1088, 900, 2, 1088, 900, 2, true},
      {"twice, one pixel to spare across", 1089, 900, 2, 1088, 900, 2, true},
      {"twice, under a pixel to spare both ways", 1088.9, 900.9, 2, 1088, 900, 2, true},
      {"a fraction adds the first pixel across", 1089, 901, 1089.0 / 544, 1089, 900, 3, false},
      {"a fraction adds the first pixel down", 1100, 901, 901.0 / 450, 1089, 901, 3, false},
      {"one pixel short of twice", 1087, 899, 899.0 / 450, 1086, 899, 2, false},
      {"a school Chromebook, 1366 x 768", 1366, 768, 768.0 / 450, 928, 768, 2, false},
      {"a laptop of 1280 x 800", 1280, 800, 800.0 / 450, 967, 800, 2, false},
      {"1920 x 1080", 1920, 1080, 2.4, 1305, 1080, 3, false},
      {"4K", 3840, 2160, 4.8, 2611, 2160, 5, false},
      {"exactly four times", 2176, 1800, 4, 2176, 1800, 4, true},
      {"narrower than the game", 272, 900, 0.5, 272, 225, 1, false},
      {"lower than the game", 544, 225, 0.5, 272, 225, 1, false},
      {"a collapsed window", 0, 0, screen_fit::kSmallest, 5, 4, 1, false},
  };
  for (const Case& c : cases) {
    const screen_fit::Fit fit = screen_fit::FitWindow(c.width, c.height);
    EXPECT_DOUBLE_EQ(fit.scale, c.scale) << c.what;
    EXPECT_EQ(fit.width, c.picture_width) << c.what;
    EXPECT_EQ(fit.height, c.picture_height) << c.what;
    EXPECT_EQ(fit.sharp, c.sharp) << c.what;
    EXPECT_EQ(fit.Exact(), c.exact) << c.what;
  }
}

// The devices of a school and a home, as their browsers' windows are in device pixels: the game
// fills at least 80 % of the side that limits it, always inside the window, and a smoothed
// picture is drawn from the next whole multiple above it, never from one it fits in already.
TEST(WebScreen, FillsTheCommonDevicesToTheLimitingSide) {
  struct Device {
    const char* what;
    double css_width, css_height, pixel_ratio;
  } const devices[] = {
      {"Chromebook 1366 x 768, tab and bar", 1366, 657, 1},
      {"Chromebook full screen", 1366, 768, 1},
      {"laptop 1280 x 800, tab and bar", 1280, 689, 1},
      {"Windows tablet at 150 %, Edge", 1280, 632, 1.5},
      {"Windows tablet at 150 %, upright", 720, 1192, 1.5},
      {"iPad lying down, Safari", 1024, 694, 2},
      {"iPad upright, Safari", 768, 950, 2},
      {"1920 x 1080, tab and bar", 1920, 969, 1},
  };
  for (const Device& d : devices) {
    const double width = d.css_width * d.pixel_ratio, height = d.css_height * d.pixel_ratio;
    const screen_fit::Fit fit = screen_fit::FitWindow(width, height);
    EXPECT_GE(std::max(fit.width / width, fit.height / height), 0.8) << d.what;
    EXPECT_LE(fit.width, width) << d.what;
    EXPECT_LE(fit.height, height) << d.what;
    if (!fit.Exact()) {
      EXPECT_GT(fit.sharp * screen_fit::kGameWidth, fit.width) << d.what;
      EXPECT_LE((fit.sharp - 1) * screen_fit::kGameWidth, fit.width) << d.what;
    }
  }
}

}  // namespace
