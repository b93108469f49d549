/*
 * Turns an encoder settings block into the working parameters of each context and passes what the
 * coding pass reads on to the stream states. Creation builds the frame states and then runs the
 * same configure step as a later settings change: resolve the settings, choose drop and resample
 * levels if the buffer model is on, derive the per-frame budgets, refresh the rate inputs. Each
 * step reads what an earlier one wrote, so the order must hold. Frame times and control pairs
 * adjust parameters later and refresh the rate inputs again, because those are copies.
 */
#include "codecs/vp6/StreamConfiguration.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

namespace vp6 {

namespace {

// Indexed by sharpness 0 to 10; the clamp in SharpnessThreshold depends on this length.
constexpr int kSharpnessThresholds[11] = {31, 31, 31, 16, 8, 4, 3, 2, 1, 1, 1};

struct ModeRule {
  int quickCompress;
  int pass;
};
// One row per mode 0 to 5. Configure takes a value from here only where the setting is -999; mode
// 4, for instance, gives quick compress 1 and pass 2.
constexpr ModeRule kModeRules[6] = {{2, 0}, {1, 0}, {0, 0}, {1, 1}, {1, 2}, {0, 2}};

// Buffer sizes from settings of any value: products saturate instead of overflowing.
std::int64_t Product(std::int64_t a, std::int64_t b) {
  // 128 bits hold the product of two 64-bit values in full, so the clamp sees the true result.
  const __int128 p = static_cast<__int128>(a) * b;
  return static_cast<std::int64_t>(std::clamp<__int128>(p, INT64_MIN, INT64_MAX));
}

StreamState& StateOf(Vp6Contexts& contexts, const ContextParameters& c) { return *contexts.coding.contexts[c.index].state; }

// What the coding pass reads of a context's parameters (slices share their stream's inputs).
void RefreshRateInputs(const ContextParameters& c, StreamState& stream) {
  // Runs once per context, so the last slice of a stream writes the values that stay; this works
  // because the slices of a stream are given the same settings.
  RateInputs& rate = stream.rate;
  // Held to 1..2^30 before narrowing to int, so the target is never zero or negative.
  rate.target = static_cast<int>(std::clamp<std::int64_t>(c.interFrameTarget, 1, 1 << 30));
  rate.averageFrameBits = static_cast<int>(std::min<std::uint32_t>(c.averageFrameBits, 1u << 30));
  rate.bufferModelOn = c.bufferModelOn;
  rate.bufferLevel = c.bufferLevel;
  rate.optimalBuffer = c.optimalBuffer;
  rate.endUsage = c.endUsage;
  rate.maxAllowedDatarate = c.maxAllowedDatarate;
  rate.pass = std::clamp(c.pass, 0, 2);
  // Values outside 0..3 become 1, including a -999 that no mode resolved.
  rate.quickCompress = c.quickCompress >= 0 && c.quickCompress <= 3 ? c.quickCompress : 1;
  rate.currentFloor = c.currentFloor;
  rate.configuredFloor = c.configuredFloor;
  // BestAllowedQ 4 gives index 60; 0 would give 64 and is held to 63.
  rate.highestIndex = std::clamp(64 - c.bestAllowedQ, 0, 63);
  rate.widePicture = c.fullWidth >= 480;
  rate.errorResilience = c.errorResilience;
  FrameHeaderFields& header = stream.bitstream.header;
  header.version = c.version;
  header.profile = c.profile;
  header.errorResilient = c.errorResilientMode != 0;
}

// Resolves the block in layers: plain copies, then the mode rules, then the end usage, later
// layers overriding earlier ones. A run also replaces what the controls had set in these fields.
void Configure(ContextParameters& c, const Vp6SettingsBlock& b) {
  const int s = c.stream;
  const std::int64_t bits = static_cast<std::int64_t>(b.targetBitRate[s]) * 1000;
  c.bufferModelOn = b.optimalBufferLevel > 0;
  c.frameDropping = b.allowDF != 0 && c.bufferModelOn;
  c.spatialResampling = b.allowSpatialResampling != 0 && c.bufferModelOn;
  c.autoKeyFrameEnabled = b.autoKeyFrameEnabled;
  c.autoKeyFrameThreshold = b.autoKeyFrameThreshold;
  c.minimumDistanceToKeyFrame = b.minimumDistanceToKeyFrame;
  c.forceKeyFrameEvery = b.forceKeyFrameEvery;
  c.noiseSensitivity = b.noiseSensitivity;
  c.speed = b.speed;
  c.quickCompress = b.quickCompress;
  c.errorResilientMode = b.errorResilientMode;
  c.errorResilience = b.errorResilientMode != 0 ? 1 : b.errorResilience;
  c.target = bits;

  const int d = b.bufferUnitDivisor;
  // Buffer levels are counted in units of target bits / divisor. With a target of 300 (300000
  // bits), divisor 1000 and level 4000, the unit is 300 and the buffer 1200000 bits. A divisor
  // outside 2..99999 makes the unit one second of the target.
  const std::int64_t unit = d >= 2 && d <= 99999 ? bits / d : bits;
  c.startingBuffer = Product(b.startingBufferLevel, unit);
  c.optimalBuffer = Product(b.optimalBufferLevel, unit);
  c.maximumBuffer = Product(b.maximumBufferSize, unit);

  c.bestAllowedQ = b.bestAllowedQ;
  c.underShootPct = b.underShootPct;
  c.maxAllowedDatarate = b.maxAllowedDatarate;
  c.maximumBufferSize = b.maximumBufferSize;
  c.twoPassVBREnabled = b.twoPassVBREnabled;
  c.twoPassVBRBias = b.twoPassVBRBias;
  // -999 stands for the block's own data rate limit, not the 200 or 400 that end usage 1 sets
  // further down.
  c.twoPassVBRMaxSection = b.twoPassVBRMaxSection == -999 ? b.maxAllowedDatarate : b.twoPassVBRMaxSection;
  c.twoPassVBRMinSection = b.twoPassVBRMinSection;
  c.pass = b.pass;
  c.variableRate = b.variableRate;

  c.sharpnessLimit = b.sharpness;
  c.sharpnessThreshold = SharpnessThreshold(b.sharpness);
  c.fixedQuantizer = b.fixedQ != 0 ? 63 - b.quality[s] : -1;

  if (b.mode >= 0 && b.mode <= 5) {
    const ModeRule& rule = kModeRules[b.mode];
    if (c.quickCompress == -999) c.quickCompress = rule.quickCompress;
    if (c.pass == -999) c.pass = rule.pass;
    if (b.mode == 0) c.realTimeSpeed = 4;
    // Mode 3 overrides explicit settings too: the quantizer index is fixed, and dropping and
    // resampling stay off even with the buffer model on.
    if (b.mode == 3) {
      c.noiseSensitivity = 0;
      c.fixedQuantizer = 32;
      c.forceKeyFrameEvery = 99999;
      c.autoKeyFrameThreshold = 50;
      c.minimumDistanceToKeyFrame = 0;
      c.spatialResampling = false;
      c.frameDropping = false;
    }
  }
  c.endUsage = b.endUsage;
  // Must follow the mode rules, which turn a quick compress of -999 into its real value: mode 0
  // resolves it to 2, which rules out recoding.
  c.recodeAllowed = b.mode < 4 && c.quickCompress != 2 ? 1 : 0;
  // End usage 1 discards the buffer sizes computed above for whole seconds of the target rate: 4
  // to start and 5 at most below mode 4, otherwise 10 for all three.
  if (b.endUsage == 1) {
    c.variableRate = 1;
    if (b.mode < 4) {
      c.startingBuffer = c.optimalBuffer = 4 * bits;
      c.maximumBuffer = 5 * bits;
      c.maxAllowedDatarate = 200;
      c.twoPassVBREnabled = 0;
    } else {
      c.startingBuffer = c.optimalBuffer = c.maximumBuffer = 10 * bits;
      c.maxAllowedDatarate = 400;
      c.twoPassVBREnabled = 1;
    }
  } else {
    c.variableRate = 0;
    c.twoPassVBREnabled = 0;
  }
  // The marks are percentages of the final optimal buffer, hence after the end usage: 70 percent
  // of 1200000 bits is 840000.
  c.dropMark = Product(c.optimalBuffer, b.dropFramesWaterMark) / 100;
  c.resampleDownMark = Product(c.optimalBuffer, b.resampleDownWaterMark) / 100;
  c.resampleUpMark = Product(c.optimalBuffer, b.resampleUpWaterMark) / 100;
  // Each configure run restarts the buffer level, so a settings change forgets how full the buffer
  // was.
  c.bufferLevel = c.levelTrackers[0] = c.levelTrackers[1] = c.startingBuffer;

  int rate = b.frameRate == 0 ? b.outputFrameRate : b.frameRate;
  c.frameRate = std::clamp(rate, 1, 1000);
  c.contextFrameRate = c.frameRate;
  // A key frame may take at most half a second of the target rate.
  c.keyFrameBudget = std::min<std::int64_t>(static_cast<std::int64_t>(b.keyFrameDataTarget) * 1000, bits / 2);
  c.keyFrameFrequency = b.keyFrameFrequency;
  c.hScale = b.hScale;
  c.hRatio = b.hRatio;
  c.vScale = b.vScale;
  c.vRatio = b.vRatio;
  c.scalingMode = b.scalingMode;
  c.configuredFloor = c.currentFloor = 63 - b.quality[s];
  // A new frame size also drops the resample level, which was chosen for the old dimensions.
  if (b.frameSize != c.frameSize) {
    c.frameSize = b.frameSize;
    c.fullWidth = b.AlignedWidth();
    c.fullHeight = b.AlignedHeight();
    c.halfWidth = c.fullWidth / 2;
    c.halfHeight = c.fullHeight / 2;
    c.resampleLevel = 0;
  }
}

// Per-frame budgets from the context's frame rate.
void ComputeBudgets(ContextParameters& c) {
  // Example: target 300000, rate 30, key budget 60000 and a key frame every 120 frames. The
  // average is 10000 bits; key frames take 60000 * 30 / 120 = 15000 bits a second, leaving (300000
  // - 15000) / 30 = 9500 per inter frame. If key frames use up the whole target, the inter target
  // is 1.
  const int rate = std::max(1, c.contextFrameRate);
  c.averageFrameBits = static_cast<std::uint32_t>(std::max<std::int64_t>(0, c.target) / rate);
  // Zero means one key frame a second. The value is stored, so later calls keep it until the next
  // configure even if the rate changes.
  if (c.keyFrameFrequency == 0) c.keyFrameFrequency = rate;
  const std::int64_t keyShare = c.keyFrameFrequency > 0 ? c.keyFrameBudget * rate / c.keyFrameFrequency : 0;
  c.interFrameTarget = c.target > keyShare ? (c.target - keyShare) / rate : 1;
}

// The comparisons are strict, so a bits-per-pixel value equal to a threshold falls to the next
// level.
int ResampleLevelFor(double bpp) {
  if (bpp > 0.09) return 0;
  if (bpp > 0.06) return 1;
  if (bpp > 0.04) return 2;
  if (bpp > 0.03) return 3;
  if (bpp > 0.015) return 4;
  return 5;
}

// For an even count this takes the smaller of the two middle values: {2, 0} gives 0. The list must
// not be empty.
int MedianDescending(std::vector<int> levels) {
  std::sort(levels.begin(), levels.end(), std::greater<>());
  return levels[levels.size() / 2];
}

// Levels are first worked out per context from bits per pixel, then replaced by the medians so
// that all streams drop and resample alike.
void ComputeAutomaticLevels(Vp6Contexts& contexts, Vp6SettingsBlock& b) {
  const std::int64_t width = b.AlignedWidth() != 0 ? b.AlignedWidth() : 320;
  const std::int64_t height = b.AlignedHeight() != 0 ? b.AlignedHeight() : 240;
  // Written back to the caller's block, so a later configure from the same block finds 30 instead
  // of 0.
  if (b.frameRate == 0) b.frameRate = 30;
  const std::int64_t frameRate = b.frameRate;
  std::vector<int> drops, resamples;
  for (ContextParameters& c : contexts.parameters) {
    const double bits = static_cast<double>(b.targetBitRate[c.stream]) * 1000;
    double bpp = bits / static_cast<double>(frameRate * width * height);
    // Below 0.03 the drop decision assumes a picture scaled to 4/5 each way. At 100000 bits, 30
    // frames and 640x480, 0.011 becomes 0.017, giving drop level 1; the 15 frames left have 0.022
    // bits per pixel, which is resample level 4.
    if (bpp < 0.03) bpp = bits / static_cast<double>(frameRate * width * height * 4 / 5 * 4 / 5);
    c.dropLevel = !c.frameDropping ? 0 : bpp > 0.025 ? 0 : bpp > 0.015 ? 1 : 2;
    c.contextFrameRate = std::max<int>(1, static_cast<int>(frameRate / (c.dropLevel + 1)));
    const double bpp2 = bits / static_cast<double>(c.contextFrameRate * width * height);
    c.resampleLevel = ResampleLevelFor(bpp2);
    drops.push_back(c.dropLevel);
    resamples.push_back(c.resampleLevel);
  }
  const int drop = MedianDescending(drops);
  const int resample = MedianDescending(resamples);
  for (ContextParameters& c : contexts.parameters) {
    c.dropLevel = drop;
    c.resampleLevel = resample;
    // Derived again because the median may differ from the level this context computed for itself.
    c.contextFrameRate = std::max<int>(1, static_cast<int>(frameRate / (drop + 1)));
  }
}

}  // namespace

int SharpnessThreshold(int sharpness) { return kSharpnessThresholds[std::clamp(sharpness, 0, 10)]; }

bool UpdateFrameRateEstimate(ContextParameters& c, std::int64_t frameTime, bool frameCoded) {
  // The first call finds an estimate of 0 and so only seeds it; a repeated or backward time
  // restarts it as well.
  const bool moved = c.frameRateEstimate > 0.00001 && frameCoded && frameTime > c.previousFrameTime;
  if (moved) {
    const double elapsed = static_cast<double>(frameTime - c.previousFrameTime);
    // A 1/8 weight smooths jitter: estimate 30 and an elapsed 400000 (25 frames a second) give (25
    // + 210) / 8 = 29.375, so rate 29.
    c.frameRateEstimate = (1e7 / elapsed + 7 * c.frameRateEstimate) / 8;
    // Held where configure holds FrameRate: a burst of close times cannot starve the budgets.
    c.frameRate = static_cast<int>(std::clamp(std::lround(c.frameRateEstimate), 1L, 1000L));
    c.contextFrameRate = std::max(1, c.frameRate / (c.dropLevel + 1));
    ComputeBudgets(c);
  } else {
    c.frameRateEstimate = c.frameRate;
  }
  c.previousFrameTime = frameTime;
  return moved;
}

bool EstimateFrameRates(Vp6Contexts& contexts, std::int64_t frameTime) {
  bool moved = false;
  for (ContextParameters& c : contexts.parameters) {
    const auto stream = static_cast<std::size_t>(c.stream);
    // The rate controls do not exist before the first frame, hence the size check before indexing.
    const bool coded = stream < contexts.rateControl.size() && contexts.rateControl[stream]->state.framesCoded > 0;
    if (UpdateFrameRateEstimate(c, frameTime, coded)) {
      RefreshRateInputs(c, StateOf(contexts, c));
      moved = true;
    }
  }
  return moved;
}

namespace {

// The links are raw pointers into the stream states, so this must run again whenever
// CreateStreamContexts replaces those states.
void LinkStreams(Vp6Contexts& contexts) {
  for (ContextParameters& c : contexts.parameters) {
    const bool first = c.index % c.partitionsPerStream == 0;
    c.streamLink = first && c.stream + 1 < c.streamCount ? contexts.coding.First(c.stream + 1).state : nullptr;
  }
}

// A new FrameSize rebuilds every stream's frame state; the next frame is a key frame.
int RebuildFrameStates(Vp6Contexts& contexts, const Vp6SettingsBlock& block) {
  StreamContexts& coding = contexts.coding;
  const std::vector<StreamSize> sizes(static_cast<std::size_t>(coding.streamCount),
                                      StreamSize{block.AlignedWidth(), block.AlignedHeight()});
  // Sizes are checked before anything is replaced, so on failure the old states and links remain
  // valid.
  const int result = CreateStreamContexts(coding, sizes, coding.slicesPerStream, coding.threaded);
  if (result != kCodecOk) return result;
  LinkStreams(contexts);
  for (ContextParameters& c : contexts.parameters) c.firstFramePending = true;
  return kCodecOk;
}

}  // namespace

int ConfigureContexts(Vp6Contexts& contexts, Vp6SettingsBlock& block) {
  if (contexts.parameters.empty()) return kCodecOk;
  // Read before Configure overwrites it. Zero means the contexts were just created at this size,
  // so nothing is rebuilt.
  const std::uint32_t built = contexts.parameters.front().frameSize;
  if (built != 0 && block.frameSize != built) {
    const int result = RebuildFrameStates(contexts, block);
    if (result != kCodecOk) return result;
  }
  for (ContextParameters& c : contexts.parameters) Configure(c, block);
  if (contexts.parameters.front().bufferModelOn) ComputeAutomaticLevels(contexts, block);
  for (ContextParameters& c : contexts.parameters) {
    ComputeBudgets(c);
    RefreshRateInputs(c, StateOf(contexts, c));
  }
  return kCodecOk;
}

int CreateContexts(Vp6Contexts& contexts, const Vp6SettingsBlock& settings) {
  contexts = Vp6Contexts{};
  Vp6SettingsBlock block = settings;
  const int streams = block.streamCount;
  // Integer division: 5 partitions over 2 streams give 2 slices each.
  const int perStream = std::max(1, block.partitions / std::max(1, streams));
  const bool threaded = !(streams == 1 && block.partitions <= 1);
  const std::vector<StreamSize> sizes(static_cast<std::size_t>(std::max(0, streams)),
                                      StreamSize{block.AlignedWidth(), block.AlignedHeight()});
  const int result = CreateStreamContexts(contexts.coding, sizes, perStream, threaded);
  if (result != kCodecOk) {
    contexts = Vp6Contexts{};
    return result;
  }
  const int count = streams * perStream;
  contexts.parameters.resize(static_cast<std::size_t>(count));
  for (int k = 0; k < count; ++k) {
    ContextParameters& c = contexts.parameters[k];
    c.index = k;
    c.stream = k / perStream;
    c.streamCount = streams;
    c.partitionsGiven = block.partitions;
    c.partitionsPerStream = perStream;
    c.threading = threaded ? 1 : 0;
    // Block profile 4 is coded as version 8, profile 3; profile 5 as version 6, profile 0; others
    // keep their number with version 6.
    c.version = block.profile == 4 ? 8 : 6;
    c.profile = block.profile == 4 ? 3 : block.profile == 5 ? 0 : block.profile;
  }
  LinkStreams(contexts);
  ConfigureContexts(contexts, block);
  // Needs the floor that the configure run has just set.
  for (ContextParameters& c : contexts.parameters) c.quantizerAverage = c.configuredFloor;
  return kCodecOk;
}

void ApplyControl(Vp6Contexts& contexts, int id, int value) {
  for (ContextParameters& c : contexts.parameters) {
    switch (id) {
      case 0:
        c.keyFrameRequested = true;
        break;
      case 1:
        if (value >= 0 && value <= 63) c.fixedQuantizer = 63 - value;
        break;
      case 262:
        c.recoveryRequested = true;
        break;
      case 264:
        c.goldenRequested = true;
        break;
      default:
        break;
    }
    // Ids 3 to 258 map onto the 256 extra entries; the others are finished here and change no rate
    // inputs.
    if (id < 3 || id > 258) continue;
    c.extra[id - 3] = value;
    // One past the highest entry set so far, so it never shrinks.
    c.extraCount = std::max(c.extraCount, id - 2);
    switch (id) {
      case 3: c.errorResilience = value; break;
      case 4: c.variableRate = value; break;
      case 5: c.bestAllowedQ = value; break;
      case 6: c.underShootPct = value; break;
      case 7: c.maxAllowedDatarate = value; break;
      case 8:
        c.maximumBufferSize = value;
        // The value is a percentage of the target above the optimal buffer: 50 at 300000 bits adds
        // 150000.
        c.maximumBuffer = c.optimalBuffer + Product(value, c.target) / 100;
        break;
      case 253: c.twoPassVBREnabled = value; break;
      case 254: c.twoPassVBRBias = value; break;
      case 255: c.twoPassVBRMaxSection = value; break;
      case 256: c.twoPassVBRMinSection = value; break;
      case 258:
        if (value == 1 || value == 2) c.pass = value;
        break;
      default: break;
    }
    RefreshRateInputs(c, StateOf(contexts, c));
  }
}

void ApplyResamplingOverride(Vp6Contexts& contexts, const char* text) {
  for (ContextParameters& c : contexts.parameters) {
    c.resamplingOverride = text;
    // Scaling ratios are chosen at key frames, so the override needs one to take effect.
    c.keyFrameRequested = true;
  }
}

void LoadReferenceFrames(Vp6Contexts& contexts, const PlanarPicture& picture) {
  for (int s = 0; s < contexts.coding.streamCount; ++s) {
    StreamState& stream = *contexts.coding.First(s).state;
    // Both references get the picture, so prediction from either starts from the same content. The
    // borders come second because they depend on the copied pixels.
    for (BorderedFrame* frame : {&stream.last, &stream.golden}) {
      CopyPictureIntoFrame(picture, *frame);
      ExtendBorders(*frame);
    }
  }
}

}  // namespace vp6
