#pragma once
// The working parameters that the settings block gives each stream context (the configure step),
// the automatic drop and resample levels, the context controls, and the creation of an instance's
// contexts over the coding pass's stream contexts.

#include <cstdint>
#include <string>
#include <vector>

#include "codecs/vp6/ContextRateControl.h"
#include "codecs/vp6/FrameAnalysis.h"
#include "codecs/vp6/PictureResampler.h"
#include "codecs/vp6/StreamContext.h"
#include "codecs/vp6/Vp6EncoderSettings.h"

namespace vp6 {

inline constexpr int kExtraParameters = 256;

// What configure derives for one context (stream `stream`), beside the RateInputs of its stream.
struct ContextParameters {
  int index = 0;
  int stream = 0;
  int streamCount = 0;
  int partitionsGiven = 0;
  int partitionsPerStream = 1;
  int threading = 0;
  const StreamState* streamLink = nullptr;  // the next stream's frame state (first contexts only)
  int blockWidth = 8, blockHeight = 8;
  int version = 6;
  int profile = 0;

  bool bufferModelOn = false;
  bool frameDropping = false;
  bool spatialResampling = false;
  int autoKeyFrameEnabled = 0, autoKeyFrameThreshold = 0, minimumDistanceToKeyFrame = 0, forceKeyFrameEvery = 0;
  int noiseSensitivity = 0;
  int speed = 0;
  int quickCompress = 0;
  int errorResilientMode = 0;
  int errorResilience = 0;
  std::int64_t target = 0;  // bits per second
  std::int64_t startingBuffer = 0, optimalBuffer = 0, maximumBuffer = 0;
  std::int64_t dropMark = 0, resampleDownMark = 0, resampleUpMark = 0;
  std::int64_t bufferLevel = 0, levelTrackers[2] = {};
  int bestAllowedQ = 0, underShootPct = 0, maxAllowedDatarate = 0, maximumBufferSize = 0;
  int twoPassVBREnabled = 0, twoPassVBRBias = 0, twoPassVBRMaxSection = 0, twoPassVBRMinSection = 0;
  int pass = 0;
  int variableRate = 0;
  int sharpnessLimit = 0;
  int sharpnessThreshold = 0;
  int fixedQuantizer = -1;  // none
  int realTimeSpeed = 0;
  int endUsage = 0;
  int recodeAllowed = 0;
  int frameRate = 30;                  // the integer frame rate: configured, then from the frame times
  double frameRateEstimate = 0;        // frames per second
  std::int64_t previousFrameTime = 0;  // 100 ns
  std::int64_t keyFrameBudget = 0;  // bits
  int keyFrameFrequency = 0;
  int hScale = 1, hRatio = 1, vScale = 1, vRatio = 1, scalingMode = 0;
  int configuredFloor = 0, currentFloor = 0;
  std::uint32_t frameSize = 0;
  int fullWidth = 0, fullHeight = 0, halfWidth = 0, halfHeight = 0;
  int resampleLevel = 0;
  int dropLevel = 0;
  int contextFrameRate = 30;
  std::uint32_t averageFrameBits = 0;
  std::int64_t interFrameTarget = 0;
  int extra[kExtraParameters] = {};
  int extraCount = 0;
  bool keyFrameRequested = false;
  bool recoveryRequested = false;
  bool goldenRequested = false;
  std::string resamplingOverride;  // "%d %d %d %d", read by the resampling
  double interCorrection = 1.0, keyCorrection = 0.4, goldenCorrection = 2.0;
  int quantizerAverage = 0;
  bool firstFramePending = true;
  int percentCoded = 0;
};

// An instance's contexts: the coding pass's stream contexts and the parameters of each.
struct Vp6Contexts {
  StreamContexts coding;
  std::vector<FrameAnalysis> analyses;  // one per stream, kept across frames
  std::vector<ContextParameters> parameters;
  ContextRateControls rateControl;  // one per stream, made by the first frame
  ScalingRatios codedRatios;        // from the input to the coded size, chosen at key frames
  int Count() const { return static_cast<int>(parameters.size()); }
};

// The 11-entry Sharpness threshold table.
int SharpnessThreshold(int sharpness);

// The frame-rate estimate of one context from the frame time (100 ns units): once a frame was
// coded and the time moved on, estimate = (10^7 / elapsed + 7 x estimate) / 8 gives the integer
// frame rate, the context's frame rate (divided by drop level + 1) and the per-frame budgets;
// otherwise the estimate restarts at the integer rate. True when the budgets were derived anew.
bool UpdateFrameRateEstimate(ContextParameters& c, std::int64_t frameTime, bool frameCoded);
// The estimate on every context before a frame; true when any context's budgets moved.
bool EstimateFrameRates(Vp6Contexts& contexts, std::int64_t frameTime);

// Builds the contexts for the block's stream count and partitions at its FrameSize and configures
// them. kCodecOk, or the coding pass's result when the contexts cannot be made.
int CreateContexts(Vp6Contexts& contexts, const Vp6SettingsBlock& block);
// Runs configure on every context (after a settings change); a new FrameSize rebuilds the frame
// states (the coding pass's result when that fails).
int ConfigureContexts(Vp6Contexts& contexts, Vp6SettingsBlock& block);

// The control pair (id, value) on every context; 261 and 263 carry a text and a picture and come
// only from the codec's own messages (`text`, `picture`).
void ApplyControl(Vp6Contexts& contexts, int id, int value);
void ApplyResamplingOverride(Vp6Contexts& contexts, const char* text);
void LoadReferenceFrames(Vp6Contexts& contexts, const PlanarPicture& picture);

}  // namespace vp6
