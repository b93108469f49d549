#pragma once
// The decoder's diagnostic overlays: a line of frame statistics, or every macroblock's mode.

#include "codecs/vp6/DecoderState.h"

namespace vp6 {

// At 48 rows and 48 columns into the bordered luma plane of `frame`.
void DrawFrameStatistics(const DecoderState& decoder, BorderedFrame& frame);
// The mode of every macroblock of the bordered grid at row 16 r + 5, column 16 c + 5.
void DrawMacroblockModes(const DecoderState& decoder, BorderedFrame& frame);

}  // namespace vp6
