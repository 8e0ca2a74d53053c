// Every cue of the game is started here, by its bare file name.
#include "game/form1.h"

void TForm1::PlaySoundCue(const std::string& name) {
  if (!sound_on) return;  // sound off: nothing is played and no file is touched
  try {
    host.PlaySound(base_dir + name);
  } catch (...) {
    // A cue never fails towards the game.
  }
}
