/*
 * Splits byte text into lines, converts decimal text to integers and pads with zeros. The throwing
 * conversion wraps the one that answers false, which leaves its output unset on failure.
 */
#include "platform/text.h"

#include <algorithm>

std::vector<std::string> SplitLines(std::string_view bytes) {
  if (const auto nul = bytes.find('\0'); nul != std::string_view::npos) bytes = bytes.substr(0, nul);
  std::vector<std::string> lines;
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const char c = bytes[i];
    if (c == '\r' || c == '\n') {
      lines.emplace_back(bytes.substr(start, i - start));
      // CR LF is one break, so the LF is skipped here.
      if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
      start = ++i;
    } else {
      ++i;
    }
  }
  if (start < bytes.size()) lines.emplace_back(bytes.substr(start));
  return lines;
}

bool TryStrToInt(std::string_view text, std::int32_t& out) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return false;
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
    // Stops long before 64 bits overflow, yet lets 2147483648 through because it is valid after a
    // minus sign.
    if (value > 2147483648LL) return false;
  }
  if (negative) value = -value;
  if (value > 2147483647LL || value < -2147483648LL) return false;
  out = static_cast<std::int32_t>(value);
  return true;
}

std::int32_t StrToInt(std::string_view text) {
  std::int32_t value = 0;
  if (!TryStrToInt(text, value)) {
    throw ConversionError("'" + std::string(text) + "' is not a valid integer value");
  }
  return value;
}

std::string PadLeftZeros(const std::string& text, int width) {
  const std::string padded = "0000000000" + text;
  const auto w = static_cast<std::size_t>(std::clamp(width, 0, 10));
  // With width 3, "7" gives "007" and "1234" gives "234".
  return padded.substr(padded.size() - std::min(w, padded.size()));
}
