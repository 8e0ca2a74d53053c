// Pure rules of the screen that tests and benchmarks reach directly.
#pragma once

#include "game/rules.h"
#include "platform/surface.h"

/// Width in pixels of the first `count` bars of the miss meter (0..20 bars, 173 pixels in all).
int MissMeterWidth(int count);

/// The figure's pictures on the parts sheet, each 108 x 148.
enum class FigureFrame { kRest, kCalm, kWorried, kStruggleA, kStruggleB, kFallenA, kFallenB, kCheer };

/// Ticks between two frame changes for a phase and miss count.
int FigurePace(Phase phase, int miss_count);
/// The frame shown for a phase and miss count: `second` (TForm1::anim_frame, flipped at every
/// frame change) picks which of the mood's two frames.
FigureFrame ChooseFigureFrame(Phase phase, int miss_count, bool second);
/// Where a frame lies on the parts sheet.
Rect FigureFrameRect(FigureFrame frame);
