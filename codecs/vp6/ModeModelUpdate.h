#pragma once
// Per-frame choice and update of the macroblock-type statistics, written into the first partition.

#include "codecs/vp6/BitstreamEncoder.h"

namespace vp6 {

// Picks a predefined set and statistic deltas from this frame's mode counts, writes them and
// recomputes the mode probabilities.
void UpdateModeModels(BitstreamEncoder& encoder);
// d: a multiple of 4, |d| <= 255.
void WriteModeModelDelta(BoolEncoder& coder, int d);
int ModeModelDeltaCost(int d);

}  // namespace vp6
