#pragma once
// Reading side of the macroblock-mode and vector syntax: model updates, modes and vector
// differences, all from the first partition's boolean decoder.

#include "codecs/vp6/BoolDecoder.h"
#include "codecs/vp6/ProbabilityModels.h"

namespace vp6 {

int ReadModeModelDelta(BoolDecoder& decoder);
// Ends with the derived mode probabilities.
void ReadModeModelUpdates(BoolDecoder& decoder, ModeModel& model);
void ReadVectorModelUpdates(BoolDecoder& decoder, VectorModel& model);
int ReadMacroblockMode(BoolDecoder& decoder, const ModeModel& model, int previousMode, int context);
int ReadSubblockMode(BoolDecoder& decoder);
// The signed difference of one component (0 = x, 1 = y) from its predictor.
int ReadVectorComponent(BoolDecoder& decoder, const VectorModel& model, int component);
// A 7-bit update value: doubled, 0 standing for 1.
std::uint8_t ReadProbabilityUpdate(BoolDecoder& decoder);

}  // namespace vp6
