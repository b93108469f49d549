/*
 * Scalar converters from one planar 4:2:0 picture to planar, packed 4:2:2 and RGB output. Each
 * public function picks a template instance or a plane order, and the shared loops in the unnamed
 * namespace walk the picture row by row. The RGB paths add table terms to get unclipped channel
 * values and hand them to a small writer that packs and stores one pixel. No state is kept between
 * calls beyond the shared lookup tables.
 */
#include "OutputConverters.h"

#include <cstring>

#include "ColorTables.h"

namespace ryxds {

using colorrows::PackedLayout;
using colorrows::PlainChromaRow;
using colorrows::RowAt;

namespace {

// Only luma goes through out. The chroma planes are located by the frame itself: first lands at
// outputChromaStart and second lands outputChromaPlaneSize bytes later. Each row copies just the
// visible width, so stride padding in the output keeps its old contents.
void CopyPlanar(std::uint8_t* out, int outStride, const ConversionFrame& f, const std::uint8_t* first,
                const std::uint8_t* second) {
  for (int i = 0; i < f.height; ++i) {
    std::memcpy(out + static_cast<std::ptrdiff_t>(outStride) * i, RowAt(f.y, f.lumaStride, i), f.width);
  }
  // Chroma rows are spaced at half the luma stride: a luma stride of 720 gives 360.
  const int chromaOutStride = outStride / 2;
  std::uint8_t* planes[2] = {f.outputChromaStart, f.outputChromaStart + f.outputChromaPlaneSize};
  const std::uint8_t* sources[2] = {first, second};
  for (int p = 0; p < 2; ++p) {
    for (int j = 0; j < f.chromaHeight; ++j) {
      std::memcpy(planes[p] + static_cast<std::ptrdiff_t>(chromaOutStride) * j, RowAt(sources[p], f.chromaStride, j),
                  f.chromaWidth);
    }
  }
}

template <PackedLayout kLayout>
void PlanarToPacked_C(std::uint8_t* out, int outStride, const ConversionFrame& f) {
  for (int i = 0; i < f.height; ++i) {
    const std::uint8_t* y = RowAt(f.y, f.lumaStride, i);
    const std::uint8_t* u = RowAt(f.u, f.chromaStride, PlainChromaRow(i));
    const std::uint8_t* v = RowAt(f.v, f.chromaStride, PlainChromaRow(i));
    std::uint8_t* row = out + static_cast<std::ptrdiff_t>(outStride) * i;
    // Each step writes two pixels as four bytes that share one chroma sample, so pixels 6 and 7
    // both use sample 3.
    int x = 0;
    for (; x + 1 < f.width; x += 2) {
      std::uint8_t* pair = row + 2 * x;
      pair[kLayout.y0] = y[x];
      pair[kLayout.y1] = y[x + 1];
      pair[kLayout.u] = u[x / 2];
      pair[kLayout.v] = v[x / 2];
    }
    if (x < f.width) {  // an odd width's last pixel keeps the first two bytes of its pair
      // The pair is built in a local because only half of it belongs to the row. With width 5, x
      // is 4 here and bytes 8 and 9 are written, so the row ends at exactly 2 * width bytes.
      std::uint8_t pair[4];
      pair[kLayout.y0] = y[x];
      pair[kLayout.y1] = 0;
      pair[kLayout.u] = u[x / 2];
      pair[kLayout.v] = v[x / 2];
      std::memcpy(row + 2 * x, pair, 2);
    }
  }
}

// Put receives red, green and blue before clipping, so they can be negative or above 255. Whatever
// it does must go through the pack tables, which accept such values.
template <bool kDither, typename Put>
void PlanarToRgb_C(std::uint8_t* out, int outStride, const ConversionFrame& f, Put put) {
  const YuvToRgbTables& t = GetColorTables().yuvToRgb;
  for (int i = 0; i < f.height; ++i) {
    const std::uint8_t* y = RowAt(f.y, f.lumaStride, i);
    const std::uint8_t* u = RowAt(f.u, f.chromaStride, PlainChromaRow(i));
    const std::uint8_t* v = RowAt(f.v, f.chromaStride, PlainChromaRow(i));
    std::uint8_t* row = out + static_cast<std::ptrdiff_t>(outStride) * i;
    for (int x = 0; x < f.width; ++x) {
      const int cu = u[x / 2];
      const int cv = v[x / 2];
      // The unqualified kDither is the template flag; the qualified one is the matrix, repeating
      // every four rows and columns. Added to luma, the dither shifts all three channels by the
      // same amount.
      const int luma = t.yl[y[x]] + (kDither ? colorrows::kDither[i & 3][x & 3] : 0);
      put(row, x, luma + t.vr[cv], luma - t.ug[cu] - t.vg[cv], luma + t.ub[cu]);
    }
  }
}

std::uint32_t Pack32(int r, int g, int b) {
  const RgbPackTables& p = GetColorTables().pack;
  // The tables start at the value kLowest, so adding its negation turns a channel value into an
  // index, with kLowest at index 0. There is no range check here: the tables must span every sum
  // PlanarToRgb_C can produce.
  constexpr int o = -RgbPackTables::kLowest;
  return p.rgb32[kRed][r + o] | p.rgb32[kGreen][g + o] | p.rgb32[kBlue][b + o];
}

// The member pointer selects the 555 or 565 table at compile time, so both formats share one loop.
template <std::uint16_t (RgbPackTables::*kTable)[3][RgbPackTables::kSize]>
void PlanarToRgb16_C(std::uint8_t* out, int outStride, const ConversionFrame& f) {
  const auto& table = GetColorTables().pack.*kTable;
  constexpr int o = -RgbPackTables::kLowest;
  PlanarToRgb_C<true>(out, outStride, f, [&table](std::uint8_t* row, int x, int r, int g, int b) {
    const unsigned word = table[kRed][r + o] | table[kGreen][g + o] | table[kBlue][b + o];
    // Stored byte by byte, low byte first, so the result does not depend on host byte order or on
    // the row's alignment.
    row[2 * x] = static_cast<std::uint8_t>(word);
    row[2 * x + 1] = static_cast<std::uint8_t>(word >> 8);
  });
}

}  // namespace

void PlanarToYv12_C(std::uint8_t* out, int outStride, const ConversionFrame* frame) {
  // V goes first in YV12; I420 differs only in this order.
  CopyPlanar(out, outStride, *frame, frame->v, frame->u);
}

void PlanarToI420_C(std::uint8_t* out, int outStride, const ConversionFrame* frame) {
  CopyPlanar(out, outStride, *frame, frame->u, frame->v);
}

void PlanarToUyvy_C(std::uint8_t* out, int outStride, const ConversionFrame* frame) {
  PlanarToPacked_C<colorrows::kUyvyLayout>(out, outStride, *frame);
}

void PlanarToYuy2_C(std::uint8_t* out, int outStride, const ConversionFrame* frame) {
  PlanarToPacked_C<colorrows::kYuy2Layout>(out, outStride, *frame);
}

void PlanarToYvyu_C(std::uint8_t* out, int outStride, const ConversionFrame* frame) {
  PlanarToPacked_C<colorrows::kYvyuLayout>(out, outStride, *frame);
}

void PlanarToRgb555_C(std::uint8_t* out, int outStride, const ConversionFrame* frame) {
  PlanarToRgb16_C<&RgbPackTables::rgb555>(out, outStride, *frame);
}

void PlanarToRgb565_C(std::uint8_t* out, int outStride, const ConversionFrame* frame) {
  PlanarToRgb16_C<&RgbPackTables::rgb565>(out, outStride, *frame);
}

void PlanarToRgb24_C(std::uint8_t* out, int outStride, const ConversionFrame* frame) {
  PlanarToRgb_C<false>(out, outStride, *frame, [](std::uint8_t* row, int x, int r, int g, int b) {
    const std::uint32_t word = Pack32(r, g, b);
    row[3 * x] = static_cast<std::uint8_t>(word);
    row[3 * x + 1] = static_cast<std::uint8_t>(word >> 8);
    row[3 * x + 2] = static_cast<std::uint8_t>(word >> 16);
  });
}

void PlanarToRgb32_C(std::uint8_t* out, int outStride, const ConversionFrame* frame) {
  PlanarToRgb_C<false>(out, outStride, *frame, [](std::uint8_t* row, int x, int r, int g, int b) {
    const std::uint32_t word = Pack32(r, g, b);
    row[4 * x] = static_cast<std::uint8_t>(word);
    row[4 * x + 1] = static_cast<std::uint8_t>(word >> 8);
    row[4 * x + 2] = static_cast<std::uint8_t>(word >> 16);
    // Written as a constant rather than taken from the top byte of the packed word.
    row[4 * x + 3] = 0;
  });
}

}  // namespace ryxds
