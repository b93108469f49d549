#pragma once
// What an output converter reads: one planar 4:2:0 picture and how to walk it.

#include <cstdint>

namespace ryxds {

// Row distances are subtracted: pass the first row and negated distances to read top-down, the last
// row and positive distances to read bottom-up. The chroma planes hold (width + 1) / 2 samples per
// row and (height + 1) / 2 rows; an odd width's last pixel and an odd height's last row use the last
// of them.
struct ConversionFrame {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t lumaStride = 0;
  std::int32_t chromaWidth = 0;   // width / 2
  std::int32_t chromaHeight = 0;  // height / 2
  std::int32_t chromaStride = 0;  // lumaStride / 2, subtracted after every second row
  const std::uint8_t* y = nullptr;
  const std::uint8_t* u = nullptr;
  const std::uint8_t* v = nullptr;
  std::uint8_t* outputChromaStart = nullptr;  // planar outputs only
  std::int32_t outputChromaPlaneSize = 0;     // planar outputs only
};

// Writes frame->height rows of frame->width pixels downward from out, outStride bytes apart.
using OutputConverter = void (*)(std::uint8_t* out, int outStride, const ConversionFrame* frame);

}  // namespace ryxds
