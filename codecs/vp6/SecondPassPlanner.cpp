/*
 * Plans one frame from the first-pass rows. PlanSecondPassFrame reads the frame's row, then opens
 * a new section if the last one has run out, or weighs a golden frame if no golden countdown is
 * running. Both planners read ahead in the same file, so the position after the frame's row is
 * saved first and restored at the end. The frames left, remaining error and cut flags live in
 * TwoPassStatistics and carry over between calls, so the planner must run once per frame, in
 * stream order.
 */
#include "codecs/vp6/SecondPassPlanner.h"

#include <algorithm>
#include <cmath>

#include "codecs/vp6/RateTables.h"

namespace vp6 {
namespace {

constexpr double kEpsilon = 0.00001;

// Relative to the current value, so it is not symmetric: 100 to 50 gives about 1, 50 to 100 about
// 0.5. The epsilon avoids division by zero.
double RelativeChange(double previous, double current) { return std::fabs(previous - current) / (current + kEpsilon); }

// Frames of the section that starts at this frame (whose row is `row`), reading the rows after it.
int ScanSection(std::FILE* file, const StatisticsRow& row, const SecondPassInputs& inputs, bool& cutAtMaximum) {
  int section = 1;
  StatisticsRow previous = row, current, next;
  if (!ReadStatisticsRow(file, current)) return section + 1;
  const bool candidatesConsidered = inputs.autoKeyFrameThreshold < 101;
  for (;;) {
    // At the end of the file `current` is the last row and not yet counted, hence the one more.
    if (!ReadStatisticsRow(file, next)) return section + 1;
    if (candidatesConsidered && current.key == 1) {
      // The row after the candidate must predict much better than it codes intra. Up to the
      // minimum distance this test alone can cut; beyond it, a jump of over 40% in either error or
      // an inter error above 5/6 of intra also does.
      bool cut = next.interError + 2000 < next.intraError;
      if (section > inputs.minimumDistanceToKeyFrame)
        cut = cut || RelativeChange(previous.interError, current.interError) > 0.4 ||
              RelativeChange(previous.intraError, current.intraError) > 0.4 ||
              6 * current.interError > 5 * current.intraError;
      // `current` is not counted: it becomes the first frame of the next section.
      if (cut) return section;
    }
    ++section;
    // Lengths between one and two maximums are returned whole, and PlanSection halves them: with a
    // maximum of 360, 500 becomes 250 rather than 360 and a short rest.
    if (section > 2 * inputs.forceKeyFrameEvery) {
      cutAtMaximum = true;
      return inputs.forceKeyFrameEvery;
    }
    previous = current;
    current = next;
  }
}

// Adds up the error that prediction saves, each row weighted by the running product of the saved
// fractions. Four rows of intra 1000 and inter 500 give 250 + 125 + 62.5 + 31.25, and 468 / 180 =
// 2.
int KeyBoost(std::FILE* file, int section) {
  if (section < 4) return 0;
  double factor = 1;
  double sum = 0;
  StatisticsRow row;
  for (int i = 0; i < std::min(section, 4) && ReadStatisticsRow(file, row); ++i) {
    const double d = row.intraError - row.interError;
    factor = factor * d / (row.intraError + kEpsilon);
    sum += d * factor;
    if (factor < 0.1 || row.intraError < 200) break;
  }
  return TruncateStatistic(sum) / 180;
}

// Up to `rows` rows added and averaged; `skipAfterGolden` skips one more row after a golden row.
StatisticsRow AverageRows(std::FILE* file, int rows, bool skipAfterGolden) {
  StatisticsRow totals, row;
  // AddRow raises totals.count, which ends the loop. Averaging keeps that count, so callers see
  // how many rows were found.
  while (totals.count < rows && ReadStatisticsRow(file, row)) {
    AddRow(totals, row);
    if (skipAfterGolden && row.golden == 1 && !ReadStatisticsRow(file, row)) break;
  }
  AverageRow(totals);
  return totals;
}

int GoldenIntervalFor(int averageVectorSize) {
  // A size of 7 gives 6 and a size of 20 gives 2, raised to 4; zero must not reach the division.
  if (averageVectorSize <= 0) return 8;
  return std::clamp(48 / averageVectorSize, 4, 8);
}

void PlanSection(TwoPassStatistics& statistics, const SecondPassInputs& inputs, const StatisticsRow& row, long position,
                 double remainingAfter, SecondPassPlan& plan) {
  std::FILE* file = statistics.File1();
  plan.newSection = true;
  plan.keyRequest = true;
  statistics.previousCutAtMaximum = statistics.cutAtMaximum;
  statistics.cutAtMaximum = false;
  int section = ScanSection(file, row, inputs, statistics.cutAtMaximum);
  if (section > inputs.forceKeyFrameEvery) {
    section /= 2;
    statistics.cutAtMaximum = true;
  }
  section = std::max(section, 1);
  statistics.sectionFramesLeft = section;

  // ScanSection and KeyBoost each move the file position, so every pass starts again from the row
  // after this frame.
  std::fseek(file, position, SEEK_SET);
  statistics.keyBoost = KeyBoost(file, section);
  std::fseek(file, position, SEEK_SET);
  // One row fewer than the section, since this frame's own row has already been read.
  const StatisticsRow average = AverageRows(file, section - 1, false);

  double target = SectionRate(inputs, average.count, average.interError, remainingAfter, statistics.totalBitsLeft);
  if (!inputs.twoPassVbr) {
    const double count = average.count;
    const double share = count + statistics.keyBoost / 16 + kEpsilon;
    const double level =
        (inputs.bitRate / inputs.frameRate) * inputs.maxAllowedDatarate / 100 * count + inputs.bufferLevel;
    // i is the highest rate that leaves a quarter of the optimal buffer, k the lowest that keeps
    // the level within the maximum, and j a floor of a third of the bit rate. If the bounds cross,
    // the lower one wins.
    const double i = inputs.frameRate * (level - inputs.optimalBuffer / 4) / share;
    const double j = inputs.bitRate / 3;
    const double k = inputs.frameRate * (level - inputs.maximumBuffer) / share;
    target = std::max(std::min(target, std::max(i, j)), std::max(j, k));
  }
  plan.sectionTarget = target;

  if (!inputs.twoPassVbr) {
    const double firstPassRate = inputs.macroblocks * average.bitsPerMacroblock * inputs.frameRate;
    // The lower bound keeps the logarithm finite when the first-pass rate is 0.
    const double ratio = std::max(firstPassRate / std::max(target, 1.0), 1e-9);
    // Each 4% of ratio lowers r by one step: ratio 1 gives 31, ratio 2 gives 13.
    const int r = TruncateStatistic(32 - (std::log(ratio) / std::log(1.04) + 0.5));
    plan.floorSet = true;
    plan.floor = r < statistics.initialEstimate ? std::max(r, statistics.configuredFloor) : statistics.initialEstimate;
  }
}

void PlanGolden(TwoPassStatistics& statistics, const SecondPassInputs& inputs, SecondPassPlan& plan) {
  std::FILE* file = statistics.File1();
  StatisticsRow skipped;
  if (!ReadStatisticsRow(file, skipped)) return;
  const StatisticsRow average = AverageRows(file, 4, true);
  if (average.count == 0) return;
  double boost = TruncateStatistic(average.intraError * 100 / (average.interError + kEpsilon)) *
                 average.percentNewMotion / 100;
  boost = boost * kGoldenBoostTable[ClampIndex(TruncateStatistic(average.percentGolden))] / 16;
  boost = boost * kQualityTable[ClampIndex(inputs.lastQuantizer)] / 1000;
  plan.goldenPlanned = true;
  plan.goldenBoost = TruncateStatistic(boost);
  if (average.percentNewMotion > 25 && average.motion <= 16) {
    const double u = inputs.goldenInterval;
    // Splits the interval's bits so that the boost costs nothing extra: 8 frames of 1000 with
    // boost 200 give m = 800 and a golden target of 2400, and 2400 + 7 x 800 = 8000.
    const double m = (u * inputs.interFrameTarget * 100) / (plan.goldenBoost + u * 100);
    plan.goldenTarget = m + m * plan.goldenBoost / 100;
    plan.goldenRefresh = statistics.sectionFramesLeft > 3;
    plan.goldenInterval = GoldenIntervalFor(inputs.averageVectorSize);
  }
}

}  // namespace

double SectionRate(const SecondPassInputs& inputs, int averagedFrames, double averageInterError,
                   double remainingInterError, double totalBitsLeft) {
  double g = inputs.bitRate;
  // The section gets the share of the remaining bits that its error has of the remaining error,
  // turned into a rate. With fewer than two averaged frames the plain bit rate stands.
  if (averagedFrames >= 2)
    g = inputs.frameRate *
        (averagedFrames * averageInterError / (remainingInterError + kEpsilon) * totalBitsLeft) / averagedFrames;
  const int bias = inputs.twoPassVbrBias;
  // A bias of 50 mixes both rates equally; 0 skips the mixing and keeps g as it is.
  if (bias != 0) g = g * bias / 100 + (100 - bias) * inputs.bitRate / 100;
  const double low = inputs.twoPassVbrMinSection * inputs.bitRate / 100;
  const double high = inputs.twoPassVbrMaxSection * inputs.bitRate / 100;
  return std::max(std::min(g, high), low);
}

SecondPassPlan PlanSecondPassFrame(TwoPassStatistics& statistics, const SecondPassInputs& inputs) {
  SecondPassPlan plan;
  if (!statistics.Reading()) return plan;
  std::FILE* file = statistics.File1();
  StatisticsRow row;
  if (!ReadStatisticsRow(file, row)) return plan;
  plan.rowRead = true;
  const long position = std::ftell(file);
  const double remainingAfter = statistics.remainingInterError - row.interError;

  if (statistics.sectionFramesLeft <= 0)
    PlanSection(statistics, inputs, row, position, remainingAfter, plan);
  else if (!inputs.goldenCountdownRunning)
    PlanGolden(statistics, inputs, plan);

  std::fseek(file, position, SEEK_SET);
  statistics.framesLeft -= 1;
  // Must follow PlanSection, whose count includes this frame: a section of 1 drops to 0, and the
  // next call opens a new one.
  statistics.sectionFramesLeft -= 1;
  statistics.remainingInterError = remainingAfter;
  return plan;
}

}  // namespace vp6
