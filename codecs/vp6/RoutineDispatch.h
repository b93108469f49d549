#pragma once
// The codec's routine slots and their selection by processor.
//
// Load-time slots are process-wide: filled once when the codec loads (before any coding thread
// exists) and only read afterwards. The per-frame choices (motion-search error and block
// prediction routines) depend on one stream's settings, so each stream context keeps its own.
// The processor features come from ryxds::GetSimdSupport, so LV_SIMD=plain (or
// ryxds::OverrideSimdSupport) forces the plain members everywhere.

#include <array>

#include "codecs/vp6/BlockErrorKernels.h"
#include "codecs/vp6/BlockPredictor.h"
#include "codecs/vp6/CoefficientOrder.h"
#include "codecs/vp6/FilteredBlockSad.h"
#include "codecs/vp6/ForwardDct.h"
#include "codecs/vp6/InverseDct.h"
#include "codecs/vp6/LoopFilter.h"
#include "codecs/vp6/NonZeroMask.h"
#include "codecs/vp6/PredictionError.h"
#include "codecs/vp6/QuantizeBlock.h"
#include "codecs/vp6/ReconstructKernels.h"
#include "codecs/vp6/ResidualKernels.h"
#include "codecs/vp6/ScalingKernels.h"
#include "codecs/vp6/SubpelPrediction.h"
#include "codecs/vp6/TemporalDenoise.h"
#include "media/filters/CpuFeatures.h"

