#include "game/kana.h"

#include <array>

namespace kana {
namespace {

// Code order: column by column from あ, rows a i u e o; "" marks the four gaps.
constexpr std::array<std::string_view, kCodeCount> kTable = {
    "あ", "い", "う", "え", "お",  "か", "き", "く", "け", "こ",  //
    "さ", "し", "す", "せ", "そ",  "た", "ち", "つ", "て", "と",  //
    "な", "に", "ぬ", "ね", "の",  "は", "ひ", "ふ", "へ", "ほ",  //
    "ま", "み", "む", "め", "も",  "や", "",   "ゆ", "",   "よ",  //
    "ら", "り", "る", "れ", "ろ",  "わ", "",   "",   "を", "ん",  //
    "が", "ぎ", "ぐ", "げ", "ご",  "ざ", "じ", "ず", "ぜ", "ぞ",  //
    "だ", "ぢ", "づ", "で", "ど",  "ば", "び", "ぶ", "べ", "ぼ",  //
    "ぱ", "ぴ", "ぷ", "ぺ", "ぽ",  "ぁ", "ぃ", "ぅ", "ぇ", "ぉ",  //
    "ゃ", "ゅ", "ょ", "っ", "ー",
};

}  // namespace

std::string_view KanaOf(int code) {
  if (!InRange(code)) return {};
  return kTable[static_cast<std::size_t>(code)];
}

std::optional<int> CodeOf(std::string_view kana_utf8) {
  if (kana_utf8.empty()) return std::nullopt;
  for (int code = 0; code < kCodeCount; ++code) {
    if (kTable[static_cast<std::size_t>(code)] == kana_utf8) return code;
  }
  return std::nullopt;
}

}  // namespace kana
