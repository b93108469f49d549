#pragma once
// The analysis pass's per-frame weights by quantizer index and new-vector share, and the real-time
// speed control: a speed level from the measured times, and what each level switches off.

#include <cstdint>

#include "codecs/vp6/MotionSearch.h"

namespace vp6 {

inline constexpr std::uint32_t kThresholdNever = 1u << 28;
inline constexpr int kErrorHistogramBins = 128;

// new vectors x 10 / vector slots (0..10); 0 without slots.
int NewVectorShare(std::uint32_t newVectors, std::uint32_t vectorSlots);
// 650 at share 0 (also without slots) down to 50 at shares 9 and 10.
int RateMultiplier(int share);

struct AnalysisWeights {
  int modeWeight = 1;    // multiplies mode bit costs
  int vectorWeight = 0;  // multiplies vector bit costs (plus error / 8192)
  int intraBias = 0;
  int fourVectorPenalty = 0;
  int intraScale = 128;  // 1/128
};
AnalysisWeights WeightsFor(int quantizerIndex, int rateMultiplier);

// clamp(error / 256, 100, 20000): what one macroblock adds to an error sum.
std::uint32_t ClampedMacroblockError(std::uint32_t error);

// The searches' thresholds and routines of one speed level.
struct SearchThresholds {
  std::uint32_t newVector = 102400;
  std::uint32_t goldenNewVector = 163840;
  std::uint32_t wideSearch = 4096000;
  std::uint32_t subblockSearch = 204800;
  std::uint32_t subblockWide = kThresholdNever;
};

// Speed level of a frame: budget and used in microseconds; analysisAverage is cleared when the
// level moves.
int FrameSpeedLevel(int level, std::uint32_t budget, std::uint32_t used, std::uint32_t& analysisAverage);
// index = the first bin whose running count c has 10 x c > N (unsigned), 128 when none, plus 1;
// N = (grid columns - 4) x (grid rows - 4) x (level - 6).
int HistogramIndex(const std::uint32_t* histogram, int gridColumns, int gridRows, int level);
// Thresholds and routines of a level (the frame's histogram index gives the level-5 thresholds).
void ApplySpeedLevel(int level, int histogramIndex, SearchThresholds& thresholds, SearchRoutines& routines);
// The threaded analysis after each macroblock: ahead of budget a sixth lower, behind 2 x min(level, 16) + 2.
int SliceSpeedLevel(int level, std::uint32_t elapsed, std::uint32_t budget);

}  // namespace vp6