namespace vp6 {

enum class RoutineSet { Plain, Mmx, Sse, Sse2 };

// Prediction filters, decoder reconstruction and transforms, post-processing: SSE2, else MMX
// (with MMX or SSE), else plain.
RoutineSet ChooseCommonSet(const ryxds::CpuFeatureFlags& features);
// Encoder kernels: SSE2, else SSE, else MMX, else plain.
RoutineSet ChooseEncoderSet(const ryxds::CpuFeatureFlags& features);
// Temporal noise reduction: SSE2, else MMX (SSE alone does not count), else plain.
RoutineSet ChooseDenoiseSet(const ryxds::CpuFeatureFlags& features);
// Spatial resampling has one SIMD set, taken with any of the three features.
bool ChooseScalingSimd(const ryxds::CpuFeatureFlags& features);

inline constexpr int kCoefficientCounts = 65;  // a block's coded coefficient count, 0..64
using IdctByCountTable = std::array<IdctFn, kCoefficientCounts>;

struct EncoderKernelSlots {
  FilterBlockBilinearFn FilterBlockBilinear = nullptr;
  FilteredBlockSad8Fn FilteredBlockSad8 = nullptr;
  BlockSad16Fn BlockSad16 = nullptr;
  BlockSad8Fn BlockSad8 = nullptr;
  BlockSadRowFn BlockSadRow16 = nullptr;  // null: one block at a time
  BlockSadRowFn BlockSadRow8 = nullptr;
  FilteredBlockSad16x8Fn FilteredBlockSad16x8 = nullptr;  // null: one block at a time
  BlockDiffVariance8Fn BlockDiffVariance8 = nullptr;
  MacroblockVarianceFn MacroblockVariance = nullptr;
  SubtractReferenceFn SubtractReference = nullptr;
  SubtractIntraBiasFn SubtractIntraBias = nullptr;
  SubtractPredictionFn SubtractPrediction = nullptr;
  ForwardDctFn ForwardDct8 = nullptr;
  ForwardDct8x2Fn ForwardDct8x2 = nullptr;  // null: one block at a time
  QuantizeBlockFn QuantizeBlock = nullptr;
  CopyBlockToShortsFn CopyBlockToShorts = nullptr;
  AddBlock8x8Fn AddBlock8x8 = nullptr;
  ReconstructAddFn ReconstructAdd = nullptr;      // modes 0 and 5 of ReconstructByMode
  ReconstructIntraFn ReconstructIntra = nullptr;  // mode 1
  NonZeroMaskFn NonZeroMask = nullptr;
  IdctByCountTable IdctByCount{};
};

struct DecoderIdctSlots {
  IdctByCountTable DecoderIdctByCount{};
  // Where the token reader stores each zig-zag position for these members.
  const CoefficientOrder* coefficientOrder = nullptr;
};

struct PredictionFilterSlots {
  PredictionEdgeFilterFn PredictionEdgeFilterCols = nullptr;
  PredictionEdgeFilterFn PredictionEdgeFilterRows = nullptr;
  PredictSubpel8x8Fn PredictSubpel8x8 = nullptr;
  EndSimdSectionFn EndSimdSection = nullptr;
};

// The fixed-ratio resampling kernels of the scaling drivers.
struct ScalingSlots {
  HorizontalScaleFn HorizontalScale1To2 = nullptr;
  HorizontalScaleFn HorizontalScale2To3 = nullptr;
  HorizontalScaleFn HorizontalScale3To5 = nullptr;
  HorizontalScaleFn HorizontalScale4To5 = nullptr;
  HorizontalScaleFn HorizontalScale5To4 = nullptr;
  HorizontalScaleFn HorizontalScale5To3 = nullptr;
  HorizontalScaleFn HorizontalScale2To1 = nullptr;
  VerticalUpscaleFn VerticalScale1To2 = nullptr;
  VerticalUpscaleFn VerticalScale1To2Last = nullptr;
  VerticalUpscaleFn VerticalScale2To3 = nullptr;
  VerticalUpscaleFn VerticalScale2To3Last = nullptr;
  VerticalUpscaleFn VerticalScale3To5 = nullptr;
  VerticalUpscaleFn VerticalScale3To5Last = nullptr;
  VerticalUpscaleFn VerticalScale4To5 = nullptr;
  VerticalUpscaleFn VerticalScale4To5Last = nullptr;
  VerticalDownscaleFn VerticalScale5To4 = nullptr;
  VerticalDownscaleFn VerticalScale5To3 = nullptr;
  VerticalLineFn VerticalScale2To1 = nullptr;
  VerticalLineFn CopyLine = nullptr;
};

// The temporal noise filter's members.
struct DenoiseSlots {
  TemporalDenoiseRowsFn TemporalDenoiseRows = nullptr;
  TemporalDenoiseRowsFn TemporalDenoiseSpan = nullptr;
};

// Empty (null) until the selection has run.
const EncoderKernelSlots& EncoderKernels();
const DecoderIdctSlots& DecoderIdcts();
const PredictionFilterSlots& PredictionFilters();
const ScalingSlots& ScalingRoutines();
const DenoiseSlots& DenoiseRoutines();

// Fill the slots from GetSimdSupport; the overloads with features serve tests of the rules.
void SelectEncoderKernels();
// avx2: the SSE2 set's 256-bit members where they exist.
void SelectEncoderKernels(const ryxds::CpuFeatureFlags& features, bool avx2 = false);
void SelectDecoderIdcts();
void SelectDecoderIdcts(const ryxds::CpuFeatureFlags& features);
// The processor's SIMD features as GetSimdSupport reports them (LV_SIMD and the override included).
ryxds::CpuFeatureFlags ProcessorFeatures();
// AVX2 usable, and not held back by the SIMD setting (no SSE2, no AVX2).
bool ProcessorHasAvx2();
// Builds the constant area of the SIMD inverse transforms on every processor, then (SIMD sets)
// the loop filter's limit quads, and fills the prediction filter slots.
void SelectPredictionFilters();
void SelectPredictionFilters(const ryxds::CpuFeatureFlags& features);
void SelectScalingRoutines();
void SelectScalingRoutines(const ryxds::CpuFeatureFlags& features);
// When a stream context sets up its noise filter, on the calling thread before any worker runs it.
void SelectDenoiseRoutines();
void SelectDenoiseRoutines(const ryxds::CpuFeatureFlags& features);

// Counts 0 and 1 take the DC-only member, 2..10 the short one, 11..64 the full one.
IdctByCountTable IdctTableByCount(IdctFn dcOnly, IdctFn shortForm, IdctFn full);

// Per-frame choices of one stream context.
struct FramePredictionRoutines {
  PredictMacroblockErrorFn PredictMacroblockError = PredictMacroblockErrorBilinear;
  PredictBlockFn PredictBlock = PredictBlockPlain;
};

// Edge-aware error routines with the prediction loop filter on and speed level 8 or less.
void SelectMotionSearchRoutines(FramePredictionRoutines& routines, bool predictionLoopFilter, int speedLevel);
// Filtered block prediction with the prediction loop filter on.
void SelectBlockPredictors(FramePredictionRoutines& routines, bool predictionLoopFilter);

}  // namespace vp6
