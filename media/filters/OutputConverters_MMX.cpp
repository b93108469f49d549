// The SIMD output converters, written with SSE2 to give the bytes of their MMX definitions.
#include "OutputConverters.h"

#include <emmintrin.h>

#include <vector>

#include "SimdStaging.h"

namespace ryxds {

using colorrows::ForEachStep;
using colorrows::InStrip;
using colorrows::OutStrip;
using colorrows::PackedLayout;
using colorrows::RowAt;
using colorrows::SimdChromaRow;

namespace {

// rnd(c * m) of the tables as ((m << 7) * a >> 16) + r) >> s on 16-bit m (a multiply-high, an
// add and a shift). The constants give exactly the table values for every input byte (the
// comparison tests sweep all of them).
struct Scale {
  // a is the multiplier and r the rounding term, which is half of 1 << s in each constant below,
  // so the shift rounds to nearest.
  short a, r;
  int s;
};
// The effective factor is a / (512 << s), here 19071 / 16384, about 1.164. For Y = 235, m is 219
// and m << 7 is 28032; the high half of the product is 8157, adding 16 gives 8173, and >> 5 gives
// 255.
constexpr Scale kYl{19071, 16, 5};  // on y - 16
// About 2.017. For c = 228, m is 100, the high half of 12800 * 16523 is 3227, and (3227 + 8) >> 4
// gives 202.
constexpr Scale kUb{16523, 8, 4};   // on c - 128
constexpr Scale kUg{3211, 8, 4};
constexpr Scale kVr{13075, 8, 4};
constexpr Scale kVg{1665, 2, 2};

// m7 holds m << 7.
__m128i Apply(__m128i m7, Scale k) {
  // The multiply is signed and keeps the upper 16 bits of each 32-bit product. Negative chroma
  // offsets therefore need the arithmetic shift below, which preserves the sign.
  const __m128i product = _mm_add_epi16(_mm_mulhi_epi16(m7, _mm_set1_epi16(k.a)), _mm_set1_epi16(k.r));
  return _mm_sra_epi16(product, _mm_cvtsi32_si128(k.s));
}

// Clipped channels of 16 pixels, and clip(Yl[Y]).
struct Rgb16 {
  __m128i r, g, b, luma;
};

// Always reads 16 luma bytes and 8 bytes from each chroma pointer, whatever the picture width, so
// callers must pass pointers with that much data behind them.
Rgb16 ConvertPixels(const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i luma = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y));
  const __m128i y16 = _mm_set1_epi16(16);
  const __m128i c128 = _mm_set1_epi16(128);
  // The shift by 7 uses the 16-bit lane almost fully without overflowing: luma minus 16 reaches at
  // most 239, or 30592 shifted, and chroma minus 128 stays within -16384 to 16256.
  const auto widened = [&](__m128i bytes, __m128i bias) { return _mm_slli_epi16(_mm_sub_epi16(bytes, bias), 7); };
  const __m128i ylLo = Apply(widened(_mm_unpacklo_epi8(luma, zero), y16), kYl);
  const __m128i ylHi = Apply(widened(_mm_unpackhi_epi8(luma, zero), y16), kYl);
  const __m128i mu = widened(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(u)), zero), c128);
  const __m128i mv = widened(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(v)), zero), c128);
  const __m128i ub = Apply(mu, kUb);
  const __m128i ug = Apply(mu, kUg);
  const __m128i vr = Apply(mv, kVr);
  const __m128i vg = Apply(mv, kVg);
  // One chroma sample serves two pixels.
  const auto lo = [](__m128i t) { return _mm_unpacklo_epi16(t, t); };
  // lo repeats samples 0 to 3 for pixels 0 to 7, and hi repeats samples 4 to 7 for pixels 8 to 15,
  // matching ylLo and ylHi.
  const auto hi = [](__m128i t) { return _mm_unpackhi_epi16(t, t); };
  // Both green terms are subtracted from luma, so they are summed once before being spread over
  // the pixels.
  const __m128i gc = _mm_adds_epi16(ug, vg);
  Rgb16 p;
  // The 16-bit sums stay within a few hundred of zero, so the saturating adds do not alter them.
  // The clip to 0..255 happens in the unsigned pack: -20 becomes 0 and 300 becomes 255.
  p.r = _mm_packus_epi16(_mm_adds_epi16(ylLo, lo(vr)), _mm_adds_epi16(ylHi, hi(vr)));
  p.g = _mm_packus_epi16(_mm_subs_epi16(ylLo, lo(gc)), _mm_subs_epi16(ylHi, hi(gc)));
  p.b = _mm_packus_epi16(_mm_adds_epi16(ylLo, lo(ub)), _mm_adds_epi16(ylHi, hi(ub)));
  p.luma = _mm_packus_epi16(ylLo, ylHi);
  return p;
}

