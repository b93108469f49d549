#pragma once
// libswscale doing the same conversions as ours: the reference of the agreement test and the
// benchmark. Test support only.

extern "C" {
#include <libavutil/pixfmt.h>
}

#include <cstdint>
#include <vector>

#include "media/filters/ColorFormatCode.h"
#include "media/filters/ConversionKernels.h"
#include "media/filters/OutputConverters.h"

struct SwsContext;

namespace ryxds::testing {

class SwsConverter {
 public:
  SwsConverter(int width, int height, AVPixelFormat from, AVPixelFormat to);
  ~SwsConverter();
  SwsConverter(const SwsConverter&) = delete;
  SwsConverter& operator=(const SwsConverter&) = delete;

  void Run(const std::uint8_t* const source[4], const int sourceStride[4], std::uint8_t* const out[4],
           const int outStride[4]);

 private:
  int height_;
  SwsContext* context_;
};

// Planar 4:2:0 to one layout: our members and libswscale's format of the same bytes.
struct OutputConversion {
  const char* name;
  ColorFormatCode code;
  OutputConverter plain;
  OutputConverter simd;  // the plain member where there is no SIMD one
  AVPixelFormat swsFormat;
  int bytesPerPixel;  // 0 for the planar layouts
};

// One layout to planar 4:2:0.
struct InputConversion {
  const char* name;
  InputKernel plain;
  InputKernel simd;
  AVPixelFormat swsFormat;
  int bytesPerPixel;
};

const std::vector<OutputConversion>& OutputConversions();
const std::vector<InputConversion>& InputConversions();

// A smooth picture (gradients and rings) in the source layout of an input conversion, rows
// stride bytes apart.
std::vector<std::uint8_t> SmoothPacked(const InputConversion& c, int width, int height, int stride);

}  // namespace ryxds::testing
