#pragma once
// The frame body: model updates and per-frame tables, then every coded macroblock of the bordered
// grid in raster order (modes and vectors, tokens, DC prediction, inverse transforms and
// reconstruction).

#include "codecs/vp6/DecoderState.h"

namespace vp6 {

// Sizes the working frame, grid and DC contexts for a coded size in pixels (multiples of 16).
void SetDecoderGeometry(DecoderState& decoder, int width, int height);
// Points the six block records at the macroblock in coded (row, column).
void SetUpMacroblockBlocks(DecoderState& decoder, int codedRow, int codedColumn);

// After a successful header parse; false when the frame cannot be decoded (its bits ran out, or a
// vector reaches outside the reference planes).
bool DecodeFrameMacroblocks(DecoderState& decoder);
void DecodeMacroblock(DecoderState& decoder, int row, int column);
void ReadMacroblockModeAndVectors(DecoderState& decoder, int row, int column);
// mode: InterNewVector or GoldenNewVector.
MotionVector ReadVector(DecoderState& decoder, int mode);
void PredictBlockDc(DecoderState& decoder);
void InverseTransformMacroblock(DecoderState& decoder);

}  // namespace vp6
