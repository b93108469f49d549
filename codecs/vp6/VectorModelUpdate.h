#pragma once
// The vector part of an inter frame: new vector probabilities from this frame's differences.

#include "codecs/vp6/BitstreamEncoder.h"

namespace vp6 {

void ComputeVectorModelProbabilities(BitstreamEncoder& encoder);
// Conditional updates of all 34 probabilities.
void WriteVectorModelUpdates(BitstreamEncoder& encoder);
// Error resilience: long-form and sign always sent, every other flag 0.
void WriteVectorModelRefresh(BitstreamEncoder& encoder);

}  // namespace vp6
