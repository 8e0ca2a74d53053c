// The kana code: one small integer 0..84 per cell of the 17 x 5 fifty-sound grid.
// Keys, cards, question lines, key_used and word_codes all share it. Positions are
// always derived from the column and row, never looked up.
#pragma once

#include <optional>
#include <string_view>

namespace kana {

inline constexpr int kCodeCount = 85;  // 17 columns x 5 rows
inline constexpr int kColumns = 17;
inline constexpr int kRows = 5;
inline constexpr int kFaceDownCode = 36;  // the card sheet keeps the face-down card in this blank cell

/// Kana column of a code, counted from the right-hand edge (0 = the あ column).
constexpr int Column(int code) { return code / 5; }
/// Row of a code within its column (vowel order a, i, u, e, o).
constexpr int Row(int code) { return code % 5; }
/// The code of column c, row r.
constexpr int Code(int column, int row) { return 5 * column + row; }
/// Where a kana column stands on the keyboard, counted from the left (0..16).
constexpr int FromLeft(int column) { return 16 - column; }
/// True for a code inside 0..84.
constexpr bool InRange(int code) { return code >= 0 && code < kCodeCount; }
/// The four cells of the grid that hold no kana (gaps of the や and わ columns).
constexpr bool IsBlank(int code) { return code == 36 || code == 38 || code == 46 || code == 47; }

/// The hiragana (UTF-8) of a code; empty for a blank or out-of-range code. The game spells a
/// word out only to look up its writing (game/writings.h); tools and tests use it too.
std::string_view KanaOf(int code);
/// The code of one hiragana character (UTF-8), if it is in the grid (tools, tests, and typed kana).
std::optional<int> CodeOf(std::string_view kana_utf8);

}  // namespace kana
