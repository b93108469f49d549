#pragma once
// The motion search's measure of a vector: the variance of the difference between the source and
// the bilinear prediction of each 8x8 luma block. Runs on the routine slots.

#include <cstdint>

namespace vp6 {

// A quarter-pixel luma vector's two filter pointers: the full-pixel position (rounded toward
// zero) and the one a pixel further in x and a line further in y where those have a fraction.
struct ReferencePointers {
  const std::uint8_t* first;
  const std::uint8_t* second;
};
ReferencePointers VectorReferencePointers(const std::uint8_t* reference, int stride, int x, int y);

// source and reference at the block's position; vector (x, y) in quarter pixels.
struct ErrorBlock {
  const std::uint8_t* source = nullptr;
  int sourceStride = 0;
  const std::uint8_t* reference = nullptr;
  int referenceStride = 0;
};

// Bilinear: the prediction from the reference as it is.
std::uint32_t BlockPredictionError(const ErrorBlock& block, int x, int y);
// Edge-aware: from the reference area copied and edge-filtered as the final prediction does.
std::uint32_t BlockPredictionErrorEdgeAware(const ErrorBlock& block, int x, int y, int quantizerIndex);

// The four 8x8 luma blocks of a macroblock (block at its top-left); each error also goes to blockErrors.
using PredictMacroblockErrorFn = std::uint32_t (*)(const ErrorBlock& macroblock, int x, int y, int quantizerIndex,
                                                   std::uint32_t* blockErrors);
std::uint32_t PredictMacroblockErrorBilinear(const ErrorBlock& macroblock, int x, int y, int quantizerIndex,
                                             std::uint32_t* blockErrors);
std::uint32_t PredictMacroblockErrorEdgeAware(const ErrorBlock& macroblock, int x, int y, int quantizerIndex,
                                              std::uint32_t* blockErrors);

}  // namespace vp6
