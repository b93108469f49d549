#pragma once
// Nearest and near vectors of a macroblock from its coded neighbours.

#include "codecs/vp6/BitstreamEncoder.h"

namespace vp6 {

// reference: 1 last frame, 2 golden frame. Stores the candidates in encoder.candidates[reference]
// and returns the mode context (meaningful for the last frame): 0 near found, 1 no nearest,
// 2 nearest only.
int FindVectorCandidates(BitstreamEncoder& encoder, int row, int column, int reference);
// The same into found, reading only the grid (for analyses that keep candidates of their own).
int FindVectorCandidates(const MacroblockGrid& grid, int row, int column, int reference, VectorCandidates& found);

// The predictor of a new vector: the nearest of its reference frame when found at one of the two
// closest positions, else zero.
MotionVector SearchPredictor(const BitstreamEncoder& encoder, int reference);
MotionVector SearchPredictor(const VectorCandidates& candidates);

}  // namespace vp6
