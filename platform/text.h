// Small text helpers that stand in for the toolkit's string list and its text-to-integer
// conversion. Pure functions over byte strings.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

/// Raised when a text is not a signed 32-bit decimal integer.
class ConversionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Splits a byte text into lines: CR LF, a lone LF and a lone CR each end a line; a break
/// after the last line makes no extra empty line; a NUL byte ends the text.
std::vector<std::string> SplitLines(std::string_view bytes);

/// Decimal text to int32: optional sign, then at least one ASCII digit, nothing else.
/// Throws ConversionError for anything else, including values outside the int32 range.
std::int32_t StrToInt(std::string_view text);

/// Like StrToInt, but answers false instead of throwing.
bool TryStrToInt(std::string_view text, std::int32_t& out);

/// The last `width` characters of ten zeros followed by `text` (width up to 10): pads with
/// zeros on the left, and keeps only the rightmost `width` characters of a longer text.
std::string PadLeftZeros(const std::string& text, int width);
