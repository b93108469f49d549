/*
 * Holds two separate calculations. One turns the share of new vectors into a rate multiplier,
 * which WeightsFor combines with the quantizer index into analysis weights. The other turns
 * measured times into a speed level, from which ApplySpeedLevel sets search thresholds and
 * routines, using the bin that HistogramIndex finds in the error histogram. The functions keep no
 * state of their own.
 */
#include "codecs/vp6/SpeedControl.h"

#include <algorithm>

namespace vp6 {
namespace {

constexpr int kWeight[64] = {300, 250, 200, 180, 170, 160, 150, 145, 140, 130, 120, 114, 110, 102, 98, 95,
                             90,  85,  80,  78,  76,  74,  72,  70,  68,  64,  62,  58,  56,  54,  52, 50,
                             49,  48,  47,  46,  45,  44,  43,  42,  41,  40,  39,  38,  37,  36,  35, 34,
                             33,  33,  32,  31,  30,  27,  24,  19,  17,  15,  12,  9,   7,   4,   2,  1};
constexpr int kPenaltyHead[8] = {250, 225, 210, 200, 195, 180, 165, 150};  // then the weight table
constexpr int kIntraBias[64] = {47, 46, 45, 40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25, 25, 24, 24,
                                23, 23, 22, 21, 21, 20, 19, 19, 18, 18, 17, 17, 17, 16, 16, 15, 15, 14, 14, 13, 13, 12,
                                12, 11, 11, 10, 9,  9,  9,  7,  6,  6,  5,  4,  4,  3,  3,  2,  1,  0,  0,  0};
constexpr int kIntraScaleTail[26] = {126, 122, 120, 118, 116, 114, 112, 110, 108, 106, 104, 102, 100,
                                     98,  94,  90,  88,  84,  80,  76,  72,  64,  56,  48,  32,  32};  // q 38..63
constexpr int kRate[11] = {650, 500, 400, 300, 250, 200, 150, 100, 75, 50, 50};

}  // namespace

int NewVectorShare(std::uint32_t newVectors, std::uint32_t vectorSlots) {
  if (vectorSlots == 0) return 0;
  // The product is taken in 64 bits so that large counts cannot wrap; 7 of 30 gives 2.
  return static_cast<int>(std::min<std::uint64_t>(10, newVectors * 10ull / vectorSlots));
}

int RateMultiplier(int share) { return kRate[std::clamp(share, 0, 10)]; }

// q must be 0 to 63, as it indexes the tables unchecked, and rateMultiplier must not be 0. For q 0
// and 650 the vector weight is 76800 / 650 = 118.
AnalysisWeights WeightsFor(int q, int rateMultiplier) {
  AnalysisWeights w;
  w.modeWeight = std::max(1, kWeight[q]);
  w.vectorWeight = kWeight[q] * 256 / rateMultiplier;
  w.intraBias = kIntraBias[q] * 4096;
  w.fourVectorPenalty = (q < 8 ? kPenaltyHead[q] : kWeight[q]) * 4096;
  w.intraScale = q < 38 ? 128 : kIntraScaleTail[q - 38];
  return w;
}

std::uint32_t ClampedMacroblockError(std::uint32_t error) { return std::clamp<std::uint32_t>(error / 256, 100, 20000); }

int FrameSpeedLevel(int level, std::uint32_t budget, std::uint32_t used, std::uint32_t& analysisAverage) {
  // Returning here also keeps the subtraction below from wrapping.
  if (used >= budget) return 16;
  if (analysisAverage == 0) return 4;
  const std::uint32_t spare = budget - used;
  if (spare < analysisAverage) {
    level += 3;
    analysisAverage = 0;
  }
  // Compared in 64 bits, since times above about 42.9 million would overflow when multiplied by
  // 100.
  if (static_cast<std::uint64_t>(spare) * 100 > static_cast<std::uint64_t>(analysisAverage) * 130) {
    level -= 1;
    analysisAverage = 0;
  }
  return std::clamp(level, 4, 16);
}

// A 24 x 20 grid at level 10 gives n = 20 x 16 x 4 = 1280, so the search stops at the bin where
// the running count passes 128.
int HistogramIndex(const std::uint32_t* histogram, int gridColumns, int gridRows, int level) {
  // Below level 7 the product is negative and, taken unsigned, no bin reaches it.
  const std::uint32_t n = static_cast<std::uint32_t>((gridColumns - 4) * (gridRows - 4) * (level - 6));
  std::uint32_t count = 0;
  int j = 0;
  for (; j < kErrorHistogramBins; ++j) {
    count += histogram[j];
    if (10u * count > n) break;
  }
  return j + 1;
}

void ApplySpeedLevel(int level, int histogramIndex, SearchThresholds& thresholds, SearchRoutines& routines) {
  // Starting from the defaults keeps a former level's thresholds from lingering when the level
  // drops.
  thresholds = SearchThresholds{};
  routines = SearchRoutinesForSpeed(level);
  if (level >= 3) thresholds.goldenNewVector = kThresholdNever;
  if (level >= 4) thresholds.subblockSearch = kThresholdNever;
  if (level >= 5) {
    thresholds.newVector = static_cast<std::uint32_t>(histogramIndex) << 17;
    // Even index 129 fits 32 bits after this shift; from index 32 on, the value reaches
    // kThresholdNever.
    thresholds.wideSearch = static_cast<std::uint32_t>(histogramIndex) << 23;
  }
  if (level >= 12) thresholds.wideSearch = kThresholdNever;
}

int SliceSpeedLevel(int level, std::uint32_t elapsed, std::uint32_t budget) {
  // Division truncates, so 12 goes to 10 and 7 to 5; repeated calls can reach 0, below the minimum
  // of 4 in FrameSpeedLevel.
  if (elapsed < budget) return level * 10 / 12;
  return 2 * std::min(level, 16) + 2;
}

}  // namespace vp6
