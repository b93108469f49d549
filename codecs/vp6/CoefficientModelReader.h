#pragma once
// Reading side of the coefficient model updates, and the Huffman tables a Huffman-token frame
// decodes with.

#include "codecs/vp6/BoolDecoder.h"
#include "codecs/vp6/DecoderState.h"
#include "codecs/vp6/ProbabilityModels.h"

namespace vp6 {

// DC, scan-band, zero-run and AC updates; ends with the derived DC context probabilities. On key
// frames a node that is not sent takes the value last read for that node in this frame, or 128.
void ReadCoefficientModelUpdates(BoolDecoder& decoder, CoefficientModel& model, bool keyFrame);
void BuildTokenHuffmanTables(const CoefficientModel& model, TokenHuffmanTables& tables);

}  // namespace vp6
