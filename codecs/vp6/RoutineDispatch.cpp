/*
 * Picks, from the processor's SIMD features, which implementation each routine slot points to. The
 * Choose functions turn features into a set, the Select functions write the matching pointers into
 * process-wide structs, and the getters hand those out as read-only references. Nothing here
 * locks, so selection has to finish before other threads read the slots. The last two functions
 * instead write per-stream choices into a struct the caller passes in.
 */
#include "codecs/vp6/RoutineDispatch.h"

namespace vp6 {
namespace {

EncoderKernelSlots g_encoderKernels;
DecoderIdctSlots g_decoderIdcts;
PredictionFilterSlots g_predictionFilters;
ScalingSlots g_scalingRoutines;
DenoiseSlots g_denoiseRoutines;

}  // namespace

ryxds::CpuFeatureFlags ProcessorFeatures() {
  ryxds::CpuFeatureFlags features;
  ryxds::GetSimdSupport(&features.mmx, &features.sse, &features.sse2);
  return features;
}

// Never returns Sse: a processor with SSE alone is folded into the MMX set, so the switches on
// this result list Sse just to cover the enum.
RoutineSet ChooseCommonSet(const ryxds::CpuFeatureFlags& features) {
  if (features.sse2) return RoutineSet::Sse2;
  if (features.mmx || features.sse) return RoutineSet::Mmx;
  return RoutineSet::Plain;
}

// Tests run from the newest feature down, since a processor with SSE2 normally reports the older
// ones too and asking for MMX first would hide the better sets.
RoutineSet ChooseEncoderSet(const ryxds::CpuFeatureFlags& features) {
  if (features.sse2) return RoutineSet::Sse2;
  if (features.sse) return RoutineSet::Sse;
  if (features.mmx) return RoutineSet::Mmx;
  return RoutineSet::Plain;
}

// SSE without MMX gives Plain here, whereas ChooseCommonSet gives Mmx for the same features.
RoutineSet ChooseDenoiseSet(const ryxds::CpuFeatureFlags& features) {
  if (features.sse2) return RoutineSet::Sse2;
  if (features.mmx) return RoutineSet::Mmx;
  return RoutineSet::Plain;
}

bool ChooseScalingSimd(const ryxds::CpuFeatureFlags& features) {
  return features.mmx || features.sse || features.sse2;
}

IdctByCountTable IdctTableByCount(IdctFn dcOnly, IdctFn shortForm, IdctFn full) {
  IdctByCountTable table;
  // Every count from 0 to 64 gets an entry, so a lookup needs no branch as long as the count stays
  // in that range. A block with 10 coefficients gets shortForm, one with 11 gets full.
  for (int count = 0; count < kCoefficientCounts; ++count)
    table[count] = count <= 1 ? dcOnly : count <= 10 ? shortForm : full;
  return table;
}

const EncoderKernelSlots& EncoderKernels() { return g_encoderKernels; }
const DecoderIdctSlots& DecoderIdcts() { return g_decoderIdcts; }
const PredictionFilterSlots& PredictionFilters() { return g_predictionFilters; }
const ScalingSlots& ScalingRoutines() { return g_scalingRoutines; }
const DenoiseSlots& DenoiseRoutines() { return g_denoiseRoutines; }

// SSE2 is tested through ProcessorFeatures, so a SIMD setting that hides SSE2 also turns AVX2 off,
// even where the processor has it.
bool ProcessorHasAvx2() { return ProcessorFeatures().sse2 && __builtin_cpu_supports("avx2"); }

void SelectEncoderKernels() { SelectEncoderKernels(ProcessorFeatures(), ProcessorHasAvx2()); }

void SelectEncoderKernels(const ryxds::CpuFeatureFlags& features, bool avx2) {
  EncoderKernelSlots& slots = g_encoderKernels;
  // These optional slots are cleared up front because only the AVX2 branch fills them. Without
  // this, selecting again with fewer features would leave pointers to AVX2 code from the earlier
  // run.
  slots.BlockSadRow16 = slots.BlockSadRow8 = nullptr;
  slots.FilteredBlockSad16x8 = nullptr;
  slots.ForwardDct8x2 = nullptr;
  const RoutineSet set = ChooseEncoderSet(features);
  // The plain set fills every slot except the optional ones and returns, so a new required slot
  // needs an assignment both here and in the SIMD part below.
  if (set == RoutineSet::Plain) {
    slots.FilterBlockBilinear = FilterBlockBilinear_C;
    slots.FilteredBlockSad8 = FilteredBlockSad8_C;
    slots.BlockSad16 = BlockSad16_C;
    slots.BlockSad8 = BlockSad8_C;
    slots.BlockDiffVariance8 = BlockDiffVariance8_C;
    slots.MacroblockVariance = MacroblockVariance_C;
    slots.SubtractReference = SubtractReference_C;
    slots.SubtractIntraBias = SubtractIntraBias_C;
    slots.SubtractPrediction = SubtractPrediction_C;
    slots.ForwardDct8 = ForwardDct8_C;
    slots.QuantizeBlock = QuantizeBlock_C;
    slots.CopyBlockToShorts = CopyBlockToShorts_C;
    slots.ReconstructAdd = ReconstructAdd_C;
    slots.ReconstructIntra = ReconstructIntra_C;
    slots.AddBlock8x8 = AddBlock8x8_C;
    slots.NonZeroMask = NonZeroMask_C;
    slots.IdctByCount = IdctTableByCount(EncoderIdctDc_C, EncoderIdct10_C, EncoderIdctFull_C);
    return;
  }
  const bool sse2 = set == RoutineSet::Sse2;
  // avx2 counts only on top of the SSE2 set: passed as true with SSE2 missing, it changes nothing.
  if (sse2 && avx2) {
    slots.BlockSadRow16 = BlockSadRow16_AVX2;
    slots.BlockSadRow8 = BlockSadRow8_AVX2;
    slots.FilteredBlockSad16x8 = FilteredBlockSad16x8_AVX2;
    slots.ForwardDct8x2 = ForwardDct8x2_AVX2;
  }
  slots.FilterBlockBilinear = sse2 ? FilterBlockBilinear_SSE2 : FilterBlockBilinear_MMX;
  slots.FilteredBlockSad8 = sse2 ? (avx2 ? FilteredBlockSad8_AVX2 : FilteredBlockSad8_SSE2) : FilteredBlockSad8_MMX;
  // The MMX and SSE sets keep the plain member here, as they do for MacroblockVariance.
  slots.BlockSad16 = sse2 ? (avx2 ? BlockSad16_AVX2 : BlockSad16_SSE2) : BlockSad16_C;
  // The SSE set differs from the MMX set only here: it has the absolute-difference sum instruction.
  slots.BlockSad8 = set == RoutineSet::Mmx ? BlockSad8_MMX : BlockSad8_SSE2;
  slots.BlockDiffVariance8 = sse2 ? (avx2 ? BlockDiffVariance8_AVX2 : BlockDiffVariance8_SSE2) : BlockDiffVariance8_MMX;
  slots.MacroblockVariance = sse2 ? (avx2 ? MacroblockVariance_AVX2 : MacroblockVariance_SSE2) : MacroblockVariance_C;
  slots.SubtractReference = sse2 ? SubtractReference_SSE2 : SubtractReference_MMX;
  slots.SubtractIntraBias = sse2 ? SubtractIntraBias_SSE2 : SubtractIntraBias_MMX;
  slots.ForwardDct8 = sse2 ? ForwardDct8_SSE2 : ForwardDct8_MMX;
  slots.QuantizeBlock = sse2 ? (avx2 ? QuantizeBlock_AVX2 : QuantizeBlock_SSE2) : QuantizeBlock_MMX;
  // One SIMD member for the MMX, SSE and SSE2 sets.
  slots.SubtractPrediction = SubtractPrediction_MMX;
  slots.CopyBlockToShorts = CopyBlockToShorts_MMX;
  slots.ReconstructAdd = ReconstructAdd_MMX;
  slots.ReconstructIntra = ReconstructIntra_MMX;
  slots.AddBlock8x8 = AddBlock8x8_SSE2;
  slots.NonZeroMask = NonZeroMask_SSE2;
  // The SSE2 set takes these MMX transforms too, unlike the decoder, which has SSE2 members of its
  // own.
  slots.IdctByCount = IdctTableByCount(IdctDc_MMX, EncoderIdct10_MMX, EncoderIdctFull_MMX);
}

void SelectDecoderIdcts() { SelectDecoderIdcts(ProcessorFeatures()); }

// The transforms and the coefficient order are assigned together because they form a pair: the
// order tells the token reader where these members expect each coefficient. Mixing a table from
// one case with an order from another would feed the transform misplaced coefficients.
void SelectDecoderIdcts(const ryxds::CpuFeatureFlags& features) {
  switch (ChooseCommonSet(features)) {
    case RoutineSet::Sse2:
      g_decoderIdcts = {IdctTableByCount(DecoderIdctDc_SSE2, DecoderIdct10_SSE2, DecoderIdctFull_SSE2),
                        &CoefficientOrderTransposed};
      break;
    case RoutineSet::Mmx:
    case RoutineSet::Sse:
      g_decoderIdcts = {IdctTableByCount(IdctDc_MMX, DecoderIdct10_MMX, DecoderIdctFull_MMX), &CoefficientOrderMmx};
      break;
    case RoutineSet::Plain:
      g_decoderIdcts = {IdctTableByCount(DecoderIdctDc_C, DecoderIdct10_C, DecoderIdctFull_C), &ZigzagToRaster};
      break;
  }
}


void SelectPredictionFilters() { SelectPredictionFilters(ProcessorFeatures()); }

void SelectPredictionFilters(const ryxds::CpuFeatureFlags& features) {
  BuildIdctConstants_MMX();
  PredictionFilterSlots& slots = g_predictionFilters;
  switch (ChooseCommonSet(features)) {
    case RoutineSet::Plain:
      slots = {PredictionEdgeFilterCols_C, PredictionEdgeFilterRows_C, PredictSubpel8x8_C, EndSimdSection_C};
      return;
    case RoutineSet::Mmx:
    case RoutineSet::Sse:
      BuildLoopFilterLimitQuads();
      slots = {PredictionEdgeFilterCols_MMX, PredictionEdgeFilterRows_MMX, PredictSubpel8x8_MMX, EndSimdSection_MMX};
      return;
    case RoutineSet::Sse2:
      BuildLoopFilterLimitQuads();
      // Only the sub-pel predictor differs from the MMX case; the edge filters and EndSimdSection
      // are the same members.
      slots = {PredictionEdgeFilterCols_MMX, PredictionEdgeFilterRows_MMX, PredictSubpel8x8_SSE2, EndSimdSection_MMX};
      return;
  }
}

void SelectScalingRoutines() { SelectScalingRoutines(ProcessorFeatures()); }

// Horizontal 3 to 5, 5 to 4 and 5 to 3 work a group per step in either set, so both sets share
// those members; the 2 to 3 kernels and the line copy are plain in both.
void SelectScalingRoutines(const ryxds::CpuFeatureFlags& features) {
  const bool simd = ChooseScalingSimd(features);
  ScalingSlots& slots = g_scalingRoutines;
  slots.HorizontalScale1To2 = simd ? HorizontalScale1To2_MMX : HorizontalScale1To2_C;
  slots.HorizontalScale2To3 = HorizontalScale2To3_C;
  slots.HorizontalScale3To5 = HorizontalScale3To5_C;
  slots.HorizontalScale4To5 = simd ? HorizontalScale4To5_MMX : HorizontalScale4To5_C;
  slots.HorizontalScale5To4 = HorizontalScale5To4_C;
  slots.HorizontalScale5To3 = HorizontalScale5To3_C;
  slots.HorizontalScale2To1 = simd ? HorizontalScale2To1_MMX : HorizontalScale2To1_C;
  slots.VerticalScale1To2 = simd ? VerticalScale1To2_MMX : VerticalScale1To2_C;
  slots.VerticalScale1To2Last = simd ? VerticalScale1To2Last_MMX : VerticalScale1To2Last_C;
  slots.VerticalScale2To3 = VerticalScale2To3_C;
  slots.VerticalScale2To3Last = VerticalScale2To3Last_C;
  slots.VerticalScale3To5 = simd ? VerticalScale3To5_MMX : VerticalScale3To5_C;
  slots.VerticalScale3To5Last = simd ? VerticalScale3To5Last_MMX : VerticalScale3To5Last_C;
  slots.VerticalScale4To5 = simd ? VerticalScale4To5_MMX : VerticalScale4To5_C;
  slots.VerticalScale4To5Last = simd ? VerticalScale4To5Last_MMX : VerticalScale4To5Last_C;
  slots.VerticalScale5To4 = simd ? VerticalScale5To4_MMX : VerticalScale5To4_C;
  slots.VerticalScale5To3 = simd ? VerticalScale5To3_MMX : VerticalScale5To3_C;
  slots.VerticalScale2To1 = simd ? VerticalScale2To1_MMX : VerticalScale2To1_C;
  slots.CopyLine = CopyLine;
}

void SelectDenoiseRoutines() { SelectDenoiseRoutines(ProcessorFeatures()); }

void SelectDenoiseRoutines(const ryxds::CpuFeatureFlags& features) {
  switch (ChooseDenoiseSet(features)) {
    case RoutineSet::Sse2:
      g_denoiseRoutines.TemporalDenoiseRows = TemporalDenoiseRows_SSE2;
      break;
    case RoutineSet::Mmx:
      g_denoiseRoutines.TemporalDenoiseRows = TemporalDenoiseRows_MMX;
      break;
    // ChooseDenoiseSet returns only the two sets above or Plain, so default means the plain
    // member.
    default:
      g_denoiseRoutines.TemporalDenoiseRows = TemporalDenoiseRows_C;
      break;
  }
  g_denoiseRoutines.TemporalDenoiseSpan = TemporalDenoiseSpan;
}

void SelectMotionSearchRoutines(FramePredictionRoutines& routines, bool predictionLoopFilter, int speedLevel) {
  // The edge-aware routine needs both conditions: with the filter on, level 8 takes it and level 9
  // falls back to bilinear; with the filter off, the level does not matter.
  routines.PredictMacroblockError =
      predictionLoopFilter && speedLevel <= 8 ? PredictMacroblockErrorEdgeAware : PredictMacroblockErrorBilinear;
}

// Unlike the motion search choice, this one ignores the speed level, so at level 9 with the filter
// on the search measures bilinear error while the prediction is still filtered.
void SelectBlockPredictors(FramePredictionRoutines& routines, bool predictionLoopFilter) {
  routines.PredictBlock = predictionLoopFilter ? PredictBlockFiltered : PredictBlockPlain;
}

}  // namespace vp6