// B, G, R, fourth byte of 16 pixels as four vectors of four pixels.
void InterleaveBgra(const Rgb16& p, __m128i fourth, __m128i (&px)[4]) {
  // Bytes are paired first as B,G and R,fourth; interleaving those pairs as 16-bit units then
  // gives whole pixels. px[0] holds pixels 0 to 3 and px[3] pixels 12 to 15, so storing them in
  // order keeps the row order.
  const __m128i bgLo = _mm_unpacklo_epi8(p.b, p.g);
  const __m128i bgHi = _mm_unpackhi_epi8(p.b, p.g);
  const __m128i raLo = _mm_unpacklo_epi8(p.r, fourth);
  const __m128i raHi = _mm_unpackhi_epi8(p.r, fourth);
  px[0] = _mm_unpacklo_epi16(bgLo, raLo);
  px[1] = _mm_unpackhi_epi16(bgLo, raLo);
  px[2] = _mm_unpacklo_epi16(bgHi, raHi);
  px[3] = _mm_unpackhi_epi16(bgHi, raHi);
}

// Step is called for 16 pixels at a time and must write 16 * bytesPerPixel bytes at its pointer.
// It also gets the row index, which the dithered formats need to choose their dither row.
template <typename Step>
void ForEachRgbRow(std::uint8_t* out, int outStride, const ConversionFrame& f, int bytesPerPixel, Step step) {
  for (int i = 0; i < f.height; ++i) {
    const int c = SimdChromaRow(i, f.height);
    const InStrip in[3] = {{RowAt(f.y, f.lumaStride, i), 1, 1}, {RowAt(f.u, f.chromaStride, c), 1, 2},
                           {RowAt(f.v, f.chromaStride, c), 1, 2}};
    const OutStrip o[1] = {{out + static_cast<std::ptrdiff_t>(outStride) * i, bytesPerPixel, 1}};
    ForEachStep<16>(f.width, in, o, [&](const std::uint8_t* const* s, std::uint8_t* const* d) {
      step(i, ConvertPixels(s[0], s[1], s[2]), d[0]);
    });
  }
}

