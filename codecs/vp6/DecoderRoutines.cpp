/*
 * Fills one file-wide table of reconstruction functions, indexed by macroblock mode, to suit a set
 * of processor features, then has the inverse transforms chosen from the same features.
 * DecoderRecon() returns a reference to that table, so a later selection shows through references
 * already held. The table is written without synchronisation, so selection must finish before
 * other threads decode.
 */
#include "codecs/vp6/DecoderRoutines.h"

#include "codecs/vp6/MacroblockCoder.h"
#include "codecs/vp6/RoutineDispatch.h"

namespace vp6 {
namespace {

DecoderReconSlots g_decoderRecon;

DecoderReconSlots ReconTable(decoder::ReconstructFn noVector, decoder::ReconstructFn intra,
                             decoder::ReconstructFn vectors = decoder::ReconstructWithVectors) {
  DecoderReconSlots slots;
  // The fill has to come first: it covers all ten modes, and the three special modes are then
  // overwritten.
  slots.DecoderReconstructByMode.fill(vectors);
  slots.DecoderReconstructByMode[kInterNoVector] = noVector;
  slots.DecoderReconstructByMode[kGoldenNoVector] = noVector;
  slots.DecoderReconstructByMode[kIntra] = intra;
  return slots;
}

}  // namespace

const DecoderReconSlots& DecoderRecon() { return g_decoderRecon; }

void SelectDecoderReconRoutines() { SelectDecoderReconRoutines(ProcessorFeatures()); }

void SelectDecoderReconRoutines(const ryxds::CpuFeatureFlags& features) {
  switch (ChooseCommonSet(features)) {
    case RoutineSet::Sse2:
      g_decoderRecon = ReconTable(decoder::ReconstructNoVector_SSE2, decoder::ReconstructIntra_SSE2,
                                  decoder::ReconstructWithVectors_SSE2);
      break;
    case RoutineSet::Mmx:
      // With no third argument, ReconTable's default vector routine is used.
      g_decoderRecon = ReconTable(decoder::ReconstructNoVector_MMX, decoder::ReconstructIntra_MMX);
      break;
    default:
      g_decoderRecon = ReconTable(decoder::ReconstructNoVector_C, decoder::ReconstructIntra_C);
      break;
  }
  SelectDecoderIdcts(features);
}

}  // namespace vp6
