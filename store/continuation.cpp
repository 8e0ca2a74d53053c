// The continuation file: the game to resume at the next start.
#include "game/form1.h"
#include "platform/files.h"
#include "store/records.h"

int TForm1::ReadContinuation() {
  const auto bytes = ReadFileBytes(save_dir + files::kContinuation, store::kFileSize);
  if (!bytes) return 1;
  const store::Continuation c = store::DecodeContinuation(
      *bytes, {saved_score, saved_difficulty, saved_question_no, saved_miss_count});
  saved_score = c.saved_score;
  saved_difficulty = c.saved_difficulty;
  saved_question_no = c.saved_question_no;
  saved_miss_count = c.saved_miss_count;
  return 0;
}

void TForm1::WriteContinuation() {
  const store::Bytes44 bytes =
      store::EncodeContinuation({saved_score, saved_difficulty, saved_question_no, saved_miss_count});
  WriteFileAtomically(save_dir + files::kContinuation, bytes.data(), bytes.size());
}
