/*
 * Holds the plain and SIMD kernel sets and copies one of them into the shared slots.
 * SelectConversionKernels asks ChosenConversionKernels for a set and passes it to Fill.
 * Initialisers follow the member order of ConversionKernelSet.
 */
#include "ConversionKernels.h"

#include "CpuFeatures.h"

namespace ryxds {

const ConversionKernelSet kPlainConversionKernels{Rgb32ToPlanar_C, Rgb24ToPlanar_C, UyvyToPlanar_C, Yuy2ToPlanar_C,
                                                  YvyuToPlanar_C};
#ifdef LV_COLOR_SIMD
const ConversionKernelSet kSimdConversionKernels{Rgb32ToPlanar_MMX, Rgb24ToPlanar_MMX, UyvyToPlanar_MMX,
                                                 Yuy2ToPlanar_MMX, YvyuToPlanar_MMX};
#endif

// The five stores are separate, so a concurrent reader may see slots from both sets; that is
// harmless because both give the same bytes.
void ConversionKernels::Fill(const ConversionKernelSet& set) {
  rgb32_.store(set.rgb32, std::memory_order_relaxed);
  rgb24_.store(set.rgb24, std::memory_order_relaxed);
  uyvy_.store(set.uyvy, std::memory_order_relaxed);
  yuy2_.store(set.yuy2, std::memory_order_relaxed);
  yvyu_.store(set.yvyu, std::memory_order_relaxed);
}

const ConversionKernelSet& ChosenConversionKernels() {
  int mmx = 0, sse = 0, sse2 = 0;
  GetSimdSupport(&mmx, &sse, &sse2);
#ifdef LV_COLOR_SIMD
  if (mmx || sse || sse2) {
    return kSimdConversionKernels;
  }
#endif
  return kPlainConversionKernels;
}

int SelectConversionKernels() {
  ConversionKernels::Fill(ChosenConversionKernels());
  return 0;
}

}  // namespace ryxds
