// The number conversion the sum-file check relies on (the first line of a sum file, the first
// four characters of a question line), against an independent reading of the same rule:
// an optional sign, then at least one ASCII digit and nothing else, inside the int32 range.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/text.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

bool Reference(std::string_view text, std::int32_t& out) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  std::uint64_t magnitude = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  if (error != std::errc() || end != text.data() + text.size()) return false;  // too long for 64 bits
  if (magnitude > (negative ? 2147483648ull : 2147483647ull)) return false;
  out = negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude))
                 : static_cast<std::int32_t>(magnitude);
  return true;
}

void CheckConversion(std::string_view text) {
  std::int32_t value = 0;
  std::int32_t expected = 0;
  const bool ok = TryStrToInt(text, value);
  FUZZ_CHECK(ok == Reference(text, expected));
  if (ok) {
    FUZZ_CHECK(value == expected);
    std::int32_t again = 0;
    FUZZ_CHECK(TryStrToInt(std::to_string(value), again) && again == value);
  }
  try {
    const std::int32_t converted = StrToInt(text);
    FUZZ_CHECK(ok && converted == value);
  } catch (const ConversionError&) {
    FUZZ_CHECK(!ok);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  CheckConversion(text);
  // What the check converts: the sum file's first line, a question line's first four characters.
  const auto lines = SplitLines(text);
  if (!lines.empty()) {
    CheckConversion(lines.front());
    CheckConversion(std::string_view(lines.front()).substr(0, 4));
  }
  return 0;
}
