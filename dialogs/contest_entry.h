// The contest entry as pure functions: the 40 items, their scramble into 182 digits, the
// 264-byte entry data and the 23 pieces of the contest page. Every text here that ends up in
// the page is CP932 bytes; the game's own texts are UTF-8 until they are converted.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "game/contest_values.h"
#include "platform/random.h"

namespace contest {

/// The texts the contest shows, byte for byte (UTF-8).
namespace texts {
inline constexpr const char* kNoHighScore = "ハイスコアが０なので応募できません。";
// Ours: a game with no contest server to post to writes no page that would post nowhere.
inline constexpr const char* kNoServer = "スコアコンテストの応募先が設定されていません。";
inline constexpr const char* kNoName = "あなたの名前が入力されていない為\nスコアコンテストに応募できません。";
// Ours: a name CP932 cannot hold, or one with a control character inside, is refused rather
// than posted with characters lost or changed, and a page that could not be written is said so
// rather than left unsaid.
inline constexpr const char* kNameNotEncodable =
    "お名前に使えない文字が含まれているため\nスコアコンテストに応募できません。";
inline constexpr const char* kPageNotWritten = "応募ページを作成できませんでした。";
}  // namespace texts

/// The page file, written to the folder the game writes to.
inline constexpr const char* kPageFile = "oubo.html";

using Items = std::array<std::string, kItemCount>;

/// The typed name (UTF-8) as the entry takes it: line breaks, tabs and spaces of either width
/// at its end are removed (a pasted line brings its line end along; spaces there are padding
/// anyway, and 「やまだ　」 is the same person as 「やまだ」). nullopt
/// when a control character (U+0000-U+001F, U+007F) is left in it: a browser posts a line
/// break as CR LF and the entry outgrows its fixed size, so every server would refuse it.
std::optional<std::string> EntryName(const std::string& typed);

/// True when nothing is left of the typed name once spaces of either width, tabs, line ends
/// and other control bytes at its end are gone: no name at all.
bool IsBlankName(const std::string& typed);

/// The first `width` bytes of `text` padded with spaces to exactly `width` bytes. A longer
/// text is cut on a character boundary (CP932): a two-byte character that would be split is
/// left out and its place padded too.
std::string PadRightSpaces(const std::string& text, int width);

/// The score text S: the score in decimal, zeros on the left, 8 characters.
std::string ScoreText(std::int32_t score);

/// The date text D: characters 3-4 of the year and the month and day, six digits; "000000"
/// when the date has none or is not made of digits.
std::string DateText(const std::string& year, const std::string& month, const std::string& day);

/// A uniform value in 0..n-1 from the 15-bit form of the generator (n up to 32768). Values
/// above the largest multiple of n are drawn again, so every value is equally likely.
int DrawBelow(RandomSource& random, int n);

/// Fills all 40 items: a random filler each, then the markers, the contest code, S and D.
void FillEntryItems(Items& items, const std::string& code, const std::string& score_text, const std::string& date_text,
                    RandomSource& random);

/// The scramble: each item in a free slot drawn at random, its slot's position in the table,
/// filler digits everywhere else, then the two check digits. 182 decimal digits.
std::string ScrambleItems(const Items& items, RandomSource& random);

/// The two check digits of the first 180 entry digits.
std::string CheckDigits(const std::string& scrambled);

/// V: the entry digits, the separator, the 10-byte name, the separator, the 50-byte version.
std::string EntryData(const std::string& digits, const std::string& name10, const std::string& version50);

/// The body the contest page's form posts (application/x-www-form-urlencoded): the field
/// "oubodata" with `entry_data` (CP932 bytes) encoded byte for byte as a browser encodes a
/// form of a page in that code page. The game in a browser posts it itself.
std::string FormBody(const std::string& entry_data);

/// Ampersand, less-than, greater-than and quotation mark as named character references.
/// Safe on CP932 bytes: no trailing byte of a two-byte character is below 0x40.
std::string EscapeHtml(const std::string& bytes);

/// The script the page posts to: the server base and the script of the difficulty.
std::string ScriptUrl(const std::string& server_base, std::int32_t difficulty);

/// The 23 pieces of the page, in order, as CP932 bytes; the page is their concatenation.
/// `name10` and `entry_data` are CP932 and are escaped here.
std::vector<std::string> PagePieces(const std::string& name10, const std::string& score_text,
                                    const std::string& date_text, const std::string& script_url,
                                    const std::string& entry_data);

}  // namespace contest
