#pragma once
// Separable cubic-convolution scaling (a = -1) of one 8-bit plane: 256 sub-pixel phases, as many
// taps as the downscaling ratio needs, edge samples replicated, and the output rows (or columns)
// spread over at most kContexts threads of a fork-join region. The plain run is the definition;
// with SSE2 (and LV_SIMD not "plain" when the scaler is made) a run of the same sums a row at a
// time does the work. The result depends neither on the thread count nor on the run.
#include <cstdint>

namespace ryxds {

struct ResizeScaler;
struct ScalerSimdTables;

// The scaling of one plane as set up for one thread.
struct ScalerContext {
  int sourceWidth, sourceHeight, destWidth, destHeight, channels;
  // kPhases x taps each; phase p's weights start at p x taps.
  std::int32_t* horizontalWeights;
  std::int32_t* verticalWeights;
  std::uint8_t* line;  // max(source width, source height) x 4 bytes
  int horizontalTaps, verticalTaps;
  double horizontalScale, verticalScale;
  bool verticalFirst;
};

using ScalerRun = int (*)(ResizeScaler* scaler, const std::uint8_t* source, std::uint8_t* destination,
                          int sourceStride, int destinationStride);

// The handle. With native pointers the record is 32 bytes on 64-bit: the SIMD run's tables follow
// the context array.
struct ResizeScaler {
  static constexpr std::uint32_t kTag = 0x535F5050;  // "PP_S"
  static constexpr int kKind = 2;
  static constexpr int kContexts = 8;
  static constexpr int kPhases = 256;

  std::uint32_t tag;
  std::int32_t kind;
  ScalerRun run;
  ScalerContext* contexts;  // kContexts, alike but for their line buffers
  ScalerSimdTables* simd;   // null: the plain run
};

enum ScalerResult {
  kScalerOk = 0,
  kScalerBadSize = -1,
  kScalerNoMemory = -2,
  kScalerBadKind = -3,
  kScalerBadHandle = -4,
};

// *scaler is null unless the result is kScalerOk.
int CreateResizeScaler(int kind, int sourceWidth, int sourceHeight, int destWidth, int destHeight,
                       ResizeScaler** scaler);
int DestroyResizeScaler(ResizeScaler* scaler);
int RunResizeScaler(ResizeScaler* scaler, const std::uint8_t* source, std::uint8_t* destination, int sourceStride,
                    int destinationStride);

// One picture plane to scale.
struct ResizeJob {
  ResizeScaler* scaler;
  const std::uint8_t* source;
  std::uint8_t* destination;
  int sourceStride, destinationStride;
};
// The jobs in one parallel region, worker t taking block t of each job in turn: the bytes of one
// RunResizeScaler per job, with one hand-off to the workers instead of one per plane. A scaler may
// serve several jobs.
int RunResizeScalers(const ResizeJob* jobs, int count);

// The threads a run may use, 1 to kContexts (the default); process-wide. With dynamic threads (on
// by default) a run takes fewer when the load leaves fewer processor threads free.
void SetResizeThreadLimit(int threads);
int ResizeThreadLimit();
void SetResizeDynamicThreads(bool dynamic);

// The kernel: t^3 - 2t^2 + 1 below 1, -t^3 + 5t^2 - 8t + 4 below 2, else 0 (t = |x|).
double CubicWeight(double x);

}  // namespace ryxds
