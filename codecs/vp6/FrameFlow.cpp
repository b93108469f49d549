/*
 * Takes one input picture through rate control, analysis and coding for all streams of the
 * contexts. Settings are refreshed first, then the streams together settle whether to skip, drop,
 * or code a key or inter frame; target, quantizer and source picture follow, and inter frames are
 * analysed and may still turn into key frames. After coding, the real frame sizes feed the rate
 * state that the next frame starts from. That state lives in contexts.rateControl, one entry per
 * stream, made on first use. The statistics files of two-pass coding are opened and finished here
 * too.
 */
#include "codecs/vp6/FrameFlow.h"

#include <algorithm>
#include <cstdio>

#include "codecs/vp6/CodingPass.h"
#include "codecs/vp6/FrameAnalysis.h"
#include "codecs/vp6/FramePlanning.h"
#include "codecs/vp6/FrameRateControl.h"
#include "codecs/vp6/MacroblockCoder.h"
#include "codecs/vp6/ModelTables.h"
#include "codecs/vp6/PictureResampler.h"
#include "codecs/vp6/QuantizerChoice.h"
#include "codecs/vp6/RateQuantizerControl.h"
#include "codecs/vp6/RateTables.h"
#include "codecs/vp6/SecondPassPlanner.h"

namespace vp6 {

namespace {

// Parameters lie slice by slice, and a stream's first slice speaks for the stream: with 3 slices
// per stream, stream 2 reads entry 6.
const ContextParameters& FirstParameters(const Vp6Contexts& contexts, int stream) {
  return contexts.parameters[static_cast<std::size_t>(stream) * contexts.coding.slicesPerStream];
}

// Copies the working parameters into the rate control's units. Rates and frequencies are held at 1
// or more and indices within 0 to 63, so later code can divide by the former and look up tables
// with the latter.
RateSettings RateSettingsFrom(const ContextParameters& c) {
  RateSettings s;
  s.bitRate = static_cast<double>(std::max<std::int64_t>(c.target, 1));
  s.frameRate = std::max(c.contextFrameRate, 1);
  s.keyFrameFrequency = std::max(c.keyFrameFrequency, 1);
  s.keyFrameBudget = static_cast<double>(c.keyFrameBudget);
  s.autoKeyFrameEnabled = c.autoKeyFrameEnabled != 0;
  s.autoKeyFrameThreshold = c.autoKeyFrameThreshold;
  s.minimumDistanceToKeyFrame = c.minimumDistanceToKeyFrame;
  s.forceKeyFrameEvery = std::max(c.forceKeyFrameEvery, 1);
  s.fixedQuantizer = c.fixedQuantizer;
  s.bufferModel = c.bufferModelOn;
  s.allowDropFrames = c.frameDropping;
  s.recodeAllowed = c.recodeAllowed != 0;
  s.endUsage = c.endUsage;
  s.underShootPct = c.underShootPct;
  s.maxAllowedDatarate = c.maxAllowedDatarate;
  s.pass = c.pass;
  s.errorResilience = c.errorResilience;
  s.configuredFloor = std::clamp(c.configuredFloor, 0, 63);
  // The scale is reversed here: a bestAllowedQ of 4 gives highest index 60, and 0 would give 64,
  // which the clamp brings to 63.
  s.highestIndex = std::clamp(64 - c.bestAllowedQ, 0, 63);
  s.dropLevel = std::max(c.dropLevel, 0);
  s.optimalBuffer = c.optimalBuffer;
  // A maximum of zero or less means practically no limit; a quarter of the integer range leaves
  // headroom for sums with it.
  s.maximumBuffer = c.maximumBuffer > 0 ? c.maximumBuffer : INT64_MAX / 4;
  s.dropMark = c.dropMark;
  s.resampleDownMark = c.resampleDownMark;
  s.resampleUpMark = c.resampleUpMark;
  s.sharpness = c.sharpnessLimit;
  s.sharpnessThreshold = c.sharpnessThreshold;
  return s;
}

// Makes the streams' rate control on first use and takes the working parameters of the frame.
void TakeSettings(Vp6Contexts& contexts) {
  const int streams = contexts.coding.streamCount;
  // The current size is the index of the next stream to make, so entries are seeded once and keep
  // their evolved state on later frames.
  while (static_cast<int>(contexts.rateControl.size()) < streams) {
    auto control = std::make_unique<ContextRateControl>();
    const ContextParameters& c = FirstParameters(contexts, static_cast<int>(contexts.rateControl.size()));
    control->state.bufferLevel = control->state.secondLevel = c.startingBuffer;
    control->state.resampleLevel = c.resampleLevel;
    control->state.currentFloor = c.currentFloor;
    control->state.keyCorrection = c.keyCorrection;
    control->state.interCorrection = c.interCorrection;
    control->state.goldenCorrection = c.goldenCorrection;
    control->state.interFrameTarget = static_cast<double>(c.interFrameTarget);
    contexts.rateControl.push_back(std::move(control));
  }
  for (int s = 0; s < streams; ++s) {
    ContextRateControl& control = *contexts.rateControl[static_cast<std::size_t>(s)];
    const ContextParameters& c = FirstParameters(contexts, s);
    // Settings are rebuilt on each call, which would lose the floor planned by the second pass; it
    // is therefore kept in secondPassFloor and put back here. A negative value means there is
    // none.
    control.settings = RateSettingsFrom(c);
    if (control.settings.pass == 2 && control.secondPassFloor >= 0)
      control.settings.configuredFloor = control.secondPassFloor;
    control.state.averageFrameBits = c.averageFrameBits;
    // Either side can clear the flag, and once the state has cleared it a parameter still set
    // cannot bring it back.
    control.state.firstFramePending = control.state.firstFramePending && c.firstFramePending;
    // A request on any slice counts for its whole stream, and it stays in the state until a coded
    // frame clears it.
    for (int k = 0; k < contexts.coding.slicesPerStream; ++k)
      control.state.keyRequest =
          control.state.keyRequest ||
          contexts.parameters[static_cast<std::size_t>(s) * contexts.coding.slicesPerStream + k].keyFrameRequested;
  }
}

// The view holds pointers into the rate control entries, so changes made through it are seen
// everywhere. It must be built after TakeSettings has made the entries.
std::vector<RateContext> RateView(Vp6Contexts& contexts) {
  std::vector<RateContext> view;
  for (auto& control : contexts.rateControl) view.push_back({&control->state, &control->settings});
  return view;
}

// Zero bits make StreamFrameBytes report an empty frame while the call itself still succeeds.
void ProduceNothing(Vp6Contexts& contexts) {
  for (int s = 0; s < contexts.coding.streamCount; ++s) contexts.coding.First(s).state->bitstream.frameBits = 0;
}

// The frame error that reproduces the frame's bits through the estimate at its quantizer.
double ErrorFromSize(double bits, const BitEstimate& estimate, double factor) {
  // Inverts bits = factor * (intercept + slope * error). With 12000 bits, factor 1.2, intercept
  // 2000 and slope 4, the model bits are 10000 and the error 2000. A frame smaller than the
  // intercept gives 0 instead of a negative error.
  const double modelBits = bits / std::max(factor, 0.01);
  return std::max(0.0, (modelBits - estimate.intercept) / estimate.slope);
}

// At least 1, so that it can serve as a divisor.
int Macroblocks(const StreamState& stream) { return std::max(stream.CodedRows() * stream.CodedColumns(), 1); }

// The key-frame quantizer of key path B and the second pass, before the frame quantizer's rules.
int KeyIndex(ContextRateControl& control, int macroblocks, bool first) {
  // PrepareStream has set the frame target and reset keyCorrection to 1 before this runs, so the
  // estimates are used here without correction.
  RateControlState& state = control.state;
  const RateSettings& settings = control.settings;
  const int chosen = ChooseQuantizer(KeyBitEstimates(), state.frameTarget, control.frameError, macroblocks,
                                     state.keyCorrection);
  // For the first frame or a fixed quantizer the choice from the frame target stands; the paths
  // below work from the smoothed quantizer or the inter target instead.
  if (first || settings.fixedQuantizer >= 0) return chosen;
  if (settings.pass == 2) {
    const TwoPassStatistics& statistics = control.statistics;
    if (statistics.previousCutAtMaximum)
      return state.smoothedQuantizer + kKeyQuantizerTable[ClampIndex(state.smoothedQuantizer)] / 2;
    // Two choices for the same error: q0 at the plain inter target, q1 at the target raised by
    // keyBoost sixteenths. A boost of 8 turns 10000 bits into 15000. The key frame moves from q0
    // towards q1, but upwards by no more than the table entry for q0: q0 = 30, q1 = 38 and an
    // entry of 5 give 35.
    const int q0 = ChooseQuantizer(KeyBitEstimates(), state.interFrameTarget, control.frameError, macroblocks,
                                   state.keyCorrection);
    const double raised = state.interFrameTarget + state.interFrameTarget * statistics.keyBoost / 16;
    const int q1 = ChooseQuantizer(KeyBitEstimates(), raised, control.frameError, macroblocks, state.keyCorrection);
    return q0 + std::min(kKeyQuantizerTable[ClampIndex(q0)], q1 - q0);
  }
  // Other passes go up from the smoothed quantizer by the table entry. A key frame that merely
  // fell due takes half of it, rounded down, so an entry of 7 adds 3.
  const int entry = kKeyQuantizerTable[ClampIndex(state.smoothedQuantizer)];
  return state.smoothedQuantizer + (state.periodicKey ? entry / 2 : entry);
}

void PlanSecondPass(ContextRateControl& control, int macroblocks) {
  // Does nothing outside pass 2 or when no statistics are being read, so the caller can run it for
  // each stream. It has to come before the frame type and target are planned, as it can request a
  // key frame and move the inter target.
  if (control.settings.pass != 2 || !control.statistics.Reading()) return;
  RateControlState& state = control.state;
  RateSettings& settings = control.settings;
  SecondPassInputs inputs;
  inputs.macroblocks = macroblocks;
  inputs.frameRate = settings.frameRate;
  inputs.bitRate = settings.bitRate;
  inputs.autoKeyFrameThreshold = settings.autoKeyFrameThreshold;
  inputs.minimumDistanceToKeyFrame = settings.minimumDistanceToKeyFrame;
  inputs.forceKeyFrameEvery = settings.forceKeyFrameEvery;
  inputs.maxAllowedDatarate = settings.maxAllowedDatarate;
  inputs.bufferLevel = static_cast<double>(state.bufferLevel);
  inputs.optimalBuffer = static_cast<double>(settings.optimalBuffer);
  inputs.maximumBuffer = static_cast<double>(settings.maximumBuffer);
  inputs.lastQuantizer = state.frameQuantizer;
  inputs.goldenCountdownRunning = state.goldenCountdown > 0;
  inputs.goldenInterval = state.goldenInterval;
  inputs.averageVectorSize = state.averageVectorSize;
  inputs.interFrameTarget = state.interFrameTarget;
  const SecondPassPlan plan = PlanSecondPassFrame(control.statistics, inputs);
  if (plan.keyRequest) state.keyRequest = true;
  if (plan.newSection) {
    // The inter target is computed from the bit rate just set, so the order matters. The bit rate
    // lasts until TakeSettings rebuilds the settings, while the target stays in the state.
    settings.bitRate = std::max(plan.sectionTarget, 1.0);
    state.interFrameTarget = InterFrameTarget(settings);
  }
  // The floor goes to three places: the state in force, this frame's settings, and
  // secondPassFloor, from which TakeSettings restores it on later frames.
  if (plan.floorSet) state.currentFloor = settings.configuredFloor = control.secondPassFloor = plan.floor;
  // Stored on each planned frame, so an old plan cannot cause a refresh later. DecideGolden reads
  // it once the inter target is known.
  control.plannedGolden = plan.goldenRefresh;
  if (plan.goldenRefresh) {
    control.plannedGoldenTarget = plan.goldenTarget;
    state.goldenInterval = plan.goldenInterval;
  }
}

// The golden decision of an inter frame from the last frame's motion: a refresh with a boosted
// target where the picture moves little and predictably, a reduced target while a countdown runs.
void DecideGolden(ContextRateControl& rate) {
  RateControlState& state = rate.state;
  const RateSettings& settings = rate.settings;
  // Cleared before the early return, so that a frame barred from refreshing does not inherit the
  // last frame's flag. Frames are barred under error resilience, without the buffer model, at
  // quantizer index 60 or above, and until an interval has passed since the key frame.
  state.goldenRefresh = false;
  const int u = std::max(state.goldenInterval, 1);
  if (settings.errorResilience != 0 || !settings.bufferModel || state.frameQuantizer >= 60 ||
      state.framesSinceKey < u)
    return;
  // The current frame has not been analysed yet, so this uses the motion that TakeMotion stored
  // for the last analysed one.
  const MotionFigures figures = ComputeMotionFigures(rate.lastMotion);
  state.averageVectorSize = figures.vectorSize;
  state.motionFigure = figures.figure;
  state.goldenBoost = GoldenBoost(figures.newVectorPercent, rate.intraError, rate.frameError,
                                  state.smoothedGoldenPercent, state.smoothedQuantizer);
  const double boost = state.goldenBoost;
  // Spreads an interval's bits so that the boost costs nothing overall. With u = 8, a target of
  // 10000 and boost 200, reduced is 8000000 / 1000 = 8000 and a refresh gets 8000 + 16000 = 24000;
  // together with seven reduced frames that is 80000, the same as eight plain targets.
  const double reduced = u * state.frameTarget * 100 / (boost + u * 100);
  if (settings.pass == 2 && rate.plannedGolden) {
    state.goldenRefresh = true;
    state.frameTarget = reduced + boost * reduced / 100;
  } else if (state.goldenCountdown > 0) {
    state.frameTarget = reduced;
  } else if (settings.pass != 2 && figures.newVectorPercent >= 26 && figures.vectorSize <= 16) {
    state.goldenRefresh = true;
    state.frameTarget = reduced + boost * reduced / 100;
    // Larger vectors shorten the interval: size 7 gives 6 frames and size 16 gives 3, raised to 4.
    // Size 0 is handled apart to avoid dividing by zero.
    state.goldenInterval = figures.vectorSize == 0 ? 8 : std::clamp(48 / figures.vectorSize, 4, 8);
  }
}

// The modes and vectors of a stream's analysed frame, and its golden percentage.
void TakeMotion(ContextRateControl& rate, const FrameAnalysis& analysis, int macroblocks) {
  // Copies the analysis results into the rate state, since the analysis statistics are cleared at
  // the next frame set-up while DecideGolden needs them then.
  FrameMotion& m = rate.lastMotion;
  const AnalysisStatistics& statistics = analysis.statistics;
  for (int k = 0; k < kModeCount; ++k) m.modeCounts[k] = static_cast<int>(statistics.modeCounts[k]);
  m.macroblocks = macroblocks;
  m.vectors = statistics.motion.count;
  m.sumX = statistics.motion.sumX;
  m.sumY = statistics.motion.sumY;
  m.sumAbsX = statistics.motion.sumAbsX;
  m.sumAbsY = statistics.motion.sumAbsY;
  m.sumSquaresX = statistics.motion.sumX2;
  m.sumSquaresY = statistics.motion.sumY2;
  const int golden = m.modeCounts[kGoldenNoVector] + m.modeCounts[kGoldenNewVector] + m.modeCounts[kGoldenNearest] +
                     m.modeCounts[kGoldenNear];
  rate.goldenPercent = golden * 100 / std::max(macroblocks, 1);
  RateControlState& state = rate.state;
  // The running value is a decayed sum and not a mean: a steady 40 percent settles near 320, as 40
  // + 7 * 320 / 8 = 320. Compare it with thresholds on that eightfold scale.
  state.smoothedGoldenPercent = rate.goldenPercent + (7 * state.smoothedGoldenPercent + 4) / 8;
}

bool Resampled(const StreamState& stream, const InputPicture& picture) {
  return stream.bitstream.header.width != picture.width || stream.bitstream.header.height != picture.height;
}

// The ratios of a key frame: the override of control 261 when set, else the resample level when
// spatial resampling is on (moved with the buffer after the first frame).
ScalingRatios KeyFrameRatios(Vp6Contexts& contexts, bool first, bool& overridden) {
  // One set of ratios serves all streams, so only the first stream's parameters and rate control
  // are consulted.
  const ContextParameters& c = FirstParameters(contexts, 0);
  int n[4];
  // The override counts only if four integers can be read and all are positive; otherwise it is
  // ignored and the resample level decides.
  overridden = !c.resamplingOverride.empty() &&
               std::sscanf(c.resamplingOverride.c_str(), "%d %d %d %d", &n[0], &n[1], &n[2], &n[3]) == 4 &&
               n[0] > 0 && n[1] > 0 && n[2] > 0 && n[3] > 0;
  if (overridden) return OverrideRatios(n[0], n[1], n[2], n[3]);
  if (!c.spatialResampling) return {};
  ContextRateControl& rate = *contexts.rateControl.front();
  // On the first frame the level stays as TakeSettings seeded it, since the buffer has no coded
  // frames to judge by.
  if (!first) MoveResampleLevel(rate.state, rate.settings);
  return RatiosForLevel(rate.state.resampleLevel);
}

// At a key frame: the coded size for the frame's ratios; a new size rebuilds every stream's frame
// state. The ratios stay in force until the next key frame.
int ChooseCodedSize(Vp6Contexts& contexts, const InputPicture& picture, bool first) {
  bool overridden = false;
  const ScalingRatios ratios = KeyFrameRatios(contexts, first, overridden);
  const CodedSize coded = CodedSizeFor(picture.width, picture.height, ratios);
  StreamContexts& coding = contexts.coding;
  // The headers are filled after any resize, because that rebuilds the frame state. If the resize
  // fails, neither the headers' ratios nor codedRatios have been touched.
  const FrameHeaderFields& current = coding.First(0).state->bitstream.header;
  if ((coded.width != current.width || coded.height != current.height) &&
      ResizeStreams(coding, {coded.width, coded.height}) != kCodecOk)
    return kFrameFailed;
  for (int s = 0; s < coding.streamCount; ++s) {
    FrameHeaderFields& header = coding.First(s).state->bitstream.header;
    header.hScale = ratios.horizontalDenominator;
    header.hRatio = ratios.horizontalNumerator;
    header.vScale = ratios.verticalDenominator;
    header.vRatio = ratios.verticalNumerator;
    header.resamplingOverridden = overridden;
  }
  // Kept for HandOver, which scales each following inter frame by the same ratios.
  contexts.codedRatios = ratios;
  return kCodecOk;
}

// The input picture into the source buffer, scaled down while the coded size differs from it.
int HandOver(Vp6Contexts& contexts, const InputPicture& picture) {
  StreamContexts& coding = contexts.coding;
  const StreamState& first = *coding.First(0).state;
  if (!Resampled(first, picture)) return HandOverPicture(coding, PlanarOf(picture));
  PlanarSource source;
  const PlanarPicture planar = PlanarOf(picture);
  for (int p = 0; p < 3; ++p) {
    source.planes[p] = planar.plane[p];
    source.strides[p] = planar.stride[p];
  }
  source.width = picture.width;
  source.height = picture.height;
  // The buffer must have its size before the scaler runs, which receives only a bare pointer to
  // write through.
  SizeSourceBuffer(coding);
  DownscalePicture(source, coding.sourceBuffer.data(), {first.bitstream.header.width, first.bitstream.header.height},
                   contexts.codedRatios);
  return kCodecOk;
}

// A third outcome beside success and failure: CompressFrame turns it into a successful call
// without output.
constexpr int kNoNoiseHistory = 1;

// The source buffer of the frame: the handed-over picture, cleaned by the noise filter (a key frame
// starts its history afresh). kNoNoiseHistory when the history cannot be had: the frame then
// produces nothing.
int PrepareSource(Vp6Contexts& contexts, const InputPicture& picture, bool key) {
  StreamContexts& coding = contexts.coding;
  if (HandOver(contexts, picture) != kCodecOk) return kFrameFailed;
  const ContextParameters& parameters = FirstParameters(contexts, 0);
  if (parameters.noiseSensitivity <= 0) return kCodecOk;
  TemporalNoiseFilter& noise = contexts.rateControl.front()->noise;
  const std::size_t size = coding.sourceBuffer.size();
  // The history has to match the source buffer in size, so a change of coded size makes a new one.
  if (noise.Size() != size && !noise.Create(size)) {
    ProduceNothing(contexts);
    return kNoNoiseHistory;
  }
  // The reset must come before the run, or the new key frame would be blended with pictures from
  // before it.
  if (key) noise.ResetHistory();
  noise.Run(coding.sourceBuffer.data(), size, parameters.noiseSensitivity, parameters.partitionsGiven,
            picture.lumaStride < 0);
  return kCodecOk;
}

// The frame type, target, quantizer and rate inputs of one stream for this frame.
void PrepareStream(ContextRateControl& rate, StreamState& stream, bool key, bool first, const InputPicture& picture,
                   RateQuantizerControl& control) {
  // Runs before the analysis with the last frame's error, and a second time when a scene cut turns
  // an inter frame into a key frame. On key frames the coded size must already be chosen, since
  // the macroblock count and the budget depend on it.
  RateControlState& state = rate.state;
  const RateSettings& settings = rate.settings;
  const int macroblocks = Macroblocks(stream);
  // For the rate control a key frame counts as a golden refresh, so the countdown starts after it
  // too; the header flag set below is for inter frames only.
  state.goldenRefresh = key || state.goldenRefresh;
  int index;
  if (key) {
    // A later key frame drops the floor reached by the inter frames and returns to the configured
    // one; the first keeps the floor it was seeded with.
    if (!first) state.currentFloor = settings.configuredFloor;
    const FrameHeaderFields& header = stream.bitstream.header;
    state.frameTarget = Resampled(stream, picture)
                            ? ScaledKeyBudget({header.width, header.height}, picture.width, picture.height,
                                              settings.keyFrameBudget, settings.bitRate)
                            : settings.keyFrameBudget;
    state.keyCorrection = 1.0;
    if (first) {
      state.keyFramesCoded = 0;
      state.totalKeyBytes = 0;
      // The histories start as if earlier key frames had met the budget and come at the forced
      // interval, so planning from them has values from the outset.
      state.keySizes.fill(settings.keyFrameBudget);
      state.keyIntervals.fill(settings.forceKeyFrameEvery);
      state.framesSinceKey = 1;
      state.interFrameTarget = InterFrameTarget(settings);
    }
    ++state.keyFramesCoded;
    state.consecutiveDrops = state.allowedDrops = 0;
    index = KeyIndex(rate, macroblocks, first);
  } else {
    index = ChooseQuantizer(InterBitEstimates(), state.frameTarget, rate.frameError, macroblocks,
                            state.interCorrection);
  }
  const int q = SetFrameQuantizer(state, settings, key, index, {});
  FrameHeaderFields& header = stream.bitstream.header;
  BaseFilterInfo(header.filter, header.profile, header.version, settings.sharpness, header.width);
  header.keyFrame = key;
  header.goldenRefresh = !key && state.goldenRefresh;
  header.quantizerIndex = q;
  RateInputs& inputs = stream.rate;
  // The clamp keeps the conversion to int in range and the target at 1 or more.
  inputs.target = static_cast<int>(std::clamp(state.frameTarget, 1.0, 1e9));
  inputs.averageFrameBits = static_cast<int>(std::min(state.averageFrameBits, 1e9));
  inputs.bufferLevel = state.bufferLevel;
  inputs.currentFloor = std::min(state.currentFloor, settings.highestIndex);
  inputs.configuredFloor = settings.configuredFloor;
  // Comes last because it reads the header and rate inputs filled above. On inter frames
  // CompressFrame calls it again once the frame's own error is known.
  control.BeginFrame(stream, state, settings, key, rate.frameError, macroblocks);
}

// A version 8 inter frame's prediction options from its vectors and quantizer (the golden one
// while a golden countdown runs).
void RefinePredictionOptions(const ContextRateControl& rate, StreamState& stream) {
  FrameHeaderFields& header = stream.bitstream.header;
  if (header.version < 8) return;
  const RateControlState& state = rate.state;
  // Must run after the scene-cut vote, when the header holds the quantizer chosen from the frame's
  // own error.
  const int quantizer = state.goldenCountdown > 0 ? state.goldenQuantizer : header.quantizerIndex;
  RefineFilterInfo(header.filter, AverageVectorLength(rate.lastMotion), rate.settings.sharpnessThreshold, quantizer);
}

}  // namespace

// Only pointers and strides are taken, no pixels, so the input picture must outlive the result.
// Both chroma planes share one stride.
PlanarPicture PlanarOf(const InputPicture& picture) {
  PlanarPicture planar;
  planar.plane[0] = picture.y;
  planar.plane[1] = picture.u;
  planar.plane[2] = picture.v;
  planar.stride[0] = picture.lumaStride;
  planar.stride[1] = planar.stride[2] = picture.chromaStride;
  return planar;
}

namespace {

// One stream's pair of statistics files for its pass: pass 1 writes them, pass 2 reads them and
// takes its floor from their totals.
void OpenStreamStatistics(Vp6Contexts& contexts, int stream, const std::string& file1, const std::string& file2,
                          bool legacy) {
  ContextRateControl& control = *contexts.rateControl[static_cast<std::size_t>(stream)];
  const RateSettings& settings = control.settings;
  if (settings.pass == 1) {
    control.statistics.OpenForWriting(file1, file2);
  } else if (settings.pass == 2) {
    const int macroblocks = Macroblocks(*contexts.coding.First(stream).state);
    // Read from the parameters and not from the settings, where TakeSettings may have put an
    // earlier second-pass floor.
    const int configured = std::clamp(FirstParameters(contexts, stream).configuredFloor, 0, 63);
    int floor = configured;
    // Reset first, so that after a failed open no old floor is put back and the configured one
    // applies.
    control.secondPassFloor = -1;
    if (control.statistics.OpenForReading(file1, file2,
                                          {macroblocks, static_cast<double>(settings.frameRate), settings.bitRate,
                                           configured, settings.highestIndex},
                                          floor, legacy) == kStatisticsOk)
      control.state.currentFloor = control.secondPassFloor = floor;
  }
}

}  // namespace

void OpenStatistics(Vp6Contexts& contexts, const Vp6SettingsBlock& block) {
  // Needed first: it makes the entries indexed below and sets the pass that decides between
  // writing and reading.
  TakeSettings(contexts);
  for (int s = 0; s < contexts.coding.streamCount; ++s) {
    const std::string file1 = StatisticsPath(block.firstPassPath, s);
    OpenStreamStatistics(contexts, s, file1, TotalsPath(file1), false);
  }
}

// Same steps with fixed file names in a folder. The legacy flag matters only for reading; pass 1
// writes as usual.
void OpenLegacyStatistics(Vp6Contexts& contexts, const std::string& folder) {
  TakeSettings(contexts);
  for (int s = 0; s < contexts.coding.streamCount; ++s)
    OpenStreamStatistics(contexts, s, StatisticsPath(folder + "/firstpass.fst", s),
                         StatisticsPath(folder + "/firstpass.sst", s), true);
}

void FinishStatistics(Vp6Contexts& contexts, std::vector<std::string>& readFiles) {
  for (auto& control : contexts.rateControl) {
    // Files are finished before their names are collected. The names are appended, so whatever the
    // caller's list already holds stays.
    control->statistics.Finish();
    const auto& files = control->statistics.ReadStatisticsFiles();
    readFiles.insert(readFiles.end(), files.begin(), files.end());
  }
}

// Returns kCodecOk for skipped and dropped frames too, with zero-length output and keyFrame false.
// The one-shot requests in the parameters are cleared only at the very end, so a key or golden
// request survives until a frame is really coded.
int CompressFrame(Vp6Contexts& contexts, const InputPicture& picture, bool& keyFrame, std::int64_t frameTime) {
  StreamContexts& coding = contexts.coding;
  if (contexts.parameters.empty() || picture.y == nullptr) return kFrameFailed;
  // Comes before TakeSettings, which copies the frame rate into the settings. TakeSettings seeds
  // the inter target only when it makes an entry, so moved rates have to be written into the
  // existing states below.
  const bool ratesMoved = EstimateFrameRates(contexts, frameTime);
  TakeSettings(contexts);
  if (ratesMoved)
    for (int s = 0; s < coding.streamCount; ++s)
      contexts.rateControl[static_cast<std::size_t>(s)]->state.interFrameTarget =
          static_cast<double>(FirstParameters(contexts, s).interFrameTarget);
  const std::vector<RateContext> view = RateView(contexts);
  keyFrame = false;
  // Tested before any planning, so a skipped frame does not advance the second pass.
  if (SkipFrame(view)) {
    ProduceNothing(contexts);
    return kCodecOk;
  }
  for (int s = 0; s < coding.streamCount; ++s)
    PlanSecondPass(*contexts.rateControl[static_cast<std::size_t>(s)], Macroblocks(*coding.First(s).state));

  const bool first = view.front().state->firstFramePending;
  bool key = PlannedFrameType(view) == FrameType::Key;
  if (!key) {
    std::vector<bool> drops;
    for (const RateContext& c : view) {
      PlanInterTarget(*c.state, *c.settings);
      drops.push_back(WantsDrop(*c.state, *c.settings));
    }
    // Streams vote but act as one: when the majority wants a drop, all of them drop, and a
    // periodic key frame that is due waits for a later frame.
    if (Majority(drops)) {
      for (const RateContext& c : view) DropFrame(*c.state, *c.settings);
      ProduceNothing(contexts);
      return kCodecOk;
    }
    key = PeriodicKeyDue(view);
    if (!key)
      for (int s = 0; s < coding.streamCount; ++s) {
        ContextRateControl& rate = *contexts.rateControl[static_cast<std::size_t>(s)];
        // Scales the target set by PlanInterTarget above, so it has to follow it.
        DecideGolden(rate);
        // A refresh asked for with control 264 comes on top of the decision.
        if (FirstParameters(contexts, s).goldenRequested) rate.state.goldenRefresh = true;
      }
  }

  // Comes before the streams and the source are prepared, as both depend on the coded size.
  if (key && ChooseCodedSize(contexts, picture, first) != kCodecOk) return kFrameFailed;
  RateQuantizerControl control;
  for (int s = 0; s < coding.streamCount; ++s)
    PrepareStream(*contexts.rateControl[static_cast<std::size_t>(s)], *coding.First(s).state, key, first, picture,
                  control);

  if (const int prepared = PrepareSource(contexts, picture, key); prepared != kCodecOk)
    return prepared == kNoNoiseHistory ? kCodecOk : kFrameFailed;
  if (!key) {
    // Inside this block first names the parameters and hides the first-frame flag of the outer
    // scope.
    const ContextParameters& first = contexts.parameters.front();
    AnalysisSettings settings;
    settings.quickCompress = first.quickCompress >= 0 && first.quickCompress <= 3 ? first.quickCompress : 1;
    settings.speed = first.speed;
    settings.frameRate = first.contextFrameRate;
    // A recovery frame (control 262) predicts from the golden frame only.
    settings.goldenOnly = first.recoveryRequested;
    std::vector<std::uint64_t> intraErrorSums, bestErrorSums;
    // Needs the quantizer set by PrepareStream, from which the analysis takes its weights, and the
    // finished source picture.
    AnalyzeFrames(coding, contexts.analyses, settings, coding.threaded, intraErrorSums, bestErrorSums);
    // The quantizer is chosen again for the frame's own prediction error.
    for (int s = 0; s < coding.streamCount && s < static_cast<int>(bestErrorSums.size()); ++s) {
      ContextRateControl& rate = *contexts.rateControl[static_cast<std::size_t>(s)];
      StreamState& stream = *coding.First(s).state;
      const int macroblocks = Macroblocks(stream);
      TakeMotion(rate, contexts.analyses[static_cast<std::size_t>(s)], macroblocks);
      // Until here frameError held the last frame's error; from now on it is this frame's, and the
      // quantizer and the rate inputs are worked out again from it.
      rate.frameError = static_cast<double>(bestErrorSums[static_cast<std::size_t>(s)]);
      rate.intraError = static_cast<double>(intraErrorSums[static_cast<std::size_t>(s)]);
      if (rate.settings.fixedQuantizer < 0) {
        const int index = ChooseQuantizer(InterBitEstimates(), rate.state.frameTarget, rate.frameError, macroblocks,
                                          rate.state.interCorrection);
        stream.bitstream.header.quantizerIndex = SetFrameQuantizer(rate.state, rate.settings, false, index, {});
      }
      control.BeginFrame(stream, rate.state, rate.settings, false, rate.frameError, macroblocks);
    }
    // Scene cut: more than half of the streams vote, and the frame is coded as a key frame.
    std::vector<bool> votes;
    for (int s = 0; s < coding.streamCount && s < static_cast<int>(contexts.analyses.size()); ++s) {
      ContextRateControl& rate = *contexts.rateControl[static_cast<std::size_t>(s)];
      const int macroblocks = Macroblocks(*coding.First(s).state);
      const int intra = static_cast<int>(contexts.analyses[static_cast<std::size_t>(s)].statistics.modeCounts[1]);
      const int codedPercent = CodedPercent(intra, macroblocks);
      // The percentage is published to each slice of the stream, not just to the first.
      for (int k = 0; k < coding.slicesPerStream; ++k)
        contexts.parameters[static_cast<std::size_t>(s * coding.slicesPerStream + k)].percentCoded = codedPercent;
      // The previous errors still belong to the last inter frame; they are moved on only after
      // coding, so the vote can compare the two.
      const FrameErrors errors{rate.frameError, rate.intraError, rate.previousInterError, rate.previousIntraError,
                               100 - codedPercent, macroblocks};
      votes.push_back(SceneCutVote(rate.state, rate.settings, errors));
    }
    if (Majority(votes)) {
      // Coded again as a key frame: the resample level may move, and the picture starts a fresh
      // noise history.
      key = true;
      // Passes false because an earlier frame has set the resample level going. The source is then
      // made again from the input, as its size may have changed and the filter has already worked
      // on the buffer.
      if (ChooseCodedSize(contexts, picture, false) != kCodecOk) return kFrameFailed;
      if (const int prepared = PrepareSource(contexts, picture, key); prepared != kCodecOk)
        return prepared == kNoNoiseHistory ? kCodecOk : kFrameFailed;
      for (int s = 0; s < coding.streamCount; ++s)
        PrepareStream(*contexts.rateControl[static_cast<std::size_t>(s)], *coding.First(s).state, true, false,
                      picture, control);
    } else {
      for (int s = 0; s < coding.streamCount; ++s)
        RefinePredictionOptions(*contexts.rateControl[static_cast<std::size_t>(s)], *coding.First(s).state);
    }
  }
  if (EncodeFrames(coding, control) != kCodecOk) return kFrameFailed;

  for (int s = 0; s < coding.streamCount; ++s) {
    ContextRateControl& rate = *contexts.rateControl[static_cast<std::size_t>(s)];
    RateControlState& state = rate.state;
    const RateSettings& settings = rate.settings;
    StreamState& stream = *coding.First(s).state;
    const double bits = static_cast<double>(stream.bitstream.frameBits);
    // A stream without bits means its frame could not be assembled, which fails the call.
    if (bits <= 0) return kFrameFailed;
    // Quantizer and floor are read back from the stream, so the rate state follows what was used
    // for coding even if it moved them.
    state.frameQuantizer = stream.bitstream.header.quantizerIndex;
    state.currentFloor = stream.rate.currentFloor;
    const int macroblocks = Macroblocks(stream);
    const double factor = state.keyCorrection;
    if (!key) {
      // Becomes the comparison for the next frame's scene-cut vote. Key frames leave the pair
      // alone, as they have no measured inter error.
      rate.previousInterError = rate.frameError;
      rate.previousIntraError = rate.intraError;
    }
    // A key frame has no prediction error of its own, so one is derived from its size. The next
    // inter frame picks its first quantizer with it. This must use the correction factor read
    // above, before replanning can change it.
    if (key) rate.frameError = rate.intraError = ErrorFromSize(bits, KeyBitEstimates()[state.frameQuantizer], factor);
    if (key) {
      ReplanFromKeyHistory(state, settings, bits);
    } else {
      UpdateCorrectionFactor(state, settings, bits);
      // Refresh frames get a boosted target, and their quantizer would pull the average away from
      // ordinary inter frames.
      if (!state.goldenRefresh) UpdateQuantizerAverage(state, settings);
      ++state.framesSinceKey;
    }
    UpdateBufferModel(state, settings, key, bits);
    UpdateSmoothedQuantizer(state, key);
    if (settings.pass == 1) {
      FirstPassFrame frame;
      // Taken before framesCoded is raised below, so the number is the count of frames coded
      // before this one.
      frame.frameNumber = static_cast<int>(state.framesCoded);
      frame.key = key;
      frame.golden = state.goldenRefresh;
      frame.bits = bits;
      frame.macroblocks = macroblocks;
      frame.interError = rate.frameError;
      frame.intraError = rate.intraError;
      // Key frames have no motion of their own; lastMotion still describes an earlier frame, so
      // the row keeps its default motion fields.
      if (!key) {
        const MotionFigures figures = ComputeMotionFigures(rate.lastMotion);
        frame.motion = figures.vectorSize;
        frame.varX = figures.varX;
        frame.varY = figures.varY;
        frame.percentMotion = figures.motionPercent;
        frame.percentNewMotion = figures.newVectorPercent;
        frame.percentGolden = rate.goldenPercent;
      }
      rate.statistics.RecordFrame(FirstPassRow(frame));
    }
    // What is left shrinks by the real size and not the target, so later planning makes up for
    // misses.
    if (settings.pass == 2) rate.statistics.totalBitsLeft -= bits;
    ++state.framesCoded;
    // A refresh, key frames included, starts the countdown; an interval of 8 then counts 8, 7 and
    // so on over the following frames, and DecideGolden reduces their targets while it is above 0.
    if (state.goldenRefresh) {
      state.goldenCountdown = state.goldenInterval;
      state.goldenQuantizer = state.frameQuantizer;
    } else if (state.goldenCountdown > 0) --state.goldenCountdown;
    state.firstFramePending = state.keyRequest = state.periodicKey = false;
  }
  keyFrame = key;
  // All slices are cleared, since a request may have come in on any of them. Earlier returns do
  // not get here and so leave requests pending.
  for (ContextParameters& c : contexts.parameters)
    c.firstFramePending = c.keyFrameRequested = c.recoveryRequested = c.goldenRequested = false;
  return kCodecOk;
}

// Assembled frames are whole bytes, so the division loses nothing.
std::uint32_t StreamFrameBytes(Vp6Contexts& contexts, int stream) {
  return contexts.coding.First(stream).state->bitstream.frameBits / 8;
}

// Points into the stream's own output buffer, which later frames overwrite. Take the length from
// StreamFrameBytes: after a skipped or dropped frame it is 0 although old bytes may still lie
// here.
const std::uint8_t* StreamFrameData(Vp6Contexts& contexts, int stream) {
  return contexts.coding.First(stream).state->output.data();
}

}  // namespace vp6
