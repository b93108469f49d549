/*
 * Turns the last decoded frame into the picture handed to the caller, and creates and configures
 * the decoder record. Output picks a level, filters, draws diagnostics, clamps levels and scales,
 * in that order, moving from d.last to the post-processing frame as soon as something has to be
 * written. The time spent filtering goes back into per-level averages, which the next automatic
 * level choice reads together with the decode times.
 */
#include "codecs/vp6/DecoderOutput.h"

#include <cmath>
#include <new>

#include "codecs/vp6/DecoderRoutines.h"
#include "codecs/vp6/DiagnosticOverlays.h"
#include "codecs/vp6/DisplayScaler.h"
#include "codecs/vp6/MacroblockDecoder.h"
#include "codecs/vp6/RoutineDispatch.h"

namespace vp6 {
namespace {

// Levels above these two bounds add a diagnostic to ordinary filtering: 106 filters as level 6 and
// draws statistics, 206 filters as level 6 and draws macroblock modes.
constexpr int kStatisticsLevels = 100;
constexpr int kModeLevels = 200;
constexpr int kAutomaticLevel = 9;
// Tried in this order; the first level that fits the time budget wins.
constexpr int kCandidateLevels[] = {6, 5, 4, 8};

// Diagnostic levels share the slot of their last digit, so 106 and 206 are timed together with 6.
std::uint32_t PostTime(const DecoderState& d, int level) { return d.postTimeAverage[level % 10]; }

// The frame the output may write into: the post-processing frame, holding the decoded picture
// when no filter wrote it (the reference frames must stay as decoded).
BorderedFrame& WritableOutput(DecoderState& d, const BorderedFrame*& out) {
  if (!d.post) d.post = std::make_unique<PostProcessState>();
  BorderedFrame& frame = d.post->frame;
  // Once `out` is the post-processing frame nothing is copied again, so a later step keeps what an
  // earlier one drew.
  if (out != &frame) {
    if (frame.width != out->width || frame.height != out->height) frame.Allocate(out->width, out->height);
    CopyFrame(*out, frame);
    out = &frame;
  }
  return frame;
}

}  // namespace

DisplayGeometry DisplayOf(const FrameHeaderState& h) {
  return {h.displayWidth, h.displayHeight, h.horizontalRatio, h.verticalRatio, h.scalingMode};
}

void DescribeOutput(const BorderedFrame& frame, const DisplayGeometry& display, BorderedFrame& scaled,
                    OutputPicture& picture) {
  const BorderedFrame* out = &frame;
  // One dimension below the display size is enough to take the scaling path.
  if (frame.width < display.width || frame.height < display.height) {
    if (scaled.width != display.width || scaled.height != display.height) scaled.Allocate(display.width, display.height);
    PlanarSource source;
    DisplayFrame shown;
    for (int p = 0; p < 3; ++p) {
      source.planes[p] = frame.At(p, 0, 0);
      source.strides[p] = frame.stride[p];
      shown.planes[p] = scaled.At(p, 0, 0);
      shown.strides[p] = scaled.stride[p];
    }
    source.width = frame.width;
    source.height = frame.height;
    shown.width = display.width;
    shown.height = display.height;
    const DisplayRatios ratios{display.horizontal.numerator, display.horizontal.denominator,
                               display.vertical.numerator, display.vertical.denominator};
    if (ShowInDisplayFrame(source, ratios, shown, display.mode) != DisplayResult::Untouched) out = &scaled;
  }
  // The picture borrows its plane pointers from `frame` or `scaled`; they hold good until that
  // frame is reallocated or written again.
  picture.width = out->width;
  picture.height = out->height;
  picture.stride = out->stride[0];
  picture.chromaWidth = out->PlaneWidth(1);
  picture.chromaHeight = out->PlaneHeight(1);
  picture.chromaStride = out->stride[1];
  picture.y = out->At(0, 0, 0);
  picture.u = out->At(1, 0, 0);
  picture.v = out->At(2, 0, 0);
  // Just the height is cropped: a frame coded 1920x1088 for a 1920x1080 display reports 1080 luma
  // and 540 chroma rows, with the width and strides unchanged.
  if (display.height > 0 && display.height < picture.height) {
    picture.height = display.height;
    picture.chromaHeight = display.height / 2;
  }
}

// A null handle gives -3, before anything is allocated.
int CreateDecoderCore(DecoderState** handle, int width, int height) {
  if (handle == nullptr) return -3;
  *handle = nullptr;
  auto* d = new (std::nothrow) DecoderState;
  if (d == nullptr) return -1;
  FrameHeaderState& h = d->models.header;
  h.codedWidth = h.displayWidth = width;
  h.codedHeight = h.displayHeight = height;
  d->clock = ProcessorClock();
  d->processorShare = kDefaultProcessorShare;
  // Option 1 derives the first level from the coded size and the clock, so both must be set before
  // this call.
  SetDecoderOption(*d, 1, kDefaultProcessorShare);
  try {
    SetDecoderGeometry(*d, width, height);
    d->last.Allocate(width, height);
    d->golden.Allocate(width, height);
  } catch (const std::bad_alloc&) {
    delete d;
    return -2;
  }
  d->quantizer.lastPreparedIndex = -1;
  *handle = d;
  return 0;
}

void DestroyDecoderCore(DecoderState* decoder) { delete decoder; }

// Weighs the last and average decode times, the conversion time and the filter cost of each level
// against a share of a fixed time budget. When over budget it also resets the decode average to
// the last time, so the following choices react at once.
int ChoosePostprocLevel(DecoderState& d) {
  const int s = d.processorShare;
  if (s == 0) return d.postLevel;
  const std::int64_t D = d.lastDecodeTime, A = d.decodeTimeAverage, C = d.conversionTimeAverage;
  std::int64_t P[10];
  for (int l = 0; l < 10; ++l) P[l] = PostTime(d, l);
  // Levels not yet measured get an estimate from the average decode and conversion time, a half
  // for 6 and 5, a quarter for 4, an eighth for 8.
  if (!d.postTimed[6]) P[6] = (A + C) / 2;
  if (!d.postTimed[5]) P[5] = (A + C) / 2;
  if (!d.postTimed[4]) P[4] = (A + C) / 4;
  if (!d.postTimed[8]) P[8] = (A + C) / 8;
  const std::int64_t total = D + C + P[8] + P[d.postLevel % 10];
  // With share 70 these are 21700, 19600 and 21000 microseconds.
  const std::int64_t over = s * 31000 / 100, low = s * 28000 / 100, high = s * 30000 / 100;
  if (total > over) {
    d.decodeTimeAverage = static_cast<std::uint32_t>(D);
    // For example, with share 70, D 12000, C 2000, P[8] 1000, P[6] 8000 and P[5] 6000, level 6
    // totals 23000 and fails, while level 5 totals 21000 and is taken.
    for (int l : kCandidateLevels)
      if (D + C + P[8] + P[l] < over) return l;
    return 0;
  }
  // Between the two bounds the level stays, which keeps it from flickering between frames.
  if (low < total && total < high) return d.postLevel;
  // Here the average decode time counts rather than the last one, and the candidate must fit under
  // the low bound.
  for (int l : kCandidateLevels)
    if (A + C + P[l] < low) return l;
  return 0;
}

void SetDecoderOption(DecoderState& d, int option, std::intptr_t value) {
  switch (option) {
    case 0:
      if (value == kAutomaticLevel) {
        SetDecoderOption(d, 1, kDefaultProcessorShare);
      } else {
        d.processorShare = 0;
        d.postLevel = static_cast<int>(value);
      }
      break;
    case 1: {
      d.processorShare = static_cast<int>(value);
      // A share of zero or less ends automatic choice and freezes the level at its present value.
      if (d.processorShare <= 0) {
        d.processorShare = 0;
        break;
      }
      const FrameHeaderState& h = d.models.header;
      // A share of a slow clock can round to nothing: at least one tick.
      const std::int64_t ticks = std::max<std::int64_t>(1, std::int64_t{d.clock.ticksPerMicrosecond} * d.processorShare / 100);
      // Picture side length set against available clock ticks: 1280x720 at 1000 ticks per
      // microsecond and share 70 gives 960 * 100 / 700 = 137, hence level 8; 640x480 gives 79,
      // hence level 6.
      const std::int64_t x =
          static_cast<std::int64_t>(std::floor(std::sqrt(double(h.codedWidth) * h.codedHeight))) * 100 / ticks;
      d.postLevel = x > 150 ? 0 : x > 100 ? 8 : x > 90 ? 4 : x > 80 ? 5 : 6;
      break;
    }
    case 5:
      d.blackLevel = static_cast<int>(value);
      break;
    case 6:
      d.whiteLevel = static_cast<int>(value);
      break;
    case 7: {
      // For this option the integer carries a pointer; a null picture or null luma plane leaves
      // the references alone.
      const auto* picture = reinterpret_cast<const PlanarPicture*>(value);
      if (picture == nullptr || picture->plane[0] == nullptr) break;
      CopyPictureIntoFrame(*picture, d.last);
      // Both references are replaced, so the next inter frame predicts from this picture whichever
      // one it uses.
      ExtendBorders(d.last);
      CopyFrame(d.last, d.golden);
      break;
    }
    default:
      break;
  }
}

void OutputFrameCore(DecoderState& d, OutputPicture& picture) {
  const std::uint32_t start = d.clock.Now();
  const int level = ChoosePostprocLevel(d);
  d.postLevel = level;
  const BorderedFrame* out = &d.last;
  const int filters = level > kModeLevels ? level - kModeLevels : level > kStatisticsLevels ? level - kStatisticsLevels : level;
  if (level != 0) {
    if (!d.post) d.post = std::make_unique<PostProcessState>();
    out = &RunPostProcessing(PostprocRoutines(), *d.post, filters, d.smoothedQuantizer, d.last);
  }
  // Read before diagnostics, clamping and scaling, so the averages cover the filters alone.
  const std::uint32_t postTime = level == 0 ? 0 : d.clock.MicrosecondsSince(start);
  if (level > kStatisticsLevels) {
    BorderedFrame& frame = WritableOutput(d, out);
    if (level > kModeLevels)
      DrawMacroblockModes(d, frame);
    else
      DrawFrameStatistics(d, frame);
  }
  // A black level of 0 turns the clamp off, and level 0 hands out the picture as decoded.
  if (d.blackLevel != 0 && level > 0) {
    BorderedFrame& frame = WritableOutput(d, out);
    PostprocRoutines().PostLevelClamp(d.blackLevel, d.whiteLevel, frame.At(0, 0, 0), frame.width, frame.height,
                                      frame.stride[0]);
  }
  DescribeOutput(*out, DisplayOf(d.models.header), d.scaled, picture);
  const int slot = level % 10;
  // The flag is set after the update because its old value tells whether this is the slot's first
  // sample; from then on the measured time replaces the estimate in ChoosePostprocLevel.
  d.postTimeAverage[slot] = UpdateTimeAverage(d.postTimeAverage[slot], postTime, !d.postTimed[slot]);
  d.postTimed[slot] = true;
}

void InitDecoderGlobals() {
  SelectPredictionFilters();
  SelectScalingRoutines();
  SelectDecoderReconRoutines();
  // Block prediction copies whole-pixel blocks with the encoder's kernel.
  SelectEncoderKernels();
  SelectPostprocRoutines();
}

void ReleaseDecoderGlobals() {}

}  // namespace vp6