// RGB555 (kRedShift 7, green mask 0xF8, kGreenShift 2) and RGB565 (8, 0xFC, 3) from clipped bytes.
template <int kRedShift, int kGreenMask, int kGreenShift>
void PlanarToRgb16_MMX(std::uint8_t* out, int outStride, const ConversionFrame& f) {
  // Each vector repeats the four bytes of one matrix row across 16 pixels. Since a step covers 16
  // pixels, a multiple of four, the pattern stays aligned with the columns from step to step.
  __m128i dithers[4];
  for (int row = 0; row < 4; ++row) {
    std::uint32_t four = 0;
    std::memcpy(&four, colorrows::kDither[row], 4);
    dithers[row] = _mm_set1_epi32(static_cast<int>(four));
  }
  ForEachRgbRow(out, outStride, f, 2, [&f, &dithers](int i, const Rgb16& p, std::uint8_t* d) {
    // The matrix rows are taken counting from the bottom: for height 4, picture rows 0, 1, 2 and 3
    // use dither rows 0, 3, 2 and 1.
    const __m128i dither = dithers[(f.height - i) & 3];
    const __m128i zero = _mm_setzero_si128();
    // The mask drops the low bits that would otherwise spill into the green field after the shift.
    // A full red of 0xF8 becomes 0x7C00 with shift 7 and 0xF800 with shift 8.
    const __m128i r = _mm_and_si128(_mm_adds_epu8(p.r, dither), _mm_set1_epi8(static_cast<char>(0xF8)));
    // A full green becomes 0xF8 << 2 = 0x3E0 in 555 and 0xFC << 3 = 0x7E0 in 565.
    const __m128i g = _mm_and_si128(_mm_adds_epu8(p.g, dither), _mm_set1_epi8(static_cast<char>(kGreenMask)));
    // Blue needs no mask, because the right shift by 3 in a 16-bit lane discards its low bits.
    const __m128i b = _mm_adds_epu8(p.b, dither);
    const auto pack = [](__m128i r16, __m128i g16, __m128i b16) {
      return _mm_or_si128(_mm_or_si128(_mm_slli_epi16(r16, kRedShift), _mm_slli_epi16(g16, kGreenShift)),
                          _mm_srli_epi16(b16, 3));
    };
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d),
                     pack(_mm_unpacklo_epi8(r, zero), _mm_unpacklo_epi8(g, zero), _mm_unpacklo_epi8(b, zero)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16),
                     pack(_mm_unpackhi_epi8(r, zero), _mm_unpackhi_epi8(g, zero), _mm_unpackhi_epi8(b, zero)));
  });
}

// Vertical chroma of output row r: the near row k = r / 2 alone on the first and last rows, else
// (3 x near + neighbour + 2) >> 2 with the next row below (odd r) or above (even r).
void InterpolatedChromaRow(const std::uint8_t* plane, int stride, int r, int height, int samples,
                           std::uint8_t* row) {
  const int k = r / 2;
  const std::uint8_t* near = RowAt(plane, stride, k);
  // These rows have no usable neighbour: row 0 would ask for chroma row -1, and with height 6, row
  // 5 would ask for chroma row 3 when only 0 to 2 exist.
  if (r == 0 || r == height - 1) {
    std::memcpy(row, near, samples);
    return;
  }
  // Row 3 blends chroma row 1 with row 2, and row 4 blends row 2 with row 1.
  const std::uint8_t* other = RowAt(plane, stride, (r & 1) ? k + 1 : k - 1);
  for (int x = 0; x < samples; ++x) {
    // A near value of 100 and a neighbour of 120 give (300 + 120 + 2) >> 2 = 105. The weights add
    // up to 4, so the result always fits a byte.
    row[x] = static_cast<std::uint8_t>((3 * near[x] + other[x] + 2) >> 2);
  }
}

template <PackedLayout kLayout>
void PlanarToPacked_MMX(std::uint8_t* out, int outStride, const ConversionFrame& f) {
  // Rounded up so that an odd width's last pixel has its chroma sample: width 5 needs 3.
  const int samples = (f.width + 1) / 2;
  // One row of blended chroma per plane, allocated once per picture and refilled for each output
  // row before the steps read it.
  std::vector<std::uint8_t> u(samples);
  std::vector<std::uint8_t> v(samples);
  for (int i = 0; i < f.height; ++i) {
    InterpolatedChromaRow(f.u, f.chromaStride, i, f.height, samples, u.data());
    InterpolatedChromaRow(f.v, f.chromaStride, i, f.height, samples, v.data());
    const InStrip in[3] = {{RowAt(f.y, f.lumaStride, i), 1, 1}, {u.data(), 1, 2}, {v.data(), 1, 2}};
    const OutStrip o[1] = {{out + static_cast<std::ptrdiff_t>(outStride) * i, 2, 1}};
    ForEachStep<16>(f.width, in, o, [](const std::uint8_t* const* s, std::uint8_t* const* d) {
      const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s[0]));
      const __m128i cu = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s[1]));
      const __m128i cv = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s[2]));
      // Chroma pairs in the format's order, then luma placed before or after each chroma byte.
      const __m128i c = kLayout.u < kLayout.v ? _mm_unpacklo_epi8(cu, cv) : _mm_unpacklo_epi8(cv, cu);
      // Luma at byte 0 gives the order Y C Y C; otherwise chroma leads, as in UYVY. The comparison
      // of u and v above settles which chroma byte comes first.
      const bool lumaFirst = kLayout.y0 == 0;
      // Each half holds 8 finished pixels in 16 bytes, using 4 samples of each chroma plane.
      const __m128i lo = lumaFirst ? _mm_unpacklo_epi8(y, c) : _mm_unpacklo_epi8(c, y);
      const __m128i hi = lumaFirst ? _mm_unpackhi_epi8(y, c) : _mm_unpackhi_epi8(c, y);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d[0]), lo);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d[0] + 16), hi);
    });
  }
}

}  // namespace

