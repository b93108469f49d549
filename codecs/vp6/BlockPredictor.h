#pragma once
// Motion-compensated prediction of one 8x8 block as a decoder forms it: the filter choice of the
// frame, and with the prediction loop filter on, the edge-filtered copy of the reference area.
// Runs on the routine slots, so the prediction filters and encoder kernels must be selected first.

#include <cstdint>

namespace vp6 {

// The frame settings that choose a prediction filter.
struct PredictionFilterSettings {
  bool advancedProfile = false;
  int filterMode = 0;                   // advanced profile: 0 bilinear, 1 bicubic, 2 automatic
  int maxVectorLength = 0;              // automatic mode: 1..7 limits bicubic to short vectors; 0 no limit
  std::uint32_t varianceThreshold = 0;  // automatic mode: bicubic only on blocks this busy; 0 always
  int filterSelection = 0;              // bicubic filter set, advanced profile
  int quantizerIndex = 0;               // of the frame, for the edge filter
};

// luma vectors are quarter pixels, chroma vectors eighth pixels.
struct PredictedBlock {
  const std::uint8_t* reference = nullptr;  // the block's own position in the reference plane
  int stride = 0;
  int x = 0, y = 0;
  bool luma = true;
};

// 64 values, 8 a row.
using PredictBlockFn = void (*)(const PredictionFilterSettings& settings, const PredictedBlock& block,
                                std::int16_t* out);
// Prediction loop filter off: bilinear, straight from the reference.
void PredictBlockPlain(const PredictionFilterSettings& settings, const PredictedBlock& block, std::int16_t* out);
// The decoder's prediction with the loop filter off: straight from the reference, with the frame's
// filter choice.
void PredictBlockUnfiltered(const PredictionFilterSettings& settings, const PredictedBlock& block, std::int16_t* out);
// Prediction loop filter on: from the edge-filtered copy, with the frame's filter choice.
void PredictBlockFiltered(const PredictionFilterSettings& settings, const PredictedBlock& block, std::int16_t* out);

// A vector component in full pixels, rounded toward zero (shift 2 luma, 3 chroma).
int FullPixelOffset(int component, int shift);
// The filter's second pointer: a pixel toward x where x has a fraction (x & mask), a line toward y where y has.
const std::uint8_t* SecondFilterPointer(const std::uint8_t* first, int stride, int x, int y, int mask);

// Copies the 12x12 area from two rows above and two columns left of the full-pixel position
// (xi, yi) into scratch (16-byte lines) and smooths the reference's 8-pixel grid edges that pass
// through the predicted block. Returns the block's position in the copy.
inline constexpr int kScratchStride = 16;
inline constexpr int kScratchSize = kScratchStride * 12;
const std::uint8_t* FetchEdgeFilteredPredictor(const std::uint8_t* block, int stride, int xi, int yi,
                                               int quantizerIndex, std::uint8_t* scratch);

// Over the 16 pixels at even rows and columns of an 8x8 block: (16 x sum of x^2 - (sum of x)^2) >> 8.
std::uint32_t SubsampledBlockVariance(const std::uint8_t* p, int stride);

}  // namespace vp6
