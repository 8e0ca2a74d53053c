// Pure rules of the screen that tests and benchmarks reach directly.
#pragma once

#include "platform/surface.h"

/// Width in pixels of the first `count` bars of the miss meter (0..20 bars, 173 pixels in all).
int MissMeterWidth(int count);

/// The figure's pictures on the parts sheet, each 108 x 148.
enum class FigureFrame { kRest, kCalm, kWorried, kStruggleA, kStruggleB, kFallenA, kFallenB, kCheer };

/// Ticks between two frame changes for a phase and miss count.
int FigurePace(int phase, int miss_count);
/// The frame shown for a phase, miss count and the alternating anim_frame flag.
FigureFrame ChooseFigureFrame(int phase, int miss_count, int anim_frame);
/// Where a frame lies on the parts sheet.
Rect FigureFrameRect(FigureFrame frame);
