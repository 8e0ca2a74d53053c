// Continuation-file bytes through the decoder and back: the four fields survive a round trip,
// the reserved bytes are written as zeros unless they hold a word, a word block read back is
// written again byte for byte, and a short file keeps what the game held.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "store/records.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

std::int32_t WordAt(const std::vector<unsigned char>& bytes, std::size_t offset) {
  std::uint32_t u = 0;
  for (std::size_t i = 0; i < 4; ++i) u |= static_cast<std::uint32_t>(bytes[offset + i]) << (8 * i);
  return static_cast<std::int32_t>(u);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Continuation held;
  std::vector<unsigned char> file(data, data + size);
  if (size > store::kFileSize) {
    held = store::DecodeContinuation(std::vector<unsigned char>(data, data + store::kFileSize), {});
    file.assign(data + store::kFileSize, data + size);
  }
  const Continuation c = store::DecodeContinuation(file, held);
  const std::int32_t fields[4] = {c.saved_score, c.saved_difficulty, c.saved_question_no, c.saved_miss_count};
  const std::int32_t kept[4] = {held.saved_score, held.saved_difficulty, held.saved_question_no, held.saved_miss_count};
  for (std::size_t i = 0; i < 4; ++i) {
    FUZZ_CHECK(fields[i] == (file.size() >= 4 * i + 4 ? WordAt(file, 4 * i) : kept[i]));
  }

  const store::Bytes44 bytes = store::EncodeContinuation(c);
  if (!c.word) {
    for (std::size_t i = 16; i < store::kFileSize; ++i) FUZZ_CHECK(bytes[i] == 0);
  }
  const std::vector<unsigned char> written(bytes.begin(), bytes.end());
  FUZZ_CHECK(store::DecodeContinuation(written, {}) == c);
  if (file.size() >= store::kFileSize) {
    // A whole file comes out as it went in, but for reserved bytes that hold no word.
    const std::size_t same = c.word ? store::kFileSize : 16;
    FUZZ_CHECK(std::vector<unsigned char>(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(same)) ==
               std::vector<unsigned char>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(same)));
  }
  return 0;
}
