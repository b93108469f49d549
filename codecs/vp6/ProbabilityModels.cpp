/*
 * Sets the key-frame defaults and derives the probabilities that follow from them. The mode tree
 * comes from the s0 and s1 statistics and the DC context table from the DC token probabilities.
 * Both are stored results, so they must be computed again whenever their inputs change.
 */
#include "codecs/vp6/ProbabilityModels.h"

#include <algorithm>
#include <cstring>

namespace vp6 {
namespace {

constexpr std::uint8_t kDefaultVectorModel[2][kVectorProbabilities] = {
    {162, 128, 225, 146, 172, 147, 214, 39, 156, 247, 210, 135, 68, 138, 220, 239, 246},
    {164, 128, 204, 170, 119, 235, 140, 230, 228, 244, 184, 201, 44, 173, 221, 239, 253},
};

// Gives 1..255 as long as part does not exceed whole: 0 gives 1, and 300 of 400 gives 1 + 76500 /
// 401 = 191. The added 1 also avoids a division by zero.
std::uint8_t Node(std::uint32_t part, std::uint32_t whole) {
  return static_cast<std::uint8_t>(1 + 255 * part / (1 + whole));
}

}  // namespace

void ResetKeyFrameModels(CoefficientModel& coefficients, ModeModel& modes, VectorModel& vectors) {
  std::memset(coefficients.dc, 128, sizeof coefficients.dc);
  std::memset(coefficients.ac, 128, sizeof coefficients.ac);
  std::memcpy(coefficients.run, kDefaultRunProbs, sizeof coefficients.run);
  std::memcpy(coefficients.scanBands, kDefaultScanBands, sizeof coefficients.scanBands);
  // Both assignments start out equal.
  std::memcpy(coefficients.decoderScanBands, kDefaultScanBands, sizeof coefficients.decoderScanBands);
  // Has to follow the fill of dc, which it reads.
  ComputeDcContextProbabilities(coefficients);
  for (int c = 0; c < kModeContexts; ++c) {
    std::memcpy(modes.s1[c], kDefaultModeStatistics[c][0], kModeCount);
    std::memcpy(modes.s0[c], kDefaultModeStatistics[c][1], kModeCount);
  }
  ComputeModeProbabilities(modes);
  std::memcpy(vectors.probabilities, kDefaultVectorModel, sizeof vectors.probabilities);
}

void ComputeModeProbabilities(ModeModel& model) {
  for (int c = 0; c < kModeContexts; ++c) {
    for (int p = 0; p < kModeCount; ++p) {
      std::uint32_t w[kModeCount];
      // Mode p gets no weight because the same flag already covers a repeat. The factor 100 keeps
      // the 1 added in Node small beside the counts.
      for (int m = 0; m < kModeCount; ++m) w[m] = m == p ? 0 : 100u * model.s1[c][m];
      const std::uint32_t s0 = model.s0[c][p];
      // Falls as s0 grows: s0 = 30, s1 = 10 gives 255 - 7650 / 41 = 69. The result stays within
      // 1..255.
      model.same[c][p] = static_cast<std::uint8_t>(255 - 255 * s0 / (1 + s0 + model.s1[c][p]));
      const std::uint32_t w02 = w[0] + w[2], w34 = w[3] + w[4], w0234 = w02 + w34;
      const std::uint32_t w17 = w[1] + w[7], w56 = w[5] + w[6], w89 = w[8] + w[9];
      const std::uint32_t w5689 = w56 + w89, w156789 = w17 + w5689;
      std::uint8_t* node = model.node[c][p];
      // The root parts modes 0, 2, 3, 4 from the other six; each later node gives the share of its
      // first branch within its own group.
      node[0] = Node(w0234, w0234 + w156789);
      node[1] = Node(w02, w0234);
      node[2] = Node(w17, w156789);
      node[3] = Node(w[0], w02);
      node[4] = Node(w[3], w34);
      node[5] = Node(w[1], w17);
      node[6] = Node(w56, w5689);
      node[7] = Node(w[5], w56);
      node[8] = Node(w[8], w89);
    }
  }
}

void ComputeDcContextProbabilities(CoefficientModel& model) {
  for (int plane = 0; plane < kPlaneTypes; ++plane)
    for (int c = 0; c < 3; ++c)
      for (int k = 0; k < 5; ++k) {
        const int a = kDcContextCoefficients[k][c][0];
        const int b = kDcContextCoefficients[k][c][1];
        // A rounded linear fit: dc = 128, a = 200, b = 10 gives (25728 >> 8) + 10 = 110. The clamp
        // keeps 0 out, which is no valid probability.
        model.dcContext[plane][c][k] =
            static_cast<std::uint8_t>(std::clamp(((model.dc[plane][k] * a + 128) >> 8) + b, 1, 255));
      }
}

}  // namespace vp6
