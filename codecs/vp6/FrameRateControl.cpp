/*
 * Decides whether a frame is skipped, dropped or made a key frame, picks its quantizer, and feeds
 * the coded size back into the rate state. Skipping and key decisions look at all contexts
 * together so that the streams stay in step; the rest works on one context's state.
 * UpdateCorrectionFactor and UpdateBufferModel compare the size with the target still stored for
 * that frame, and the levels they leave steer the next drop decision. ReplanFromKeyHistory
 * restarts the distance since the last key frame, so SetFrameQuantizer, which reads that distance,
 * has to run before it.
 */
#include "codecs/vp6/FrameRateControl.h"

#include <algorithm>
#include <cmath>

#include "codecs/vp6/RateTables.h"

namespace vp6 {
namespace {

// Within 40 percent of the previous value: after 100, anything from 60 to 140. After 0 only 0
// passes.
bool ChangedLittle(double previous, double current) { return std::fabs(current - previous) <= 0.4 * previous; }

// Each frame adds its average share and takes its real size. With an average of 10000, a maximum
// data rate of 150 percent and a frame of 12000 bits, the second level falls by 2000 and the
// buffer level rises by 3000. Only the buffer level is capped; the second level keeps its whole
// surplus.
void BookBuffer(RateControlState& state, const RateSettings& settings, double frameBits) {
  const double average = state.averageFrameBits;
  state.secondLevel += static_cast<std::int64_t>(average - frameBits);
  if (settings.maxAllowedDatarate == 0)
    state.bufferLevel = state.secondLevel;
  else
    state.bufferLevel += static_cast<std::int64_t>(average * settings.maxAllowedDatarate / 100 - frameBits);
  state.bufferLevel = std::min(state.bufferLevel, settings.maximumBuffer);
}

}  // namespace

// One context still counting skips the frame for all of them, and counters are reloaded only once
// all have run out. A drop level of 2 codes one frame, then skips two.
bool SkipFrame(const std::vector<RateContext>& contexts) {
  bool skipped = false;
  for (const RateContext& c : contexts)
    if (c.state->skipCounter > 0) {
      --c.state->skipCounter;
      skipped = true;
    }
  if (skipped) return true;
  for (const RateContext& c : contexts) c.state->skipCounter = c.settings->dropLevel;
  return false;
}

FrameType PlannedFrameType(const std::vector<RateContext>& contexts) {
  for (const RateContext& c : contexts)
    if (c.state->firstFramePending || c.state->keyRequest) return FrameType::Key;
  return FrameType::Inter;
}

bool PeriodicKeyDue(const std::vector<RateContext>& contexts) {
  bool due = false;
  for (const RateContext& c : contexts)
    due = due || (c.settings->autoKeyFrameEnabled && c.state->framesSinceKey >= c.settings->forceKeyFrameEvery);
  // One due context marks them all, so that every stream gets its key frame at the same picture.
  if (due)
    for (const RateContext& c : contexts) c.state->periodicKey = true;
  return due;
}

bool Majority(const std::vector<bool>& votes) {
  // A strict majority: 2 of 3 pass, 2 of 4 do not, and an empty list gives false.
  return 2 * std::count(votes.begin(), votes.end(), true) > static_cast<std::ptrdiff_t>(votes.size());
}

bool WantsDrop(const RateControlState& state, const RateSettings& settings) {
  if (!settings.allowDropFrames) return false;
  // The limit on consecutive drops holds only for the drop mark; a pending mark or a buffer below
  // one average frame drops regardless of it.
  return state.dropThisFrame || state.bufferLevel < state.averageFrameBits ||
         (state.bufferLevel < settings.dropMark && state.consecutiveDrops < state.allowedDrops);
}

void DropFrame(RateControlState& state, const RateSettings& settings) {
  // Booking 0 bits lets the buffer refill by a full frame share, which is how dropping recovers
  // it.
  BookBuffer(state, settings, 0);
  ++state.consecutiveDrops;
  state.dropThisFrame = false;
}

bool SceneCutVote(const RateControlState& state, const RateSettings& settings, const FrameErrors& errors) {
  if (!settings.autoKeyFrameEnabled || settings.pass == 2) return false;
  const double inter = errors.interError, intra = errors.intraError;
  if (errors.intraPercent <= settings.autoKeyFrameThreshold || state.framesSinceKey <= settings.minimumDistanceToKeyFrame)
    return false;
  // Intra coding has to cost less than twice the inter error, and less than 2000 per macroblock
  // above it.
  if (!(intra < 2 * inter) || !(intra < inter + 2000.0 * errors.macroblocks)) return false;
  // If both errors stay near the previous frame's and intra is at least 1.2 times inter, the
  // content is merely hard to predict and no cut is voted.
  const bool steady = ChangedLittle(errors.previousInterError, inter) &&
                      ChangedLittle(errors.previousIntraError, intra) && 5 * intra >= 6 * inter;
  return !steady;
}

int SetFrameQuantizer(RateControlState& state, const RateSettings& settings, bool keyFrame, int a,
                      const QuantizerMotion& motion) {
  // The floor is applied last, so it wins if it lies above the highest index.
  a = std::max(std::min(a, settings.highestIndex), state.currentFloor);
  const int f = settings.fixedQuantizer;
  int q = a;
  if (keyFrame) {
    if (f >= 0) {
      int entry = kKeyQuantizerTable[ClampIndex(f)];
      // A key frame that arrives at or after the forced interval gets only half the table's
      // addition.
      if (state.framesSinceKey >= settings.forceKeyFrameEvery) entry /= 2;
      q = f + entry;
    } else if (settings.pass != 2) {
      // Applied after the floor, so a key frame outside the second pass stays within 20 to 60 even
      // where the floor lies higher.
      q = std::clamp(a, 20, 60);
    }
    state.goldenInterval = settings.pass == 2 ? 4 : 8;
    state.goldenCountdown = state.goldenInterval;
    // Restarts the motion figures with neutral values for the new golden interval: 6 for an
    // interval of 8, 12 for 4.
    state.averageVectorSize = 48 / state.goldenInterval;
    state.motionFigure = 12;
    state.goldenBoost = 0;
  } else if (f >= 0) {
    q = f;
    // With a fixed quantizer, a golden refresh needs an expired countdown and motion that is
    // widespread but short and even; it then gets the table's addition.
    if (settings.errorResilience == 0 && state.goldenCountdown == 0 && motion.motionPercent > 50 &&
        motion.newVectorPercent > 25 && motion.vectorSize <= 16 && motion.largerVariance <= 36) {
      state.goldenRefresh = true;
      q = f + kGoldenQuantizerTable[ClampIndex(f)];
    }
  }
  state.frameQuantizer = ClampIndex(q);
  return state.frameQuantizer;
}

void UpdateCorrectionFactor(RateControlState& state, const RateSettings& settings, double bits) {
  if (state.frameTarget <= 0) return;
  // Golden refreshes and ordinary inter frames miss their targets differently, so each kind
  // corrects its own factor.
  double& factor = state.goldenRefresh ? state.goldenCorrection : state.interCorrection;
  const int c = static_cast<int>(std::min(bits * 100 / state.frameTarget, 1e6));
  // Corrects by a quarter of the miss, with a dead band from 99 to 101 percent: a frame at 140
  // percent of its target raises the factor by 10 percent. At the floor, or at the highest index
  // for small frames, the quantizer had no room left, so the miss says nothing about the estimate.
  if (c > 101 && state.frameQuantizer > state.currentFloor) {
    const int d = std::min((c - 100) / 4, 25);
    factor = std::min(factor * (100 + d) / 100, 10.0);
  } else if (c < 99 && state.frameQuantizer < settings.highestIndex) {
    const int d = std::min((100 - c) / 4, 20);
    factor = std::max(factor * (100 - d) / 100, 0.1);
  }
}

// Sizes stay in bits, the unit of the budget that fills the history and of the bit rate they are
// weighed against.
void ReplanFromKeyHistory(RateControlState& state, const RateSettings& settings, double bits) {
  state.totalKeyBytes += static_cast<std::int64_t>(bits / 8);
  const double keys = std::max<std::int64_t>(state.keyFramesCoded, 1);
  const double averageSize = state.totalKeyBytes * 8 / keys;
  const double averageInterval = std::max(1.0, static_cast<double>(state.framesCoded + 1) / keys);
  std::rotate(state.keySizes.begin(), state.keySizes.begin() + 1, state.keySizes.end());
  std::rotate(state.keyIntervals.begin(), state.keyIntervals.begin() + 1, state.keyIntervals.end());
  // The rotation moved the oldest entry to the back, where the new key frame replaces it; the
  // weights below grow with the index, so the newest counts most.
  state.keySizes.back() = bits;
  state.keyIntervals.back() = state.framesSinceKey;
  double size = averageSize, interval = averageInterval;
  for (int i = 0; i < kKeyHistory; ++i) {
    size += (i + 1) * state.keySizes[i];
    interval += (i + 1) * state.keyIntervals[i];
  }
  size /= 15;
  interval = std::max(interval / 15, 1.0);
  // b is key frames per second times 100, and the divisor is the same for inter frames. At 30
  // frames per second, an interval of 100, 300000 bits per second and keys of 100000 bits, b is 30
  // and each inter frame gets 27000000 / 2970, about 9091. An interval of 1 leaves no inter frames
  // and a divisor of 0.
  const double b = settings.frameRate * 100 / interval;
  const double divisor = settings.frameRate * 100 - b;
  if (settings.bitRate * 100 <= b * size || divisor == 0)
    state.interFrameTarget = 1;
  else
    state.interFrameTarget = (settings.bitRate * 100 - b * size) / divisor;
  // Only now, since the old distance had to enter the interval history first.
  state.framesSinceKey = 1;
  // Costly key frames cannot squeeze inter frames below a third of the average frame.
  state.interFrameTarget = std::max(state.interFrameTarget, state.averageFrameBits / 3);
}

void UpdateBufferModel(RateControlState& state, const RateSettings& settings, bool keyFrame, double bits) {
  state.totalBytes += static_cast<std::int64_t>(bits / 8);
  // A coded frame ends the run of drops, and a drop mark was for this frame only.
  state.consecutiveDrops = 0;
  state.dropThisFrame = false;
  if (!settings.bufferModel) return;
  if (state.frameTarget > 0) {
    // Tests the level before this frame is booked; a frame above four times its target marks the
    // next one for dropping.
    if (settings.allowDropFrames && state.bufferLevel < settings.optimalBuffer && bits > 4 * state.frameTarget)
      state.dropThisFrame = true;
    // The overshoot, cut to a whole number, bounds the next run of drops: 2.5 times the target
    // allows 2, a frame below its target none.
    state.allowedDrops = static_cast<int>(std::min(bits / state.frameTarget, 4.0));
  }
  BookBuffer(state, settings, bits);
  if (keyFrame) state.levelAfterKey = state.bufferLevel;
}

void UpdateSmoothedQuantizer(RateControlState& state, bool keyFrame) {
  // A key frame restarts the average; an inter frame enters with a quarter of the weight, so 20
  // after a smoothed 40 gives 142 / 4 = 35.
  state.smoothedQuantizer =
      keyFrame ? state.frameQuantizer : (state.frameQuantizer + 3 * state.smoothedQuantizer + 2) / 4;
}

}  // namespace vp6
