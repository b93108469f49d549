#pragma once
// The trial-coding mode decision (QuickCompress 0 and 3): every candidate mode of a macroblock is
// predicted, transformed, quantised and costed without output, and wins on its rate-distortion
// cost, or on an error and a distortion both below half the best ones.

#include <cstdint>

#include "codecs/vp6/FrameAnalysis.h"

namespace vp6 {

// Decides every coded macroblock of the stream; adds to both sums.
void DecideFrameModes(StreamContext& context, FrameAnalysis& analysis, std::uint64_t& interErrorSum,
                      std::uint64_t& intraErrorSum);

struct TrialResult {
  std::uint32_t rd;
  std::uint32_t score;
  std::uint32_t distortion;
};
// A candidate wins on a lower rate-distortion cost, or with score and distortion both below half
// the best ones.
bool WinsTrial(const TrialResult& candidate, const TrialResult& best);

// The intra score scale (1/128) by quantizer index.
int IntraScoreScale(int quantizerIndex);

}  // namespace vp6
