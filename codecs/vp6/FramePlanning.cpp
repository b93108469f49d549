/*
 * Does the arithmetic around the coding of one context's frame, from its settings, its rate state
 * and the motion counts of the last frame. The functions do not call each other but meet in shared
 * data. PlanInterTarget bends the state's inter target by the buffer levels and can use as floor
 * the quantizer average that UpdateQuantizerAverage maintains after coding. RefineFilterInfo
 * narrows a vector length code already in the filter, so BaseFilterInfo has to fill it first.
 */
#include "codecs/vp6/FramePlanning.h"

#include <algorithm>
#include <cmath>

#include "codecs/vp6/RateTables.h"

namespace vp6 {
namespace {

constexpr int kLargestVectorLengthCode = 7;

int Percent(std::int64_t count, int macroblocks) {
  return static_cast<int>(count * 100 / std::max(macroblocks, 1));
}

// Population variance in integers: the vectors 2 and 4 give (2 * 20 - 36) / 4 = 1.
int Variance(std::int64_t n, std::int64_t sum, std::int64_t squares) {
  return n > 0 ? static_cast<int>((n * squares - sum * sum) / (n * n)) : 0;
}

}  // namespace

// With 300000 bits per second, 30 frames per second, a key budget of 100000 and a key every 100
// frames, keys take 30000 per second and each frame gets 270000 / 30 = 9000.
double InterFrameTarget(const RateSettings& settings) {
  const double frameRate = std::max(settings.frameRate, 1);
  const double keyShare = frameRate * settings.keyFrameBudget / std::max(settings.keyFrameFrequency, 1);
  return keyShare < settings.bitRate ? (settings.bitRate - keyShare) / frameRate : 1;
}

void PlanInterTarget(RateControlState& state, const RateSettings& settings) {
  double target = state.interFrameTarget;
  int floor = settings.configuredFloor;
  // Without the buffer model, the long-term target and the configured floor pass through
  // unchanged.
  if (settings.bufferModel) {
    const double optimal = static_cast<double>(settings.optimalBuffer);
    const double level = static_cast<double>(state.bufferLevel), second = static_cast<double>(state.secondLevel);
    const double codedBits = std::max<double>(static_cast<double>(state.totalBytes) * 8, 1);
    const int average = state.quantizerAverage;
    if (level < optimal || second < optimal) {
      double b = 0;
      // For end usage 1 a low first level is ignored, and only a debt in the second level, as a
      // percentage of all bits coded so far, cuts the target.
      if (settings.endUsage != 1 && level < optimal)
        b = (optimal - level) / (optimal / 100 + 1);
      else if (second < 0)
        b = -second * 100 / codedBits;
      b = std::clamp(b, 0.0, 100.0);
      // Only half of the shortage is taken off, so the target loses at most 50 percent here: a
      // buffer at half its optimum gives b near 50 and leaves about 75 percent.
      target = (100 - b / 2) * target / 100;
      if (settings.underShootPct >= 1 && settings.underShootPct <= 100) target = settings.underShootPct * target / 100;
      if (settings.recodeAllowed) {
        // The floor slides from the configured value at a quarter of the optimal level up to the
        // running average at the optimum. With a configured floor of 10, an average of 40 and a
        // level of 5/8 of the optimum, it is 10 + 15 = 25.
        const double c = settings.endUsage == 1 ? second : std::min(level, second);
        if (c >= optimal)
          floor = average;
        else if (c <= optimal / 4)
          floor = settings.configuredFloor;
        else
          floor = settings.configuredFloor +
                  static_cast<int>((average - settings.configuredFloor) * (c - optimal / 4) / (optimal * 3 / 4));
        floor = std::max(floor, settings.configuredFloor);
      }
    } else {
      if (second > optimal) {
        // A surplus raises the target by half its percentage of the bits coded so far, so by 50
        // percent at most.
        const double r = std::clamp((second - optimal) * 100 / codedBits, 0.0, 100.0);
        target = target * (r / 2 + 100) / 100;
      }
      floor = settings.recodeAllowed ? average : settings.configuredFloor;
    }
    if (floor > settings.highestIndex) floor = settings.highestIndex - 1;
  }
  state.frameTarget = target;
  state.currentFloor = floor;
}

MotionFigures ComputeMotionFigures(const FrameMotion& m, bool quantizerForm) {
  MotionFigures f;
  const int* counts = m.modeCounts;
  const std::int64_t moving = m.macroblocks - counts[1] - counts[2] - counts[7];
  f.motionPercent = Percent(moving, m.macroblocks);
  f.newVectorPercent = Percent(moving - counts[0] - (quantizerForm ? 0 : counts[5]), m.macroblocks);
  if (m.vectors > 0) {
    f.vectorSize = static_cast<int>(std::max(m.sumAbsX, m.sumAbsY) / m.vectors);
    f.varX = Variance(m.vectors, m.sumX, m.sumSquaresX);
    f.varY = Variance(m.vectors, m.sumY, m.sumSquaresY);
  }
  // Variances count a quarter each: size 6 with variances 20 and 40 gives 6 + 5 + 10 = 21.
  f.figure = std::min(f.vectorSize + f.varX / 4 + f.varY / 4, 31);
  return f;
}

int GoldenBoost(int newVectorPercent, double intraError, double interError, int smoothedGoldenPercent,
                int smoothedQuantizer) {
  // The ratio is a percentage, and no inter error means no boost. With 30 percent new vectors and
  // intra error twice the inter error, the base is 30 * 200 / 100 = 60; a table entry of 16 leaves
  // it unchanged, and the quality table then scales in thousandths.
  const double ratio = interError > 0 ? intraError * 100 / interError : 0;
  const std::int64_t base = static_cast<std::int64_t>(newVectorPercent * std::min(ratio, 1e7) / 100);
  // The table's last entry (80, five times 16) serves every index from 63 up.
  const std::int64_t boosted = base * kGoldenBoostTable[std::clamp(smoothedGoldenPercent / 8, 0, 63)] / 16;
  return static_cast<int>(boosted * kQualityTable[ClampIndex(smoothedQuantizer)] / 1000);
}

int CodedPercent(int intraMacroblocks, int macroblocks) {
  // A single macroblock would make the divisor 2 * 1 / 3 = 0. Otherwise the result reaches 0 at
  // two thirds intra and goes negative beyond: of 99 macroblocks, 33 intra give 50 and 99 give
  // -50.
  if (macroblocks < 2) return 100 - intraMacroblocks * 100;
  return 100 - intraMacroblocks * 100 / (2 * macroblocks / 3);
}

void BaseFilterInfo(FilterInfo& filter, int profile, int version, int sharpness, int codedWidth) {
  if (profile == 0) {
    filter = {};
    return;
  }
  filter.mode = 2;
  if (version >= 8) {
    // 31 is the largest value the 5-bit header field holds; the 64 of older versions fits because
    // their key frame header divides it by 32.
    filter.varianceThreshold = 31;
    filter.maxVectorLengthCode = std::clamp(sharpness, 0, kLargestVectorLengthCode);
  } else {
    filter.varianceThreshold = 64;
    filter.maxVectorLengthCode = kLargestVectorLengthCode;  // for 16, which does not fit; no limit either way
  }
  filter.selection = codedWidth < 480 ? 3 : 4;
}

void RefineFilterInfo(FilterInfo& filter, int v, int sharpnessThreshold, int quantizer) {
  filter.mode = 2;
  if (v <= 14) {
    filter.varianceThreshold = 31;
  } else {
    // Shorter average vectors get a larger addition: v = 30, a mean of 3.0, with a sharpness
    // threshold of 10 gives 18 before the limits below.
    const int add = v <= 19 ? 16 : v <= 39 ? 8 : v <= 59 ? 4 : v <= 79 ? 2 : 1;
    filter.varianceThreshold = sharpnessThreshold + add;
    if (v > 79 && v < 100) ++filter.maxVectorLengthCode;
  }
  const int q = ClampIndex(quantizer);
  filter.maxVectorLengthCode =
      std::min({filter.maxVectorLengthCode, kVectorLimitTable[q], kLargestVectorLengthCode});
  // The quantizer's table value is applied after the cap of 31, so it wins over the vector-based
  // threshold.
  filter.varianceThreshold = std::max(std::min(filter.varianceThreshold, 31), kVarianceThresholdTable[q]);
}

int AverageVectorLength(const FrameMotion& motion) {
  // 10 stands for a mean of 1.0 and falls in the shortest class of RefineFilterInfo.
  if (motion.vectors <= 0) return 10;
  return static_cast<int>(std::min<std::int64_t>(10 * std::max(motion.sumAbsX, motion.sumAbsY) / motion.vectors,
                                                 1 << 20));
}

void MoveResampleLevel(RateControlState& state, const RateSettings& settings) {
  if (!settings.bufferModel || settings.pass == 2) return;
  // Comparing with the level after the last key frame keeps the level from moving against the
  // trend: it goes up only if the buffer has not risen since then. Coming back down needs a buffer
  // that has not fallen, or one more than 10 percent above the optimum.
  if (state.bufferLevel < settings.resampleDownMark && state.bufferLevel <= state.levelAfterKey)
    state.resampleLevel = std::min(state.resampleLevel + 1, 5);
  else if (state.bufferLevel > settings.optimalBuffer * 11 / 10 ||
           (state.bufferLevel > settings.resampleUpMark && state.bufferLevel >= state.levelAfterKey))
    state.resampleLevel = std::max(state.resampleLevel - 1, 0);
}

void UpdateQuantizerAverage(RateControlState& state, const RateSettings& settings) {
  ++state.interFrames;
  const int q = state.frameQuantizer;
  // The first 150 inter frames enter as the rounded midpoint with the configured floor, which
  // damps early swings: floor 10 and quantizer 41 count as 26.
  state.quantizerSum += state.interFrames <= 150 ? (settings.configuredFloor + q + 1) / 2 : q;
  state.quantizerAverage = static_cast<int>(state.quantizerSum / state.interFrames);
  // Keeps the average above the quantizer just used, so when PlanInterTarget takes it as floor,
  // the next frame is pushed at least one index higher, limits apart.
  state.quantizerAverage = std::max(state.quantizerAverage, q + 1);
}

}  // namespace vp6
