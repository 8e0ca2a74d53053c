// The continuation file: the game to resume at the next start.
#include "game/form1.h"
#include "platform/files.h"
#include "store/records.h"

int TForm1::ReadContinuation() {
  const auto bytes = ReadFileBytes(save_dir + files::kContinuation, store::kFileSize);
  if (!bytes) return 1;
  kept_game = store::DecodeContinuation(*bytes, kept_game);
  return 0;
}

void TForm1::WriteContinuation() {
  const store::Bytes44 bytes = store::EncodeContinuation(kept_game);
  WriteFileAtomically(save_dir + files::kContinuation, bytes.data(), bytes.size());
}
