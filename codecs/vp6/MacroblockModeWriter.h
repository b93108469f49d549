#pragma once
// Boolean coding of a macroblock's mode and vectors (inter frames).

#include "codecs/vp6/BitstreamEncoder.h"

namespace vp6 {

// The mode after previousMode in context, with the mode model's probabilities.
void WriteMacroblockMode(BoolEncoder& coder, const ModeModel& model, int previousMode, int context, int mode);
// Mode and vectors of the macroblock at (row, column) of the grid, into the first partition.
void WriteMacroblockModes(BitstreamEncoder& encoder, int row, int column);
// Both components relative to the search predictor of mode's reference frame.
void WriteVector(BitstreamEncoder& encoder, int x, int y, int mode);
void WriteVectorComponent(BoolEncoder& coder, const VectorModel& model, int component, int value, int predictor);

}  // namespace vp6
