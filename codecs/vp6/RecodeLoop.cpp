/*
 * Judges a coded size against bounds and picks the next index to try. ComputeSizeBounds must run
 * first, as it sets the bounds and the working index range that the other two functions read and
 * change. A higher index is finer and costs more bits, so an overshoot moves the index down and an
 * undershoot moves it up, and each such step narrows the working range.
 */
#include "codecs/vp6/RecodeLoop.h"

#include <algorithm>

namespace vp6 {
namespace {

int WorkingFloor(int currentFloor, bool keyFrame) {
  return keyFrame ? std::max(currentFloor, kLowestKeyFrameIndex) : currentFloor;
}

}  // namespace

void ComputeSizeBounds(const RateInputs& rate, bool keyFrame, StreamPassWork& work) {
  const std::int64_t t = rate.target;
  const bool bufferFull = rate.bufferLevel >= rate.optimalBuffer;
  std::int64_t upper, lower;
  if (keyFrame) {
    // For a target of 80000 the upper bound is 140000 with the buffer model on and the buffer
    // full, otherwise 100000. The zero lower bound rules out an undershoot step.
    upper = (rate.bufferModelOn && bufferFull ? 14 : 10) * t / 8;
    lower = 0;
  } else if (!rate.bufferModelOn || rate.pass == 2) {
    upper = 14 * t / 8;
    lower = 0;
  } else if (rate.endUsage == 1) {
    upper = 2 * std::max<std::int64_t>(t, rate.averageFrameBits);
    lower = (bufferFull ? 4 : 3) * t / 8;
  } else {
    // maxAllowedDatarate can only raise the percentage. Target 1000, buffer not full and a setting
    // of 100 give bounds 1250 and 375.
    upper = t * std::max(bufferFull ? 150 : 125, rate.maxAllowedDatarate) / 100;
    lower = (bufferFull ? 5 : 3) * t / 8;
  }
  work.upper = static_cast<int>(upper);
  work.lower = static_cast<int>(lower);
  work.workingFloor = WorkingFloor(rate.currentFloor, keyFrame);
  work.workingCeiling = std::min(rate.highestIndex, kHighestWorkingIndex);
}

void LowerFloorForOvershoot(RateInputs& rate, StreamPassWork& work, bool keyFrame, int index, int estimate) {
  // The test for a positive upper bound also protects the division below.
  if (index != rate.currentFloor || rate.currentFloor <= rate.configuredFloor || estimate <= work.upper ||
      work.upper <= 0)
    return;
  // Upper 10000 and estimate 11300 give 13, then 7, then 1, so the floor drops three times. Under
  // 1 % truncates to 0 and leaves it alone.
  std::int64_t percent = (static_cast<std::int64_t>(estimate) - work.upper) * 100 / work.upper;
  while (percent > 0 && rate.currentFloor > rate.configuredFloor) {
    --rate.currentFloor;
    work.workingFloor = WorkingFloor(rate.currentFloor, keyFrame);
    percent -= 6;
  }
}

bool AdjustQuantizerForSize(StreamState& stream, QuantizerControl& control) {
  StreamPassWork& work = stream.work;
  // A reference, so the final comparison sees what SetIndex wrote, while index keeps the old
  // value.
  const FrameHeaderFields& header = stream.bitstream.header;
  const int index = header.quantizerIndex;
  const int estimate = work.estimate;
  int next;
  if (estimate > work.upper && index > work.workingFloor) {
    work.previousIndex = index;
    // Taken before the range narrows, it limits the move to half the distance: floor 10 and index
    // 30 allow 20..29.
    const int midpoint = (work.workingFloor + index) / 2;
    work.workingCeiling = index > 0 ? index - 1 : 0;
    // Recorded before choosing, so that the choice can use the measured size.
    control.RecordSize(stream, index, estimate);
    next = control.ChooseIndex(stream, header.keyFrame ? work.upper : stream.rate.target);
    next = std::min(std::max(next, midpoint), work.workingCeiling);
  } else if (estimate < work.lower && index < work.workingCeiling) {
    work.previousIndex = index;
    // Rounded up so that it is not below the new floor: ceiling 40 and index 30 allow 31..35.
    const int midpoint = (work.workingCeiling + index + 1) / 2;
    work.workingFloor = std::min(index + 1, 63);
    control.RecordSize(stream, index, estimate);
    next = control.ChooseIndex(stream, stream.rate.target);
    next = std::min(std::max(next, work.workingFloor), midpoint);
  } else {
    return false;
  }
  control.SetIndex(stream, next);
  // False if the control kept or limited the index to its old value, since coding again would
  // repeat the same quantizer.
  return header.quantizerIndex != index;
}

}  // namespace vp6
