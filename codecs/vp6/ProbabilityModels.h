#pragma once
// The probability models that encoder and decoder keep in step: coefficient tokens, macroblock
// modes and motion vectors (probabilities of the 0 branch, 1..255).

#include <cstdint>

#include "codecs/vp6/ModelTables.h"

namespace vp6 {

struct CoefficientModel {
  std::uint8_t dc[kPlaneTypes][11];
  std::uint8_t ac[kPlaneTypes][kTokenContexts][kCoefficientBands][11];
  std::uint8_t run[2][14];
  std::uint8_t dcContext[kPlaneTypes][3][5];  // by (above + left) nonzero flags
  std::uint8_t scanBands[64];                 // the band assignment this frame codes with
  std::uint8_t decoderScanBands[64];          // the assignment a decoder holds before this frame
};

struct ModeModel {
  std::uint8_t s0[kModeContexts][kModeCount];  // "same as the previous mode" statistics
  std::uint8_t s1[kModeContexts][kModeCount];  // "different mode" statistics
  std::uint8_t same[kModeContexts][kModeCount];  // by previous mode
  std::uint8_t node[kModeContexts][kModeCount][9];
};

// Per component (0 = x, 1 = y), in update order.
enum VectorProbability {
  kVectorLongForm = 0,
  kVectorSign = 1,
  kVectorShortTree = 2,  // 7 entries
  kVectorLongBits = 9,   // 8 entries, by bit position
};
struct VectorModel {
  std::uint8_t probabilities[2][kVectorProbabilities];
};

// Key-frame defaults: mode statistics, vector model, 128 for every token probability, the default
// run probabilities and scan bands.
void ResetKeyFrameModels(CoefficientModel& coefficients, ModeModel& modes, VectorModel& vectors);
// same[][] and node[][][] from the statistics.
void ComputeModeProbabilities(ModeModel& model);
// dcContext from the DC token probabilities.
void ComputeDcContextProbabilities(CoefficientModel& model);

}  // namespace vp6
