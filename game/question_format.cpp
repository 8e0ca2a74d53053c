/*
 * Checks and decodes lines of two-digit kana codes, and derives a wrapping file sum and a per-line
 * hash from their text. One checker serves two rules: decoding refuses blank codes, while the test
 * for play lets them through. The sum does not run that checker; it converts the start of the line
 * directly.
 */
#include "game/question_format.h"

#include "game/kana.h"
#include "platform/text.h"

namespace questions {

const char* FileFor(int difficulty) { return difficulty == 0 ? kKidsFile : kAdultsFile; }

namespace {

// What keeps a line from being a word of two-digit kana codes, or nullopt. A blank code is a
// problem only when `blank_allowed` is false.
std::optional<std::string> Problem(std::string_view line, bool blank_allowed) {
  if (line.size() < 2) return std::string("no kana in the line");
  if (line.size() > static_cast<std::size_t>(kMaxLineLength)) {
    return "more than " + std::to_string(kMaxKana) + " kana";
  }
  // An odd last character is left unread: "01234" is checked as 01 and 23.
  for (std::size_t i = 0; i + 1 < line.size(); i += 2) {
    const char hi = line[i];
    const char lo = line[i + 1];
    if (hi < '0' || hi > '9' || lo < '0' || lo > '9') {
      return "group " + std::to_string(i / 2 + 1) + " is not two digits";
    }
    const int code = (hi - '0') * 10 + (lo - '0');
    if (!kana::InRange(code)) return "code " + std::to_string(code) + " is outside 0..84";
    if (!blank_allowed && kana::IsBlank(code)) return "code " + std::to_string(code) + " has no kana";
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> LineProblem(std::string_view line) { return Problem(line, false); }

bool Playable(std::string_view line) { return !Problem(line, true); }

std::optional<std::vector<int>> DecodeLine(std::string_view line) {
  // Past this check every pair is two digits, so the arithmetic below needs no test of its own.
  if (LineProblem(line)) return std::nullopt;
  std::vector<int> codes;
  for (std::size_t i = 0; i + 1 < line.size(); i += 2) {
    codes.push_back((line[i] - '0') * 10 + (line[i + 1] - '0'));
  }
  return codes;
}

std::int32_t PrefixValue(std::string_view line) { return StrToInt(line.substr(0, 4)); }

std::int32_t QuestionSum(const std::vector<std::string>& lines) {
  // Unsigned arithmetic wraps by definition; the result is the two's-complement value.
  std::uint32_t sum = 0;
  for (const auto& line : lines) {
    // A signed total could overflow, which is undefined. Here 28 lines with prefix 9999 reach
    // 2217098268, returned as -2077869028.
    sum += static_cast<std::uint32_t>(PrefixValue(line)) * static_cast<std::uint32_t>(kSumMultiplier);
  }
  return static_cast<std::int32_t>(sum);
}

std::string SumFileText(const std::vector<std::string>& lines) { return std::to_string(QuestionSum(lines)) + "\r\n"; }

std::uint32_t LineCheck(std::string_view line) {
  std::uint32_t hash = 2166136261u;
  for (const char c : line) {
    // Where char is signed, a byte from 0x80 up would otherwise sign-extend and flip the upper 24
    // bits too.
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  return hash;
}

}  // namespace questions
