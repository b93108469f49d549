/*
 * Prepares the scaling of one plane once and then runs it on many pictures. Creation picks the tap
 * counts, fills a weight table per axis, copies them into a context for each possible thread and
 * chooses the cheaper pass order. A run splits the output into blocks and gives block t context t,
 * whose line buffer carries the result of the first pass to the second. Because those buffers
 * belong to the scaler, two runs of one scaler must not overlap in time.
 */
#include "media/filters/ResizeScaler.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <vector>

#include "media/filters/CpuFeatures.h"
#include "media/filters/ResizeScalerSimd.h"
#include "media/framework/AlignedAlloc.h"
#include "media/framework/ParallelRegion.h"

namespace ryxds {

namespace {

constexpr std::size_t kAlignment = 32;

// Both settings are atomic since they may change while another thread starts a run; a run reads
// them once, at its start.
std::atomic<int> g_threadLimit{ResizeScaler::kContexts};
std::atomic<bool> g_dynamicThreads{true};

struct Axis {
  int taps;
  double scale;
};

// Downscaling widens the kernel by the ratio; anything else uses 4 taps at scale 1.
Axis AxisFor(int source, int destination) {
  if (destination >= source) return {4, 1.0};
  // About four taps per unit of ratio, forced even so that they split equally around the sample.
  // 1920 to 1280 gives 98304 in 16.16, then 131071 >> 14 = 7, and so 6 taps.
  const std::int64_t taps = ((std::int64_t{source} * 65536 / destination + 32767) >> 14) & ~std::int64_t{1};
  return {static_cast<int>(taps), double(destination) / double(source)};
}

// The horizontal table divides before scaling to 32767, the vertical one after.
void FillWeights(std::int32_t* table, Axis axis, bool divideFirst) {
  std::vector<double> weights(static_cast<std::size_t>(axis.taps));
  for (int p = 0; p < ResizeScaler::kPhases; ++p) {
    // x is the distance of the leftmost tap from the output position. With 4 taps and phase 128
    // the taps lie at -1.5, -0.5, 0.5 and 1.5, with weights -0.125, 0.625, 0.625 and -0.125.
    double x = (1 - axis.taps / 2 - p / 256.0) * axis.scale;
    double sum = 0;
    for (double& w : weights) {
      w = CubicWeight(x);
      sum += w;
      x += axis.scale;
    }
    for (int k = 0; k < axis.taps; ++k) {
      const double w = weights[static_cast<std::size_t>(k)];
      // Dividing by the sum keeps the brightness equal across phases. The two orders of arithmetic
      // can truncate to different integers, so exchanging them may change output bytes.
      table[p * axis.taps + k] = static_cast<std::int32_t>(divideFirst ? w / sum * 32767 : w * 32767 / sum);
    }
  }
}

void* Allocate(std::size_t bytes) { return AlignedAlloc(kAlignment, bytes); }

bool ValidHandle(const ResizeScaler* scaler) {
  // Null and misaligned pointers are turned away before the tag is read through them.
  return scaler && reinterpret_cast<std::uintptr_t>(scaler) % 4 == 0 && scaler->tag == ResizeScaler::kTag;
}

void FreeScaler(ResizeScaler* scaler) {
  if (scaler->contexts) {
    for (int t = 0; t < ResizeScaler::kContexts; ++t) {
      // The buffers go before the array that holds their pointers.
      ScalerContext& context = scaler->contexts[t];
      AlignedFree(context.horizontalWeights);
      AlignedFree(context.verticalWeights);
      AlignedFree(context.line);
    }
    AlignedFree(scaler->contexts);
  }
  // The tables come from a unique_ptr and so need delete; the other blocks are aligned
  // allocations.
  delete scaler->simd;
  scaler->tag = 0;
  AlignedFree(scaler);
}

template <int kTaps>
inline std::int32_t Dot(const std::int32_t* weights, const std::uint8_t* sample, std::ptrdiff_t step) {
  std::int32_t sum = 0;
  for (int k = 0; k < kTaps; ++k) sum += weights[k] * sample[k * step];
  return sum;
}

// One filtered value from the samples `step` apart around sample `i` of `count`; samples past
// either end repeat the end sample.
inline std::uint8_t FilterAt(const std::int32_t* weights, int taps, const std::uint8_t* samples, std::ptrdiff_t step,
                             int i, int count) {
  // Half the taps end at sample i and half follow it: 4 taps at i = 10 read 9 to 12.
  const int first = i + 1 - taps / 2;
  std::int32_t sum = 0;
  if (first >= 0 && first + taps <= count) {
    const std::uint8_t* sample = samples + first * step;
    // The common tap counts unrolled; the sums are the same.
    switch (taps) {
      case 4:
        sum = Dot<4>(weights, sample, step);
        break;
      case 6:
        sum = Dot<6>(weights, sample, step);
        break;
      case 8:
        sum = Dot<8>(weights, sample, step);
        break;
      default:
        for (int k = 0; k < taps; ++k, sample += step) sum += weights[k] * *sample;
    }
  } else {
    // At i = 0 with 4 taps, first is -1 and the samples read are 0, 0, 1 and 2.
    for (int k = 0; k < taps; ++k) sum += weights[k] * samples[std::clamp(first + k, 0, count - 1) * step];
  }
  // The shift takes out the weights' scale. The kernel's negative lobes can push a sum below 0 or
  // above 255 beside sharp edges, hence the clamp.
  return static_cast<std::uint8_t>(std::clamp(sum >> 15, 0, 255));
}

int Threads() {
  // Each thread needs a context of its own, so the count may not exceed kContexts.
  const int limit = std::min(ResizeThreadLimit(), ResizeScaler::kContexts);
  return g_dynamicThreads ? DynamicThreadCount(limit) : limit;
}

// Block t of `threads` of a job's output, with context t.
void RunBlock(const ResizeJob& job, int t, int threads) {
  ResizeScaler* scaler = job.scaler;
  const ScalerContext& shape = scaler->contexts[0];
  const int sw = shape.sourceWidth, sh = shape.sourceHeight, dw = shape.destWidth, dh = shape.destHeight;
  // Source samples per output sample in 16.16 fixed point: 1920 to 1280 steps by 98304, which is
  // 1.5.
  const std::int64_t stepX = std::int64_t{sw} * 65536 / dw, stepY = std::int64_t{sh} * 65536 / dh;
  const int ht = shape.horizontalTaps, vt = shape.verticalTaps;
  const std::uint8_t* source = job.source;
  std::uint8_t* destination = job.destination;
  const ScalerContext& context = scaler->contexts[t];
  if (scaler->simd) {
    RunScalerSimdBlock(shape, *scaler->simd, source, destination, job.sourceStride, job.destinationStride, t, threads);
  } else if (shape.verticalFirst) {
    // The block is a range of rows. Each output row first collapses its source rows into one line
    // of source width, which is then filtered across.
    const auto [first, end] = OutputBlock(dh, t, threads);
    for (int y = first; y < end; ++y) {
      const SamplePosition row = SamplePositionOf(y, stepY);
      const std::int32_t* weights = context.verticalWeights + row.phase * vt;
      for (int c = 0; c < sw; ++c) context.line[c] = FilterAt(weights, vt, source + c, job.sourceStride, row.index, sh);
      std::uint8_t* out = destination + std::ptrdiff_t(y) * job.destinationStride;
      for (int x = 0; x < dw; ++x) {
        const SamplePosition column = SamplePositionOf(x, stepX);
        out[x] = FilterAt(context.horizontalWeights + column.phase * ht, ht, context.line, 1, column.index, sw);
      }
    }
  } else {
    // The block is a range of columns here: each one is filtered from all source rows into the
    // line, then down it. Threads write different bytes of the same output rows.
    const auto [first, end] = OutputBlock(dw, t, threads);
    for (int x = first; x < end; ++x) {
      const SamplePosition column = SamplePositionOf(x, stepX);
      const std::int32_t* weights = context.horizontalWeights + column.phase * ht;
      for (int r = 0; r < sh; ++r)
        context.line[r] = FilterAt(weights, ht, source + std::ptrdiff_t(r) * job.sourceStride, 1, column.index, sw);
      for (int y = 0; y < dh; ++y) {
        const SamplePosition row = SamplePositionOf(y, stepY);
        destination[std::ptrdiff_t(y) * job.destinationStride + x] =
            FilterAt(context.verticalWeights + row.phase * vt, vt, context.line, 1, row.index, sh);
      }
    }
  }
}

int Run(ResizeScaler* scaler, const std::uint8_t* source, std::uint8_t* destination, int sourceStride,
        int destinationStride) {
  const ResizeJob job{scaler, source, destination, sourceStride, destinationStride};
  // Read once, so that all blocks are cut from the same split even if the limit changes meanwhile.
  const int threads = Threads();
  RunParallel(threads, [&](int t) { RunBlock(job, t, threads); });
  return kScalerOk;
}

}  // namespace

double CubicWeight(double x) {
  const double t = std::fabs(x);
  // Both pieces are 0 at 1 and the outer one is 0 again at 2, so the kernel has no jumps.
  if (t < 1) return t * t * t - 2 * t * t + 1;
  if (t < 2) return -t * t * t + 5 * t * t - 8 * t + 4;
  return 0;
}

int CreateResizeScaler(int kind, int sourceWidth, int sourceHeight, int destWidth, int destHeight,
                       ResizeScaler** scaler) {
  if (!scaler) return kScalerBadHandle;
  *scaler = nullptr;
  if (kind != ResizeScaler::kKind) return kScalerBadKind;
  if (sourceWidth <= 0 || sourceHeight <= 0 || destWidth <= 0 || destHeight <= 0) return kScalerBadSize;

  auto* created = static_cast<ResizeScaler*>(Allocate(sizeof(ResizeScaler)));
  if (!created) return kScalerNoMemory;
  *created = ResizeScaler{ResizeScaler::kTag, kind, &Run, nullptr, nullptr};
  created->contexts = static_cast<ScalerContext*>(Allocate(sizeof(ScalerContext) * ResizeScaler::kContexts));
  if (!created->contexts) {
    // contexts is still null, so just the record itself is released.
    FreeScaler(created);
    return kScalerNoMemory;
  }

  const Axis horizontal = AxisFor(sourceWidth, destWidth), vertical = AxisFor(sourceHeight, destHeight);
  // Vertical first when its multiply count is the smaller.
  const std::int64_t verticalFirstCost =
      std::int64_t{destHeight} * (std::int64_t{vertical.taps} * sourceWidth + std::int64_t{horizontal.taps} * destWidth);
  // Equal costs go horizontal first: 1920x1080 to 1280x720, with 6 taps each way, needs 13,824,000
  // multiplies in either order.
  const std::int64_t horizontalFirstCost =
      std::int64_t{destWidth} * (std::int64_t{horizontal.taps} * sourceHeight + std::int64_t{vertical.taps} * destHeight);
  // The line must hold a source row or a source column, depending on the pass order.
  const std::size_t lineBytes = std::size_t(std::max(sourceWidth, sourceHeight)) * 4;
  const std::size_t horizontalBytes = sizeof(std::int32_t) * ResizeScaler::kPhases * std::size_t(horizontal.taps);
  const std::size_t verticalBytes = sizeof(std::int32_t) * ResizeScaler::kPhases * std::size_t(vertical.taps);
  for (int t = 0; t < ResizeScaler::kContexts; ++t) {
    ScalerContext& context = created->contexts[t];
    context = ScalerContext{sourceWidth,     sourceHeight,   destWidth, destHeight, 1,
                            static_cast<std::int32_t*>(Allocate(horizontalBytes)),
                            static_cast<std::int32_t*>(Allocate(verticalBytes)),
                            static_cast<std::uint8_t*>(Allocate(lineBytes)),
                            horizontal.taps, vertical.taps, horizontal.scale, vertical.scale,
                            verticalFirstCost < horizontalFirstCost};
    if (!context.horizontalWeights || !context.verticalWeights || !context.line) {
      FreeScaler(created);
      return kScalerNoMemory;
    }
    if (t == 0) {
      FillWeights(context.horizontalWeights, horizontal, true);
      FillWeights(context.verticalWeights, vertical, false);
    } else {
      std::copy_n(created->contexts[0].horizontalWeights, ResizeScaler::kPhases * horizontal.taps,
                  context.horizontalWeights);
      std::copy_n(created->contexts[0].verticalWeights, ResizeScaler::kPhases * vertical.taps, context.verticalWeights);
    }
  }
  int mmx = 0, sse = 0, sse2 = 0;
  // The tables are built from context 0, so its weights must be filled by now. A null result
  // leaves the plain run in charge.
  if (GetSimdSupport(&mmx, &sse, &sse2)) created->simd = BuildScalerSimdTables(created->contexts[0]).release();
  *scaler = created;
  return kScalerOk;
}

int DestroyResizeScaler(ResizeScaler* scaler) {
  if (!ValidHandle(scaler)) return kScalerBadHandle;
  FreeScaler(scaler);
  return kScalerOk;
}

int RunResizeScaler(ResizeScaler* scaler, const std::uint8_t* source, std::uint8_t* destination, int sourceStride,
                    int destinationStride) {
  if (!ValidHandle(scaler)) return kScalerBadHandle;
  return scaler->run(scaler, source, destination, sourceStride, destinationStride);
}

int RunResizeScalers(const ResizeJob* jobs, int count) {
  // All handles are checked before the first job starts, so a bad one leaves every destination
  // untouched.
  for (int i = 0; i < count; ++i)
    if (!ValidHandle(jobs[i].scaler)) return kScalerBadHandle;
  const int threads = Threads();
  RunParallel(threads, [&](int t) {
    // Worker t keeps to context t through all jobs, which lets jobs share a scaler. Workers don't
    // wait for each other between jobs, so no job may read what another one writes.
    for (int i = 0; i < count; ++i) RunBlock(jobs[i], t, threads);
  });
  return kScalerOk;
}

// 0 and negative limits become 1.
void SetResizeThreadLimit(int threads) { g_threadLimit = std::clamp(threads, 1, ResizeScaler::kContexts); }

int ResizeThreadLimit() { return g_threadLimit; }

void SetResizeDynamicThreads(bool dynamic) { g_dynamicThreads = dynamic; }

}  // namespace ryxds
