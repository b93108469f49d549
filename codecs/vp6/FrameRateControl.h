#pragma once
// The decisions of the rate control between frames over all contexts of an instance: skipping by
// drop level, dropping by majority, periodic and scene-cut key frames, the frame quantizer, and
// the feedback of a coded frame into the correction factors, the key history and the buffer model.

#include <vector>

#include "codecs/vp6/RateControlState.h"

namespace vp6 {

// One context as the decisions see it.
struct RateContext {
  RateControlState* state = nullptr;
  const RateSettings* settings = nullptr;
};

// Skipping: when any skip counter was above 0 (it is decremented) the frame produces nothing;
// otherwise every counter is reloaded with its drop level.
bool SkipFrame(const std::vector<RateContext>& contexts);

enum class FrameType { Key, Inter };

// The type a frame starts with: key for the first frame and for a key request (control 0, a
// section start, a resampling override), and for a due periodic key; else inter.
FrameType PlannedFrameType(const std::vector<RateContext>& contexts);

// With AutoKeyFrameEnabled and ForceKeyFrameEvery frames since the last key: marks every context
// for a periodic key.
bool PeriodicKeyDue(const std::vector<RateContext>& contexts);

// More than half of `votes` set.
bool Majority(const std::vector<bool>& votes);

// The drop mark of one context for an inter frame (frame dropping on).
bool WantsDrop(const RateControlState& state, const RateSettings& settings);
// Books a dropped frame into the buffer model.
void DropFrame(RateControlState& state, const RateSettings& settings);

// The frame's figures from the analysis pass, for the scene-cut vote.
struct FrameErrors {
  double interError = 0;
  double intraError = 0;
  double previousInterError = 0;
  double previousIntraError = 0;
  int intraPercent = 0;  // the coded percent's complement: macroblocks coded intra
  int macroblocks = 1;
};
bool SceneCutVote(const RateControlState& state, const RateSettings& settings, const FrameErrors& errors);

// The frame quantizer for the chosen index `a` (held between the current floor and the highest
// index). `goldenRefresh` is set for an inter frame with a fixed quantizer that refreshes the golden
// frame; a key frame resets the golden state.
struct QuantizerMotion {
  int motionPercent = 0;
  int newVectorPercent = 0;  // without InterNoVector only
  int vectorSize = 0;
  int largerVariance = 0;
};
int SetFrameQuantizer(RateControlState& state, const RateSettings& settings, bool keyFrame, int a,
                      const QuantizerMotion& motion);

// Feedback of a coded frame of `bits`.
void UpdateCorrectionFactor(RateControlState& state, const RateSettings& settings, double bits);
void ReplanFromKeyHistory(RateControlState& state, const RateSettings& settings, double bits);
void UpdateBufferModel(RateControlState& state, const RateSettings& settings, bool keyFrame, double bits);
void UpdateSmoothedQuantizer(RateControlState& state, bool keyFrame);

}  // namespace vp6
