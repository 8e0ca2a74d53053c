// The eight sound cues of the game, each a recipe that returns its mastered mono track.
#pragma once

#include <span>

#include "synth.h"

namespace cues {

/// One cue: the file name the game plays it by, and the recipe that makes it.
struct Cue {
  const char* file;
  synth::Track (*make)();
};

/// All eight cues, in the order the tool writes them.
std::span<const Cue> All();

}  // namespace cues