void PlanarToUyvy_MMX(std::uint8_t* out, int outStride, const ConversionFrame* frame) {
  PlanarToPacked_MMX<colorrows::kUyvyLayout>(out, outStride, *frame);
}

void PlanarToYuy2_MMX(std::uint8_t* out, int outStride, const ConversionFrame* frame) {
  PlanarToPacked_MMX<colorrows::kYuy2Layout>(out, outStride, *frame);
}

void PlanarToYvyu_MMX(std::uint8_t* out, int outStride, const ConversionFrame* frame) {
  PlanarToPacked_MMX<colorrows::kYvyuLayout>(out, outStride, *frame);
}

void PlanarToRgb555_MMX(std::uint8_t* out, int outStride, const ConversionFrame* frame) {
  PlanarToRgb16_MMX<7, 0xF8, 2>(out, outStride, *frame);
}

void PlanarToRgb565_MMX(std::uint8_t* out, int outStride, const ConversionFrame* frame) {
  PlanarToRgb16_MMX<8, 0xFC, 3>(out, outStride, *frame);
}

void PlanarToRgb24_MMX(std::uint8_t* out, int outStride, const ConversionFrame* frame) {
  ForEachRgbRow(out, outStride, *frame, 3, [](int, const Rgb16& p, std::uint8_t* d) {
    __m128i px[4];
    InterleaveBgra(p, _mm_setzero_si128(), px);
    // Drop every fourth byte: two pixels per 64-bit lane become six bytes, two lanes twelve.
    const __m128i low24 = _mm_set1_epi64x(0x0000000000FFFFFF);
    // Within each 64-bit lane, the first pixel stays in bytes 0 to 2. Shifting right by 8 brings
    // the second pixel from bytes 4 to 6 down to 3 to 5, and the mask removes everything else.
    const __m128i next24 = _mm_set1_epi64x(0x0000FFFFFF000000);
    const __m128i low48 = _mm_set_epi64x(0, 0x0000FFFFFFFFFFFF);
    for (int k = 0; k < 4; ++k) {
      const __m128i lanes = _mm_or_si128(_mm_and_si128(px[k], low24), _mm_and_si128(_mm_srli_epi64(px[k], 8), next24));
      // The upper lane's six bytes move to positions 6 to 11. The lower lane is masked to 48 bits
      // first, so the two parts do not overlap.
      const __m128i packed = _mm_or_si128(_mm_and_si128(lanes, low48), _mm_slli_si128(_mm_srli_si128(lanes, 8), 6));
      // Stored as 8 + 4 bytes so that exactly 12 are written; a full 16-byte store for the last k
      // would run past the 48 bytes of this step.
      _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 12 * k), packed);
      const int tail = _mm_cvtsi128_si32(_mm_srli_si128(packed, 8));
      std::memcpy(d + 12 * k + 8, &tail, 4);
    }
  });
}

void PlanarToRgb32_MMX(std::uint8_t* out, int outStride, const ConversionFrame* frame) {
  ForEachRgbRow(out, outStride, *frame, 4, [](int, const Rgb16& p, std::uint8_t* d) {
    __m128i px[4];
    // The clipped luma term takes the fourth byte, where RGB24 passes zero and then drops it.
    InterleaveBgra(p, p.luma, px);
    for (int k = 0; k < 4; ++k) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16 * k), px[k]);
    }
  });
}

}  // namespace ryxds
