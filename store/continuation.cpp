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
  // Once the player said not to keep the game, no later write keeps it: a card turn the quit
  // was clicked in goes on after the answer and writes the game as it stands, and a crash
  // before the close would otherwise bring back a game the player gave up.
  Continuation kept = kept_game;
  if (keep_declined) {
    kept.saved_score = 0;
    kept.word.reset();
  }
  const store::Bytes44 bytes = store::EncodeContinuation(kept);
  WriteFileAtomically(save_dir + files::kContinuation, bytes.data(), bytes.size());
}
