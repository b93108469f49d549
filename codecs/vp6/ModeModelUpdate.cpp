/*
 * Fits the mode statistics to the frame's mode counts, one context at a time, and writes the
 * changes as it makes them. A context may first load the cheapest predefined set and may then add
 * deltas to whichever statistics it holds. The model is changed exactly as ReadModeModelUpdates
 * changes it, so writer and reader stay in step.
 */
#include "codecs/vp6/ModeModelUpdate.h"

#include <algorithm>
#include <cstring>

#include "codecs/vp6/BitCost.h"

namespace vp6 {
namespace {

constexpr int kPredefinedSetProbability = 174;
constexpr int kDeltaProbability = 254;

std::uint32_t StatisticsCost(const std::uint8_t* s0, const std::uint8_t* s1, const std::uint32_t* same,
                             const std::uint32_t* different) {
  std::uint32_t cost = 0;
  for (int m = 0; m < kModeCount; ++m)
    cost += static_cast<std::uint32_t>(Bits(s0[m])) * same[m] + static_cast<std::uint32_t>(Bits(s1[m])) * different[m];
  return cost;
}

// May reach 256; the adjusted statistic is clamped.
int TargetStatistic(std::uint32_t count, std::uint32_t total) {
  // Share of the total in 1/256, rounded: a count of 3 out of 4 gives (768 + 2) / 4 = 192. The
  // total must not be zero.
  return static_cast<int>((256 * count + total / 2) / total);
}

// Rounds toward zero to a multiple of 4, so differences of 7 and -7 become 4 and -4, and anything
// under 4 leaves the statistic alone.
int Delta(int target, int current) { return (target - current) / 4 * 4; }

}  // namespace

// The branches and probabilities must mirror ReadModeModelDelta. For -16 the bits are 1 (changed),
// 1 (negative), 1, 0, then 0 for not 12 and 1 for 16.
void WriteModeModelDelta(BoolEncoder& coder, int d) {
  if (d == 0) {
    BoolEncodeBit(coder, 0, 205);
    return;
  }
  BoolEncodeBit(coder, 1, 205);
  BoolEncodeBit(coder, d < 0, 128);
  const int magnitude = d < 0 ? -d : d;
  if (magnitude <= 11) {
    BoolEncodeBit(coder, 0, 171);
    BoolEncodeBit(coder, magnitude == 4, 83);
  } else if (magnitude >= 28) {
    BoolEncodeBit(coder, 1, 171);
    BoolEncodeBit(coder, 1, 199);
    WriteLiteral(coder, static_cast<std::uint32_t>(magnitude / 4), 7);
  } else {
    BoolEncodeBit(coder, 1, 171);
    BoolEncodeBit(coder, 0, 199);
    BoolEncodeBit(coder, magnitude == 12, 140);
    if (magnitude > 12) {
      BoolEncodeBit(coder, magnitude == 16, 125);
      if (magnitude > 16) BoolEncodeBit(coder, magnitude == 20, 104);
    }
  }
}

int ModeModelDeltaCost(int d) {
  const int magnitude = d < 0 ? -d : d;
  switch (magnitude) {
    case 0: return 0;
    case 4: return 68;
    case 8:
    case 12: return 69;
    case 16: return 70;
    case 20:
    case 24: return 71;
    default: return 518;
  }
}

void UpdateModeModels(BitstreamEncoder& encoder) {
  ModeModel& model = encoder.modes;
  const ModeStatistics& counts = encoder.modeStatistics;
  BoolEncoder& coder = encoder.first;
  for (int c = 0; c < kModeContexts; ++c) {
    const std::uint32_t* same = counts.same[c];
    const std::uint32_t* different = counts.different[c];
    int best = 0;
    std::uint32_t bestCost = 0;
    for (int k = 0; k < 16; ++k) {
      std::uint8_t s0[kModeCount], s1[kModeCount];
      for (int m = 0; m < kModeCount; ++m) {
        s0[m] = kPredefinedModeStatistics[k][c][m][0];
        s1[m] = kPredefinedModeStatistics[k][c][m][1];
      }
      const std::uint32_t cost = StatisticsCost(s0, s1, same, different);
      if (k == 0 || cost < bestCost) {
        best = k;
        bestCost = cost;
      }
    }
    std::uint32_t reference;
    const std::uint32_t current = StatisticsCost(model.s0[c], model.s1[c], same, different);
    // Error-resilient streams load a set each time, which frees the context from statistics left
    // by earlier frames. Otherwise the set must win by more than 4 after the shift: a current cost
    // of 6400 gives 100, so the other side may be 95 at most.
    const bool loadSet = encoder.header.errorResilient ||
                         (current >> 6) > ((bestCost + Bits(255 - kPredefinedSetProbability)) >> 6) + 4;
    if (loadSet) {
      BoolEncodeBit(coder, 1, kPredefinedSetProbability);
      WriteLiteral(coder, static_cast<std::uint32_t>(best), 4);
      for (int m = 0; m < kModeCount; ++m) {
        model.s0[c][m] = kPredefinedModeStatistics[best][c][m][0];
        model.s1[c][m] = kPredefinedModeStatistics[best][c][m][1];
      }
      reference = bestCost;
    } else {
      BoolEncodeBit(coder, 0, kPredefinedSetProbability);
      reference = current;
    }

    // Starting at 1 keeps the division defined for a context without counts. Its costs are then
    // zero and no deltas are written.
    std::uint32_t total = 1;
    for (int m = 0; m < kModeCount; ++m) total += same[m] + different[m];
    int d0[kModeCount], d1[kModeCount];
    std::uint8_t adjusted0[kModeCount], adjusted1[kModeCount];
    std::uint32_t estimate = 0;
    for (int m = 0; m < kModeCount; ++m) {
      d0[m] = Delta(TargetStatistic(same[m], total), model.s0[c][m]);
      d1[m] = Delta(TargetStatistic(different[m], total), model.s1[c][m]);
      // The reader clamps the same way after adding the delta, so the costs are judged on the
      // statistics it will end up with.
      adjusted0[m] = static_cast<std::uint8_t>(std::clamp(model.s0[c][m] + d0[m], 0, 255));
      adjusted1[m] = static_cast<std::uint8_t>(std::clamp(model.s1[c][m] + d1[m], 0, 255));
      estimate += ModeModelDeltaCost(d0[m]) + ModeModelDeltaCost(d1[m]);
    }
    estimate += StatisticsCost(adjusted0, adjusted1, same, different);
    // Both sides drop to multiples of 64, so a gain within one step does not count: 6400 against
    // 6463 writes no deltas.
    if (((estimate + Bits(255 - kDeltaProbability)) & ~63u) < (reference & ~63u)) {
      BoolEncodeBit(coder, 1, kDeltaProbability);
      for (int m = 0; m < kModeCount; ++m) {
        WriteModeModelDelta(coder, d0[m]);
        WriteModeModelDelta(coder, d1[m]);
      }
      std::memcpy(model.s0[c], adjusted0, kModeCount);
      std::memcpy(model.s1[c], adjusted1, kModeCount);
    } else {
      BoolEncodeBit(coder, 0, kDeltaProbability);
    }
  }
  // Must follow the last context's update, because macroblock modes are coded with these
  // probabilities and not with the statistics.
  ComputeModeProbabilities(model);
}

}  // namespace vp6
