// The records file: high scores with their dates, and the difficulty last chosen.
#include "store/records.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <tuple>

#include "game/form1.h"
#include "platform/files.h"
#include "platform/text.h"

namespace store {
namespace {

// Shifting an unsigned value fixes the byte order as low byte first on any machine: 1230 (0x4CE)
// becomes CE 04 00 00, and -1 becomes four FF bytes. There is no bounds check, so `offset` must
// leave four bytes before the end of the array.
void PutInt(Bytes44& bytes, std::size_t offset, std::int32_t value) {
  const auto u = static_cast<std::uint32_t>(value);
  for (std::size_t i = 0; i < 4; ++i) bytes[offset + i] = static_cast<unsigned char>(u >> (8 * i));
}

// The word at `offset` when all four of its bytes are in the file; otherwise `fallback`.
std::int32_t GetInt(const std::vector<unsigned char>& bytes, std::size_t offset, std::int32_t fallback) {
  // A field cut in the middle counts as absent. In a 42-byte file the word at 40 has only two
  // bytes, so the fallback is returned.
  if (bytes.size() < offset + 4) return fallback;
  std::uint32_t u = 0;
  // Widened before the shift: an unsigned char promotes to int, and a byte of 0x80 or more shifted
  // by 24 would reach the sign bit.
  for (std::size_t i = 0; i < 4; ++i) u |= static_cast<std::uint32_t>(bytes[offset + i]) << (8 * i);
  return static_cast<std::int32_t>(u);
}

// The leading zero keeps a date half two characters wide, so 5 becomes "05" and the year 2005,
// stored as 20 and 5, does not come back as "205".
std::string D(std::int32_t value) { return PadLeftZeros(std::to_string(value), 2); }

// A date text as the two halves it was made of, for a field that lies beyond a short file.
std::int32_t Half(const std::string& text, std::size_t pos) { return StrToInt(text.substr(pos, 2)); }

}  // namespace

// Each field is decided on its own against the length of the file. With 20 bytes, the kids' score
// and date come from the file while the adults' fields and the difficulty stay as in `current`.
Records DecodeRecords(const std::vector<unsigned char>& bytes, const Records& current) {
  Records r = current;
  r.high_score_kids = GetInt(bytes, 0, current.high_score_kids);
  // A year is stored as two halves; a half beyond the end of a short file keeps its text.
  const auto year = [&](std::size_t offset, const std::string& now) {
    // The size is tested first, so the 0 given to GetInt is never used. An 8-byte file gives only
    // the first half: stored 20 with a current "1999" yields "2099".
    const std::string hi = bytes.size() >= offset + 4 ? D(GetInt(bytes, offset, 0)) : now.substr(0, 2);
    const std::string lo = bytes.size() >= offset + 8 ? D(GetInt(bytes, offset + 4, 0)) : now.substr(2);
    return hi + lo;
  };
  const auto part = [&](std::size_t offset, const std::string& now) {
    return bytes.size() >= offset + 4 ? D(GetInt(bytes, offset, 0)) : now;
  };
  r.kids_hs_year = year(4, current.kids_hs_year);
  r.kids_hs_month = part(12, current.kids_hs_month);
  r.kids_hs_day = part(16, current.kids_hs_day);
  r.high_score_adult = GetInt(bytes, 20, current.high_score_adult);
  r.adult_hs_year = year(24, current.adult_hs_year);
  r.adult_hs_month = part(32, current.adult_hs_month);
  r.adult_hs_day = part(36, current.adult_hs_day);
  r.difficulty = GetInt(bytes, 40, current.difficulty);
  return r;
}

// The offsets must match those in DecodeRecords: eleven words of four bytes fill the 44 exactly.
// The year "2026" goes out as the two words 20 and 26.
Bytes44 EncodeRecords(const Records& r) {
  Bytes44 bytes{};
  PutInt(bytes, 0, r.high_score_kids);
  PutInt(bytes, 4, Half(r.kids_hs_year, 0));
  PutInt(bytes, 8, Half(r.kids_hs_year, 2));
  PutInt(bytes, 12, StrToInt(r.kids_hs_month));
  PutInt(bytes, 16, StrToInt(r.kids_hs_day));
  PutInt(bytes, 20, r.high_score_adult);
  PutInt(bytes, 24, Half(r.adult_hs_year, 0));
  PutInt(bytes, 28, Half(r.adult_hs_year, 2));
  PutInt(bytes, 32, StrToInt(r.adult_hs_month));
  PutInt(bytes, 36, StrToInt(r.adult_hs_day));
  PutInt(bytes, 40, r.difficulty);
  return bytes;
}

namespace {

// Each offset builds on the one before (24, 35, 36, 40), so a changed size moves all that follow
// and the assertion below stops a block that no longer ends at 44.
constexpr std::size_t kTriedAt = kWordBlock + 8;
constexpr std::size_t kPaddingAt = kTriedAt + 11;
constexpr std::size_t kLineCheckAt = kPaddingAt + 1;
constexpr std::size_t kBlockCheckAt = kLineCheckAt + 4;
static_assert(kBlockCheckAt + 4 == kFileSize, "the word block fills the reserved bytes exactly");
static_assert(std::tuple_size_v<decltype(KeptWord::tried)> <= 11 * 8, "the tried keys fit their eleven bytes");

// A template because decoding passes a vector and encoding an array. Both must hold at least 40
// bytes. The stored check itself lies outside the range, and the product is meant to wrap at 32
// bits.
template <class Container>
std::uint32_t BlockCheck(const Container& bytes) {
  std::uint32_t hash = 2166136261u;
  for (std::size_t i = kWordBlock; i < kBlockCheckAt; ++i) {
    hash ^= bytes[i];
    hash *= 16777619u;
  }
  return hash;
}

std::optional<KeptWord> DecodeWord(const std::vector<unsigned char>& bytes) {
  // Must come first, since the lines below index the block without looking at the size.
  if (bytes.size() < kFileSize) return std::nullopt;
  if (!std::equal(std::begin(kWordMarker), std::end(kWordMarker), bytes.begin() + kWordBlock)) return std::nullopt;
  if (static_cast<std::uint32_t>(GetInt(bytes, kBlockCheckAt, 0)) != BlockCheck(bytes)) return std::nullopt;
  if (bytes[kPaddingAt] != 0) return std::nullopt;
  KeptWord word;
  const std::size_t codes = word.tried.size();
  // Bits beyond the last code are zero in a block we wrote.
  for (std::size_t bit = codes; bit < 11 * 8; ++bit) {
    // With 85 codes these are bits 5 to 7 of byte 34.
    if ((bytes[kTriedAt + bit / 8] >> (bit % 8)) & 1) return std::nullopt;
  }
  word.line = GetInt(bytes, kWordBlock + 4, 0);
  if (word.line < 0) return std::nullopt;
  for (std::size_t code = 0; code < codes; ++code)
    word.tried[code] = ((bytes[kTriedAt + code / 8] >> (code % 8)) & 1) != 0;
  // Handed on uncompared: only the file's bytes are known here, not the question file.
  word.line_check = static_cast<std::uint32_t>(GetInt(bytes, kLineCheckAt, 0));
  return word;
}

}  // namespace

// Starts from an empty Continuation, not a copy of `current`, so a word held in memory is never
// carried over when the file has none.
Continuation DecodeContinuation(const std::vector<unsigned char>& bytes, const Continuation& current) {
  Continuation c;
  c.saved_score = GetInt(bytes, 0, current.saved_score);
  c.saved_difficulty = GetInt(bytes, 4, current.saved_difficulty);
  c.saved_question_no = GetInt(bytes, 8, current.saved_question_no);
  c.saved_miss_count = GetInt(bytes, 12, current.saved_miss_count);
  c.word = DecodeWord(bytes);
  return c;
}

Bytes44 EncodeContinuation(const Continuation& c) {
  Bytes44 bytes{};
  PutInt(bytes, 0, c.saved_score);
  PutInt(bytes, 4, c.saved_difficulty);
  PutInt(bytes, 8, c.saved_question_no);
  PutInt(bytes, 12, c.saved_miss_count);
  // The block stays all zero, which DecodeWord turns away for want of the marker.
  if (!c.word || c.word->line < 0) return bytes;
  std::copy(std::begin(kWordMarker), std::end(kWordMarker), bytes.begin() + kWordBlock);
  PutInt(bytes, kWordBlock + 4, c.word->line);
  for (std::size_t code = 0; code < c.word->tried.size(); ++code) {
    // Code 10 sets bit 2 of byte 25. The array starts zeroed, so OR is enough.
    if (c.word->tried[code]) bytes[kTriedAt + code / 8] |= static_cast<unsigned char>(1u << (code % 8));
  }
  PutInt(bytes, kLineCheckAt, static_cast<std::int32_t>(c.word->line_check));
  // Has to be the last write, as it covers everything else in the block.
  PutInt(bytes, kBlockCheckAt, static_cast<std::int32_t>(BlockCheck(bytes)));
  return bytes;
}

}  // namespace store

// The records in force serve as the fallback for a short file. When nothing could be read they
// stay untouched and 1 is returned.
int TForm1::ReadRecords() {
  const auto bytes = ReadFileBytes(save_dir + files::kRecords, store::kFileSize);
  if (!bytes) return 1;
  records = store::DecodeRecords(*bytes, records);
  return 0;
}

void TForm1::WriteRecords() {
  // Built before the file is touched: a date text that is not a number leaves the old file whole.
  const store::Bytes44 bytes = store::EncodeRecords(records);
  WriteFileAtomically(save_dir + files::kRecords, bytes.data(), bytes.size());
}
