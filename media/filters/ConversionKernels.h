#pragma once
// Input kernels: an RGB32, RGB24, UYVY, YUY2 or YVYU picture to planar 4:2:0, and the process-wide
// slots holding the set chosen from the processor's features.
//
// Rows go in pairs (height / 2 of them): two source rows give two luma rows and one U and one V row.
// The source stride is added per source row; chroma rows are lumaStride >> 1 apart. An odd width's
// last column gets luma only. The SIMD members give exactly the plain members' bytes.

#include <atomic>
#include <cstdint>

#include "ColorRows.h"

namespace ryxds {

using InputKernel = void (*)(const std::uint8_t* source, int width, int height, std::uint8_t* y, std::uint8_t* u,
                             std::uint8_t* v, int sourceStride, int lumaStride);

void Rgb32ToPlanar_C(const std::uint8_t* source, int width, int height, std::uint8_t* y, std::uint8_t* u,
                     std::uint8_t* v, int sourceStride, int lumaStride);
void Rgb24ToPlanar_C(const std::uint8_t* source, int width, int height, std::uint8_t* y, std::uint8_t* u,
                     std::uint8_t* v, int sourceStride, int lumaStride);
void UyvyToPlanar_C(const std::uint8_t* source, int width, int height, std::uint8_t* y, std::uint8_t* u,
                    std::uint8_t* v, int sourceStride, int lumaStride);
void Yuy2ToPlanar_C(const std::uint8_t* source, int width, int height, std::uint8_t* y, std::uint8_t* u,
                    std::uint8_t* v, int sourceStride, int lumaStride);
void YvyuToPlanar_C(const std::uint8_t* source, int width, int height, std::uint8_t* y, std::uint8_t* u,
                    std::uint8_t* v, int sourceStride, int lumaStride);

#ifdef LV_COLOR_SIMD
void Rgb32ToPlanar_MMX(const std::uint8_t* source, int width, int height, std::uint8_t* y, std::uint8_t* u,
                       std::uint8_t* v, int sourceStride, int lumaStride);
void Rgb24ToPlanar_MMX(const std::uint8_t* source, int width, int height, std::uint8_t* y, std::uint8_t* u,
                       std::uint8_t* v, int sourceStride, int lumaStride);
void UyvyToPlanar_MMX(const std::uint8_t* source, int width, int height, std::uint8_t* y, std::uint8_t* u,
                      std::uint8_t* v, int sourceStride, int lumaStride);
void Yuy2ToPlanar_MMX(const std::uint8_t* source, int width, int height, std::uint8_t* y, std::uint8_t* u,
                      std::uint8_t* v, int sourceStride, int lumaStride);
void YvyuToPlanar_MMX(const std::uint8_t* source, int width, int height, std::uint8_t* y, std::uint8_t* u,
                      std::uint8_t* v, int sourceStride, int lumaStride);
#endif

// One member per input format.
struct ConversionKernelSet {
  InputKernel rgb32;
  InputKernel rgb24;
  InputKernel uyvy;
  InputKernel yuy2;
  InputKernel yvyu;
};
extern const ConversionKernelSet kPlainConversionKernels;
#ifdef LV_COLOR_SIMD
extern const ConversionKernelSet kSimdConversionKernels;
#endif

// The process-wide slots. They hold the plain set until SelectConversionKernels runs; the slots are
// atomic so that a later selection may run while other threads convert.
class ConversionKernels {
 public:
  static InputKernel Rgb32() { return rgb32_.load(std::memory_order_relaxed); }
  static InputKernel Rgb24() { return rgb24_.load(std::memory_order_relaxed); }
  static InputKernel Uyvy() { return uyvy_.load(std::memory_order_relaxed); }
  static InputKernel Yuy2() { return yuy2_.load(std::memory_order_relaxed); }
  static InputKernel Yvyu() { return yvyu_.load(std::memory_order_relaxed); }
  static void Fill(const ConversionKernelSet& set);

 private:
  static inline std::atomic<InputKernel> rgb32_{Rgb32ToPlanar_C};
  static inline std::atomic<InputKernel> rgb24_{Rgb24ToPlanar_C};
  static inline std::atomic<InputKernel> uyvy_{UyvyToPlanar_C};
  static inline std::atomic<InputKernel> yuy2_{Yuy2ToPlanar_C};
  static inline std::atomic<InputKernel> yvyu_{YvyuToPlanar_C};
};

// The set GetSimdSupport allows: the SIMD set with MMX, SSE or SSE2, else the plain set.
const ConversionKernelSet& ChosenConversionKernels();

// Fills the slots with ChosenConversionKernels(); returns 0.
int SelectConversionKernels();

}  // namespace ryxds
