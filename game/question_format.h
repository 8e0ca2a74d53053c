// The question-file format and its sum, as pure functions. Shared by the game and by the
// word-list compiler in tools/, so the shipped files and the check can never disagree.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace questions {

inline constexpr const char* kKidsFile = "questions_k.txt";
inline constexpr const char* kAdultsFile = "questions_a.txt";
inline constexpr const char* kKidsSumFile = "questions_k_sum.txt";
inline constexpr const char* kAdultsSumFile = "questions_a_sum.txt";

/// A word has at most ten kana: ten card slots, two digits per kana.
inline constexpr int kMaxKana = 10;
inline constexpr int kMaxLineLength = 2 * kMaxKana;

/// Every line's prefix value is multiplied by this before it is summed. One constant for the
/// compiler that writes the sum files and for the check that reads them.
inline constexpr std::int32_t kSumMultiplier = 7919;

/// The question file of a difficulty: kids for 0, adults for any other value.
const char* FileFor(int difficulty);

/// Number of kana in a line: its length div 2 (an odd trailing character belongs to no kana).
inline int KanaCount(std::string_view line) { return static_cast<int>(line.size() / 2); }

/// First card slot of a word so that it stands centred in the row of ten: 5 - length div 4.
inline int WordOffset(std::string_view line) { return 5 - static_cast<int>(line.size() / 4); }

/// Why a line cannot be played (nullopt when it can): too long, a group that is not two
/// digits, a code outside 0..84, a blank code, or no kana at all.
std::optional<std::string> LineProblem(std::string_view line);

/// Decodes a line that passes LineProblem into its kana codes; nullopt otherwise.
std::optional<std::vector<int>> DecodeLine(std::string_view line);

/// Whether the game can play a line: at least one kana, at most ten, every group two digits
/// naming a code in 0..84. Blank codes pass (their card simply cannot be turned), and an odd
/// trailing character is ignored, as everywhere else the word length is taken.
bool Playable(std::string_view line);

/// Prefix value of a line: its first four characters (the whole line if shorter) as an
/// integer. Throws ConversionError when they are not one (an empty line included).
std::int32_t PrefixValue(std::string_view line);

/// Sum of a question file: prefix value x kSumMultiplier over every line, in 32-bit
/// two's-complement arithmetic that wraps. Throws ConversionError like PrefixValue.
std::int32_t QuestionSum(const std::vector<std::string>& lines);

/// The text of a sum file for these lines: the sum in decimal, then CR LF.
std::string SumFileText(const std::vector<std::string>& lines);

/// A 32-bit check of a line's text (FNV-1a over its bytes): a kept word names its line by
/// number and by this, so a different line at that number is noticed.
std::uint32_t LineCheck(std::string_view line);

}  // namespace questions
