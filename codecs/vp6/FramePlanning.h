#pragma once
// The per-frame plans of one context before its coding: the inter target with the buffer
// adjustment and floor, the motion figures and golden boost, the prediction options of the frame
// header, the resample level, and the quantizer average.

#include <cstdint>

#include "codecs/vp6/BitstreamEncoder.h"
#include "codecs/vp6/RateControlState.h"

namespace vp6 {

// (bit rate - frame rate x key budget / KeyFrameFrequency) / frame rate, 1 when the key share
// is not below the bit rate.
double InterFrameTarget(const RateSettings& settings);

// This inter frame's target and current floor from the buffer model.
void PlanInterTarget(RateControlState& state, const RateSettings& settings);

// The modes' macroblock counts (by MacroblockMode) and vector sums of the last frame.
struct FrameMotion {
  int modeCounts[10] = {};
  int macroblocks = 1;
  std::int64_t vectors = 0;
  std::int64_t sumX = 0, sumY = 0;
  std::int64_t sumAbsX = 0, sumAbsY = 0;
  std::int64_t sumSquaresX = 0, sumSquaresY = 0;
};
struct MotionFigures {
  int motionPercent = 0;
  int newVectorPercent = 0;
  int vectorSize = 0;
  int varX = 0;
  int varY = 0;
  int figure = 0;  // at most 31
};
// `quantizerForm` takes the new-vector percentage of the frame quantizer's golden rule, which
// subtracts InterNoVector only.
MotionFigures ComputeMotionFigures(const FrameMotion& motion, bool quantizerForm = false);
int GoldenBoost(int newVectorPercent, double intraError, double interError, int smoothedGoldenPercent,
                int smoothedQuantizer);
// 100 - intra macroblocks x 100 / (2 x M / 3) (with M < 2: 100 - intra x 100).
int CodedPercent(int intraMacroblocks, int macroblocks);

// The prediction options by profile and version (`sharpness` gives version 8 its vector length);
// the refinement of a version 8 inter frame from its average vector length (x10), the Sharpness
// threshold and the quantizer. The vector length code is held to its 3 header bits: a decoder
// reads a larger one modulo 8, and 7 already admits every vector.
void BaseFilterInfo(FilterInfo& filter, int profile, int version, int sharpness, int codedWidth);
void RefineFilterInfo(FilterInfo& filter, int averageVectorLength, int sharpnessThreshold, int quantizer);
// 10 x the larger mean absolute vector component of the frame (quarter pels); 10 without vectors.
int AverageVectorLength(const FrameMotion& motion);

// Key path B: the resample level moves with the buffer (buffer model on, outside the second pass).
void MoveResampleLevel(RateControlState& state, const RateSettings& settings);

// After an inter frame that did not refresh the golden frame.
void UpdateQuantizerAverage(RateControlState& state, const RateSettings& settings);

}  // namespace vp6
