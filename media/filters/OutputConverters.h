#pragma once
// Output converters: one planar 4:2:0 picture to a planar, packed 4:2:2 or RGB layout.
// The plain members are the definition. The SIMD members give the same bytes except where noted:
// - RGB: they step the chroma rows as height - i is odd (differs for odd heights only); RGB32's
//   fourth byte is clip(Yl[Y]) instead of 0;
// - RGB555 and RGB565: the dither row is (height - i) mod 4 and the dither is added with unsigned
//   saturation to the already clipped channels;
// - packed 4:2:2: chroma is interpolated between chroma rows instead of repeated.
// The planar copies have no SIMD member: a copy is a copy.

#include "ColorRows.h"
#include "ConversionFrame.h"

namespace ryxds {

void PlanarToYv12_C(std::uint8_t* out, int outStride, const ConversionFrame* frame);
void PlanarToI420_C(std::uint8_t* out, int outStride, const ConversionFrame* frame);
void PlanarToUyvy_C(std::uint8_t* out, int outStride, const ConversionFrame* frame);
void PlanarToYuy2_C(std::uint8_t* out, int outStride, const ConversionFrame* frame);
void PlanarToYvyu_C(std::uint8_t* out, int outStride, const ConversionFrame* frame);
void PlanarToRgb555_C(std::uint8_t* out, int outStride, const ConversionFrame* frame);
void PlanarToRgb565_C(std::uint8_t* out, int outStride, const ConversionFrame* frame);
void PlanarToRgb24_C(std::uint8_t* out, int outStride, const ConversionFrame* frame);
void PlanarToRgb32_C(std::uint8_t* out, int outStride, const ConversionFrame* frame);

#ifdef LV_COLOR_SIMD
void PlanarToUyvy_MMX(std::uint8_t* out, int outStride, const ConversionFrame* frame);
void PlanarToYuy2_MMX(std::uint8_t* out, int outStride, const ConversionFrame* frame);
void PlanarToYvyu_MMX(std::uint8_t* out, int outStride, const ConversionFrame* frame);
void PlanarToRgb555_MMX(std::uint8_t* out, int outStride, const ConversionFrame* frame);
void PlanarToRgb565_MMX(std::uint8_t* out, int outStride, const ConversionFrame* frame);
void PlanarToRgb24_MMX(std::uint8_t* out, int outStride, const ConversionFrame* frame);
void PlanarToRgb32_MMX(std::uint8_t* out, int outStride, const ConversionFrame* frame);
#endif

}  // namespace ryxds
