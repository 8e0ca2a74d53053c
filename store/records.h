// The two 44-byte files beside the executable, as pure encode and decode functions.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace store {

inline constexpr std::size_t kFileSize = 44;
using Bytes44 = std::array<unsigned char, kFileSize>;

/// The last `width` characters of ten zeros followed by `text` (width up to 10).
std::string PadLeftZeros(const std::string& text, int width);

/// What the records file holds, in the game's terms.
struct Records {
  std::int32_t high_score_kids = 0;
  std::string kids_hs_year = "0000", kids_hs_month = "00", kids_hs_day = "00";
  std::int32_t high_score_adult = 0;
  std::string adult_hs_year = "0000", adult_hs_month = "00", adult_hs_day = "00";
  std::int32_t difficulty = 1;
  friend bool operator==(const Records&, const Records&) = default;
};

/// Reads the bytes of a records file over `current`: a short file leaves the fields beyond
/// its end as they were. Date numbers become two-character texts (PadLeftZeros).
Records DecodeRecords(const std::vector<unsigned char>& bytes, const Records& current);

/// The 44 bytes for a record. Throws ConversionError when a date text is not an integer.
Bytes44 EncodeRecords(const Records& records);

/// What the continuation file holds.
struct Continuation {
  std::int32_t saved_score = 0;
  std::int32_t saved_difficulty = 0;
  std::int32_t saved_question_no = 1;
  std::int32_t saved_miss_count = 0;
  friend bool operator==(const Continuation&, const Continuation&) = default;
};

/// Reads the bytes of a continuation file over `current`; a short file leaves the fields
/// beyond its end as they were; bytes from 16 on are not looked at.
Continuation DecodeContinuation(const std::vector<unsigned char>& bytes, const Continuation& current);

/// The 44 bytes: the four fields, then 28 zero bytes.
Bytes44 EncodeContinuation(const Continuation& continuation);

}  // namespace store
