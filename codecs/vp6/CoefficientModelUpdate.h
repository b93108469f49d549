#pragma once
// The coefficient part of a frame's model updates: DC, scan order, zero runs and AC tokens.

#include <cstdint>

#include "codecs/vp6/BitstreamEncoder.h"

namespace vp6 {

// Token-tree node probabilities from twelve token counts, with each node's left and right counts.
void ComputeTokenProbabilities(const std::uint32_t* counts, std::uint8_t* probabilities, std::uint32_t* zeros,
                               std::uint32_t* ones);
// Zero-run tree probabilities of both run sets from the run-length counts.
void ComputeRunProbabilities(const BitstreamEncoder& encoder, std::uint8_t probabilities[2][14],
                             std::uint32_t zeros[2][14], std::uint32_t ones[2][14]);

// Conditional updates of every coefficient probability (key and inter frames).
void WriteCoefficientModelUpdates(BitstreamEncoder& encoder);
// Error-resilient inter frames: a fixed set of leading probabilities is always sent, nothing else.
void WriteCoefficientModelRefresh(BitstreamEncoder& encoder);
// Error-resilient key frames: the models saved at the base key frame, sent again.
void WriteSavedCoefficientModels(BitstreamEncoder& encoder);
// The choice among the three writers by frame type and error resilience.
void WriteCoefficientModels(BitstreamEncoder& encoder);

}  // namespace vp6
