// Records-file bytes through the decoder, and back through the encoder: whatever the file held,
// what the game read must write out and read back the same.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/text.h"
#include "store/records.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

std::int32_t WordAt(const std::vector<unsigned char>& bytes, std::size_t offset) {
  std::uint32_t u = 0;
  for (std::size_t i = 0; i < 4; ++i) u |= static_cast<std::uint32_t>(bytes[offset + i]) << (8 * i);
  return static_cast<std::int32_t>(u);
}

bool IsIntegerText(const std::string& text) {
  std::int32_t ignored = 0;
  return TryStrToInt(text, ignored);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Past 44 bytes the input is two files: the first read at start-up over the defaults, the
  // rest read over what that gave. So short files meet held values other than the defaults.
  Records held;
  std::vector<unsigned char> file(data, data + size);
  if (size > store::kFileSize) {
    held = store::DecodeRecords(std::vector<unsigned char>(data, data + store::kFileSize), Records{});
    file.assign(data + store::kFileSize, data + size);
  }
  const Records r = store::DecodeRecords(file, held);

  // A field is read when all four of its bytes are in the file, and keeps what was held if not.
  const auto present = [&](std::size_t offset) { return file.size() >= offset + 4; };
  FUZZ_CHECK(r.high_score_kids == (present(0) ? WordAt(file, 0) : held.high_score_kids));
  FUZZ_CHECK(r.high_score_adult == (present(20) ? WordAt(file, 20) : held.high_score_adult));
  FUZZ_CHECK(r.difficulty == (present(40) ? WordAt(file, 40) : held.difficulty));
  // Date numbers become two characters each; a year is two of them.
  using Part = std::string (*)(const Records&);
  const std::pair<std::size_t, Part> date_parts[] = {
      {4, [](const Records& x) { return x.kids_hs_year.substr(0, 2); }},
      {8, [](const Records& x) { return x.kids_hs_year.substr(2); }},
      {12, [](const Records& x) { return x.kids_hs_month; }},
      {16, [](const Records& x) { return x.kids_hs_day; }},
      {24, [](const Records& x) { return x.adult_hs_year.substr(0, 2); }},
      {28, [](const Records& x) { return x.adult_hs_year.substr(2); }},
      {32, [](const Records& x) { return x.adult_hs_month; }},
      {36, [](const Records& x) { return x.adult_hs_day; }},
  };
  for (const auto& [offset, part] : date_parts) {
    const std::string text = part(r);
    FUZZ_CHECK(text.size() == 2 && IsIntegerText(text));
    FUZZ_CHECK(text == (present(offset) ? PadLeftZeros(std::to_string(WordAt(file, offset)), 2) : part(held)));
  }

  store::Bytes44 bytes{};
  try {
    bytes = store::EncodeRecords(r);
  } catch (const ConversionError&) {
    FUZZ_CHECK(!"a record the game read could not be written back");
  }
  const std::vector<unsigned char> written(bytes.begin(), bytes.end());
  const Records again = store::DecodeRecords(written, Records{});
  FUZZ_CHECK(again == r);
  const store::Bytes44 rewritten = store::EncodeRecords(again);
  FUZZ_CHECK(rewritten == bytes);
  return 0;
}
