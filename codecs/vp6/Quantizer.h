#pragma once
// The quantizer record of a stream context: quantiser and dequantisation fields for one index.

#include <cstdint>

namespace vp6 {

inline constexpr int kQuantizerCount = 64;  // index 0 coarsest .. 63 finest

// The VP6 dequantisation tables (the quantiser steps are four times these).
extern const std::int16_t kDcQuant[kQuantizerCount];
extern const std::int16_t kAcQuant[kQuantizerCount];

struct alignas(16) QuantizerRecord {
  std::int32_t quantizerIndex = 0;
  std::int32_t lastPreparedIndex = -1;  // none yet
  std::int32_t dcMultiplier = 0;        // 65536 / DC step, rounded
  std::int32_t acMultiplier = 0;        // 65536 / AC step, rounded
  std::int32_t dcRounding = 0;
  std::int32_t acRoundingLuma = 0;
  std::int32_t acRoundingChroma = 0;
  std::int32_t dcZeroBin = 0;
  std::int32_t acZeroBinBase = 0;
  std::int32_t zeroBinIncrease[64] = {};  // by the current zero run length
  // The narrowest AC bin of any run (base plus the least increase); 0 leaves the SIMD members no
  // short cut.
  std::int32_t acZeroBinFloor = 0;
  alignas(16) std::int16_t acRoundingLanes[8] = {};
  alignas(16) std::int16_t acMultiplierLanes[8] = {};
  // Entry 0 the DC step, every other entry the AC step.
  alignas(16) std::int16_t dequantFactors[64] = {};
};

// Derives the quantiser fields from the record's quantizer index (0..63).
void PrepareQuantizer(QuantizerRecord& record);
// Fills the dequantisation factors for the record's quantizer index.
void SetupDequantization(QuantizerRecord& record);
// Prepares the record when its index differs from the one last prepared.
void UpdateQuantizer(QuantizerRecord& record);

}  // namespace vp6
