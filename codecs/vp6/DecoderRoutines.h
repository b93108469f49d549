#pragma once
// The decoder's reconstruction table by macroblock mode, chosen with the processor set like the
// decoder's inverse transforms.

#include <array>

#include "codecs/vp6/DecoderReconstruction.h"
#include "media/filters/CpuFeatures.h"

namespace vp6 {

struct DecoderReconSlots {
  std::array<decoder::ReconstructFn, 10> DecoderReconstructByMode{};
};

// Empty (null) until the selection has run.
const DecoderReconSlots& DecoderRecon();
// Decoder initialisation at codec load: the reconstruction table, then the decoder transforms.
void SelectDecoderReconRoutines();
void SelectDecoderReconRoutines(const ryxds::CpuFeatureFlags& features);

}  // namespace vp6
