#pragma once
// The per-stream decisions of the recode loop: size bounds, floor lowering, and the next quantizer
// index after an overshoot or an undershoot.

#include "codecs/vp6/QuantizerControl.h"
#include "codecs/vp6/StreamContext.h"

namespace vp6 {

inline constexpr int kLowestKeyFrameIndex = 20;
inline constexpr int kHighestWorkingIndex = 60;

// Upper and lower size bounds, working floor and ceiling before the first coding.
void ComputeSizeBounds(const RateInputs& rate, bool keyFrame, StreamPassWork& work);

// At the current floor with an overshoot: lowers the floor by one per started 6 % over the upper
// bound, never below the configured floor.
void LowerFloorForOvershoot(RateInputs& rate, StreamPassWork& work, bool keyFrame, int index, int estimate);

// Steps the stream's quantizer after a coding whose estimate is in work.estimate; returns whether
// the index changed (the stream is coded again).
bool AdjustQuantizerForSize(StreamState& stream, QuantizerControl& control);

}  // namespace vp6
