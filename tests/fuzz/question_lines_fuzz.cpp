// Question-file text through the pure readers: the line splitter, the line checks and decoder,
// and the sum over the lines.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "game/kana.h"
#include "game/question_format.h"
#include "platform/text.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

void CheckLine(const std::string& line) {
  FUZZ_CHECK(line.find_first_of(std::string("\r\n\0", 3)) == std::string::npos);

  const bool playable = questions::Playable(line);
  const auto problem = questions::LineProblem(line);
  const auto codes = questions::DecodeLine(line);
  FUZZ_CHECK(codes.has_value() == !problem.has_value());
  // Every line the strict check passes, the game can play.
  FUZZ_CHECK(!codes || playable);

  if (playable) {
    const int n = questions::KanaCount(line);
    FUZZ_CHECK(n >= 1 && n <= questions::kMaxKana);
    const int offset = questions::WordOffset(line);
    // The word stands inside the ten card slots.
    FUZZ_CHECK(offset >= 0 && offset + n <= 10);
    for (int i = 0; i < n; ++i) {
      const char hi = line[static_cast<std::size_t>(2 * i)];
      const char lo = line[static_cast<std::size_t>(2 * i + 1)];
      FUZZ_CHECK(IsDigit(hi) && IsDigit(lo));
      FUZZ_CHECK(kana::InRange((hi - '0') * 10 + (lo - '0')));
    }
  }
  if (codes) {
    FUZZ_CHECK(static_cast<int>(codes->size()) == questions::KanaCount(line));
    std::string spelled;
    for (const int code : *codes) {
      FUZZ_CHECK(kana::InRange(code) && !kana::IsBlank(code));
      spelled += static_cast<char>('0' + code / 10);
      spelled += static_cast<char>('0' + code % 10);
    }
    // The codes spell the line again, an odd trailing character aside.
    FUZZ_CHECK(spelled == line.substr(0, line.size() / 2 * 2));
  }

  std::int32_t prefix = 0;
  const bool number = TryStrToInt(std::string_view(line).substr(0, 4), prefix);
  try {
    const std::int32_t value = questions::PrefixValue(line);
    FUZZ_CHECK(number && value == prefix);
  } catch (const ConversionError&) {
    FUZZ_CHECK(!number);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> lines = SplitLines(text);

  // A NUL ends the text.
  if (const auto nul = text.find('\0'); nul != std::string_view::npos) {
    FUZZ_CHECK(SplitLines(text.substr(0, nul)) == lines);
  }
  // Written back one line a line, the text splits into the same lines.
  std::string rejoined;
  for (const auto& line : lines) rejoined += line + "\n";
  FUZZ_CHECK(SplitLines(rejoined) == lines);
  std::string with_crlf;
  for (const auto& line : lines) with_crlf += line + "\r\n";
  FUZZ_CHECK(SplitLines(with_crlf) == lines);

  for (const auto& line : lines) CheckLine(line);

  // The sum does not depend on the order of the lines, and its sum file reads back to it.
  std::vector<std::string> reversed(lines.rbegin(), lines.rend());
  bool summed = false;
  std::int32_t sum = 0;
  try {
    sum = questions::QuestionSum(lines);
    summed = true;
  } catch (const ConversionError&) {
  }
  try {
    const std::int32_t again = questions::QuestionSum(reversed);
    FUZZ_CHECK(summed && again == sum);
  } catch (const ConversionError&) {
    FUZZ_CHECK(!summed);
  }
  if (summed) {
    const auto sum_lines = SplitLines(questions::SumFileText(lines));
    std::int32_t read_back = 0;
    FUZZ_CHECK(sum_lines.size() == 1 && TryStrToInt(sum_lines[0], read_back) && read_back == sum);
  }
  return 0;
}
