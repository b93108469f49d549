#pragma once
// Tables of the rate control, by quantizer index 0 (coarsest) .. 63 (finest).

#include <array>

namespace vp6 {

inline constexpr int kRateIndexCount = 64;
using RateTable = std::array<int, kRateIndexCount>;

// Golden boost in sixteenths, by golden percentage.
extern const RateTable kGoldenBoostTable;
// Quality weight per mille.
extern const RateTable kQualityTable;
// Quantizer offsets of key and golden frames.
extern const RateTable kKeyQuantizerTable;
extern const RateTable kGoldenQuantizerTable;
// Bicubic filter limits of the prediction options: maximum vector length and least threshold.
extern const RateTable kVectorLimitTable;
extern const RateTable kVarianceThresholdTable;

inline int ClampIndex(int index) { return index < 0 ? 0 : index > 63 ? 63 : index; }

}  // namespace vp6
