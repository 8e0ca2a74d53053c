// The hanging figure: every tick either does nothing or swaps it between the two frames of
// its mood, faster as the misses grow.
#include <cstdint>

#include "game/form1.h"
#include "view/layout.h"

namespace {
// The figure's moods by the misses of the word: calm, then worried, then struggling (faster
// still at the last miss before the fall), and fallen once the game is lost.
constexpr int kCalmUpTo = 10;
constexpr int kWorriedUpTo = 15;
constexpr int kLastMissBeforeTheFall = rules::kMissLimit - 1;
static_assert(kCalmUpTo < kWorriedUpTo && kWorriedUpTo + 1 < kLastMissBeforeTheFall,
              "the figure's moods must follow one another before the miss that ends the game");

// Ticks between two frame changes.
constexpr int kPaceAtRest = 8;
constexpr int kPaceWorried = 7;
constexpr int kPaceStruggling = 4;
constexpr int kPaceFrantic = 3;

// The tick count `ticks` after `tick`, counted in unsigned arithmetic, so years of ticking wrap
// around instead of overflowing.
std::int32_t TickAfter(std::int32_t tick, int ticks) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(tick) + static_cast<std::uint32_t>(ticks));
}
}  // namespace

int FigurePace(Phase phase, int miss_count) {
  if (phase == Phase::kSolved) return kPaceAtRest;
  if (miss_count <= kCalmUpTo) return kPaceAtRest;
  if (miss_count <= kWorriedUpTo) return kPaceWorried;
  if (miss_count < kLastMissBeforeTheFall) return kPaceStruggling;
  return kPaceFrantic;
}

FigureFrame ChooseFigureFrame(Phase phase, int miss_count, bool second) {
  if (phase == Phase::kSolved) return second ? FigureFrame::kCheer : FigureFrame::kRest;
  if (miss_count <= kCalmUpTo) return second ? FigureFrame::kCalm : FigureFrame::kRest;
  if (miss_count <= kWorriedUpTo) return second ? FigureFrame::kWorried : FigureFrame::kRest;
  if (miss_count < rules::kMissLimit) return second ? FigureFrame::kStruggleB : FigureFrame::kStruggleA;
  return second ? FigureFrame::kFallenA : FigureFrame::kFallenB;
}

Rect FigureFrameRect(FigureFrame frame) {
  switch (frame) {
    case FigureFrame::kRest:
      return RectAt(219, 5, 108, 148);
    case FigureFrame::kCalm:
      return RectAt(0, 290, 108, 148);
    case FigureFrame::kWorried:
      return RectAt(108, 290, 108, 148);
    case FigureFrame::kStruggleA:
      return RectAt(216, 290, 108, 148);
    case FigureFrame::kStruggleB:
      return RectAt(324, 290, 108, 148);
    case FigureFrame::kFallenA:
      return RectAt(432, 290, 108, 148);
    case FigureFrame::kFallenB:
      return RectAt(0, 438, 108, 148);
    case FigureFrame::kCheer:
      return RectAt(108, 438, 108, 148);
  }
  return RectAt(219, 5, 108, 148);
}

int TForm1::QuietTicksComing() const {
  if (fatal_error) return 0;
  // The figure changes at the tick that brings the count to a multiple of the pace: at most a
  // pace away.
  const int pace = FigurePace(phase, miss_count);
  for (int quiet = 0; quiet < pace; ++quiet) {
    if (TickAfter(anim_tick, quiet + 1) % pace == 0) return quiet;
  }
  return 0;
}

void TForm1::PassQuietTicks(int ticks) {
  if (ticks > 0) anim_tick = TickAfter(anim_tick, ticks);
}

void TForm1::Timer_animeTimer() {
  // A start-up that could not load its questions closes here, at the first tick.
  if (fatal_error) {
    host.StopTimer();
    host.CloseMainWindow();
    return;
  }
  anim_tick = TickAfter(anim_tick, 1);
  const int pace = FigurePace(phase, miss_count);
  if (anim_tick % pace != 0) return;
  const FigureFrame frame = ChooseFigureFrame(phase, miss_count, anim_frame);
  anim_frame = !anim_frame;
  if ((frame == FigureFrame::kFallenA || frame == FigureFrame::kFallenB) && hang_sound_pending) {
    PlaySoundCue("hang.wav");
    hang_sound_pending = false;
  }
  CopyParts(219, 5, FigureFrameRect(frame));
}
