#pragma once
// Motion-compensated prediction of one 8x8 block into 16-bit values, exactly as the decoder forms it.

#include <cstdint>

#include "codecs/vp6/LoopFilter.h"
#include "codecs/vp6/MacroblockGrid.h"
#include "codecs/vp6/SubpelPrediction.h"

namespace vp6 {

// The frame's prediction options (frame header).
struct BlockPredictionOptions {
  bool advancedProfile = false;
  int filterMode = 0;  // 0 bilinear, 1 bicubic, 2 automatic
  int maxVectorLength = 0;  // 1..7 limits bicubic taps to short vectors; 0 no limit
  int varianceThreshold = 0;  // automatic mode: bicubic only on blocks at least this varied
  int filterSelection = 0;    // bicubic tap set 0..15
  int quantizerIndex = 0;     // edge filter strength
};

// The prediction kernels chosen once for the processor (plain members under LV_SIMD=plain).
struct PredictionKernels {
  PredictSubpel8x8Fn PredictSubpel8x8 = nullptr;
  PredictionEdgeFilterFn PredictionEdgeFilterCols = nullptr;
  PredictionEdgeFilterFn PredictionEdgeFilterRows = nullptr;
};
const PredictionKernels& PredictionKernelSlots();
void SelectPredictionKernels();

// reference: the block's own position in the reference plane. shift 2 (luma, quarter pel) or 3
// (chroma, eighth pel).
using PredictBlockFn = void (*)(const BlockPredictionOptions& options, const std::uint8_t* reference, int stride,
                                MotionVector vector, int shift, bool luma, std::int16_t* prediction);
// Prediction loop filter off: bilinear taps only.
void PredictBlockPlain(const BlockPredictionOptions& options, const std::uint8_t* reference, int stride,
                       MotionVector vector, int shift, bool luma, std::int16_t* prediction);
// Prediction loop filter on: the reference's 8-pixel edges are smoothed first (advanced profile),
// luma taps by the frame's filter mode.
void PredictBlockFiltered(const BlockPredictionOptions& options, const std::uint8_t* reference, int stride,
                          MotionVector vector, int shift, bool luma, std::int16_t* prediction);

// Over the 16 pixels at even rows and columns of an 8x8 block: (16 x sum of squares - sum^2) >> 8.
std::uint32_t SubsampledBlockVariance(const std::uint8_t* block, int stride);

}  // namespace vp6
