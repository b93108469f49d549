#include "codecs/vp6/RoutineDispatch.h"

namespace vp6 {
namespace {

EncoderKernelSlots g_encoderKernels;
DecoderIdctSlots g_decoderIdcts;

ryxds::CpuFeatureFlags ProcessorFeatures() {
  ryxds::CpuFeatureFlags features;
  ryxds::GetSimdSupport(&features.mmx, &features.sse, &features.sse2);
  return features;
}

}  // namespace

RoutineSet ChooseCommonSet(const ryxds::CpuFeatureFlags& features) {
  if (features.sse2) return RoutineSet::Sse2;
  if (features.mmx || features.sse) return RoutineSet::Mmx;
  return RoutineSet::Plain;
}

RoutineSet ChooseEncoderSet(const ryxds::CpuFeatureFlags& features) {
  if (features.sse2) return RoutineSet::Sse2;
  if (features.sse) return RoutineSet::Sse;
  if (features.mmx) return RoutineSet::Mmx;
  return RoutineSet::Plain;
}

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
  for (int count = 0; count < kCoefficientCounts; ++count)
    table[count] = count <= 1 ? dcOnly : count <= 10 ? shortForm : full;
  return table;
}

const EncoderKernelSlots& EncoderKernels() { return g_encoderKernels; }
const DecoderIdctSlots& DecoderIdcts() { return g_decoderIdcts; }

void SelectEncoderKernels() { SelectEncoderKernels(ProcessorFeatures()); }

void SelectEncoderKernels(const ryxds::CpuFeatureFlags& features) {
  EncoderKernelSlots& slots = g_encoderKernels;
  // Members every set shares.
  slots.AddBlock8x8 = AddBlock8x8_C;
  const RoutineSet set = ChooseEncoderSet(features);
  if (set == RoutineSet::Plain) {
    slots.SubtractReference = SubtractReference_C;
    slots.SubtractIntraBias = SubtractIntraBias_C;
    slots.SubtractPrediction = SubtractPrediction_C;
    slots.ForwardDct8 = ForwardDct8_C;
    slots.QuantizeBlock = QuantizeBlock_C;
    slots.CopyBlockToShorts = CopyBlockToShorts_C;
    slots.ReconstructAdd = ReconstructAdd_C;
    slots.ReconstructIntra = ReconstructIntra_C;
    slots.IdctByCount = IdctTableByCount(EncoderIdctDc_C, EncoderIdct10_C, EncoderIdctFull_C);
    return;
  }
  const bool sse2 = set == RoutineSet::Sse2;
  slots.SubtractReference = sse2 ? SubtractReference_SSE2 : SubtractReference_MMX;
  slots.SubtractIntraBias = sse2 ? SubtractIntraBias_SSE2 : SubtractIntraBias_MMX;
  slots.ForwardDct8 = sse2 ? ForwardDct8_SSE2 : ForwardDct8_MMX;
  slots.QuantizeBlock = sse2 ? QuantizeBlock_SSE2 : QuantizeBlock_MMX;
  // One SIMD member for the MMX, SSE and SSE2 sets.
  slots.SubtractPrediction = SubtractPrediction_MMX;
  slots.CopyBlockToShorts = CopyBlockToShorts_MMX;
  slots.ReconstructAdd = ReconstructAdd_MMX;
  slots.ReconstructIntra = ReconstructIntra_MMX;
  slots.IdctByCount = IdctTableByCount(IdctDc_MMX, EncoderIdct10_MMX, EncoderIdctFull_MMX);
}

void SelectDecoderIdcts() { SelectDecoderIdcts(ProcessorFeatures()); }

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

void SelectDecoderReconRoutines() { SelectDecoderIdcts(); }

void SelectPredictionFilters() { BuildIdctConstants_MMX(); }

void SelectMotionSearchRoutines(FramePredictionRoutines& routines, bool predictionLoopFilter, int speedLevel) {
  routines.predictMacroblockError = predictionLoopFilter && speedLevel <= 8 ? MacroblockErrorRoutines::EdgeAware
                                                                            : MacroblockErrorRoutines::Bilinear;
}

void SelectBlockPredictors(FramePredictionRoutines& routines, bool predictionLoopFilter) {
  routines.predictBlock = predictionLoopFilter ? BlockPredictorRoutines::Filtered : BlockPredictorRoutines::Plain;
}

}  // namespace vp6
