/*
 * Softens interlace combing by blending each inner row with its neighbours in the weights 1, 2, 1.
 * EachRow walks a plane and copies the edge rows, and the plain and SSE2 kernels supply the blend
 * for the rest. DeinterlacePlane calls through an atomic pointer that starts at the plain kernel
 * and changes when SelectDeinterlacePlane runs. DeinterlacePlanar applies it to the three planes
 * of a picture.
 */
#include "media/filters/DeinterlacePlane.h"

#include <atomic>
#include <cstring>

#include "media/filters/CpuFeatures.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ryxds {

namespace {

// Relaxed order is enough: the pointer leads to code, not to data another thread must publish, and
// both kernels compute the same bytes.
std::atomic<DeinterlacePlaneKernel> g_deinterlacePlane{DeinterlacePlane_C};

// Rows 0 and rows - 1 (and planes of one or two rows) are copied.
template <class Row>
void EachRow(const std::uint8_t* source, std::uint8_t* destination, int rowBytes, int rows, int sourceStride,
             int destinationStride, Row row) {
  // Source and destination must not overlap, since each blend reads the unmodified row above and
  // memcpy forbids overlap.
  if (rowBytes <= 0 || rows <= 0) return;
  for (int r = 0; r < rows; ++r) {
    const std::uint8_t* in = source + static_cast<std::ptrdiff_t>(r) * sourceStride;
    std::uint8_t* out = destination + static_cast<std::ptrdiff_t>(r) * destinationStride;
    if (r == 0 || r == rows - 1)
      std::memcpy(out, in, static_cast<std::size_t>(rowBytes));
    else
      row(in - sourceStride, in, in + sourceStride, out);
  }
}

}  // namespace

void DeinterlacePlane_C(const std::uint8_t* source, std::uint8_t* destination, int rowBytes, int rows,
                        int sourceStride, int destinationStride) {
  EachRow(source, destination, rowBytes, rows, sourceStride, destinationStride,
          [rowBytes](const std::uint8_t* above, const std::uint8_t* row, const std::uint8_t* below, std::uint8_t* out) {
            // Adding 2 rounds to nearest: 10, 20 and 40 give (10 + 40 + 40 + 2) >> 2 = 23. The
            // largest sum, 1022, still shifts down to 255.
            for (int x = 0; x < rowBytes; ++x) out[x] = static_cast<std::uint8_t>((above[x] + 2 * row[x] + below[x] + 2) >> 2);
          });
}

#if defined(__SSE2__)
void DeinterlacePlane_SSE2(const std::uint8_t* source, std::uint8_t* destination, int rowBytes, int rows,
                           int sourceStride, int destinationStride) {
  EachRow(source, destination, rowBytes, rows, sourceStride, destinationStride,
          [rowBytes](const std::uint8_t* above, const std::uint8_t* row, const std::uint8_t* below, std::uint8_t* out) {
            const __m128i zero = _mm_setzero_si128(), two = _mm_set1_epi16(2);
            // Blends eight of the sixteen pixels in 16-bit lanes, which hold the largest sum of
            // 1022 without overflow.
            const auto half = [&](__m128i a, __m128i c, __m128i b, bool high) {
              const auto widen = [&](__m128i v) { return high ? _mm_unpackhi_epi8(v, zero) : _mm_unpacklo_epi8(v, zero); };
              const __m128i sum = _mm_add_epi16(_mm_add_epi16(widen(a), _mm_slli_epi16(widen(c), 1)),
                                                _mm_add_epi16(widen(b), two));
              return _mm_srai_epi16(sum, 2);
            };
            int x = 0;
            // Full steps stay inside the row: 20 bytes take one step of 16 and leave 4 for the
            // loop below. Unaligned loads and stores allow any stride.
            for (; x + 16 <= rowBytes; x += 16) {
              const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + x));
              const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
              const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(below + x));
              // Packing the low half before the high half restores the pixel order that widening
              // split.
              _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                               _mm_packus_epi16(half(a, c, b, false), half(a, c, b, true)));
            }
            // The last partial step, byte by byte.
            for (; x < rowBytes; ++x) out[x] = static_cast<std::uint8_t>((above[x] + 2 * row[x] + below[x] + 2) >> 2);
          });
}
#endif

void SelectDeinterlacePlane() {
  DeinterlacePlaneKernel chosen = DeinterlacePlane_C;
#if defined(__SSE2__)
  int mmx = 0, sse = 0, sse2 = 0;
  GetSimdSupport(&mmx, &sse, &sse2);
  if (sse2) chosen = DeinterlacePlane_SSE2;
#endif
  g_deinterlacePlane.store(chosen, std::memory_order_relaxed);
}

void DeinterlacePlane(const std::uint8_t* source, std::uint8_t* destination, int rowBytes, int rows, int sourceStride,
                      int destinationStride) {
  g_deinterlacePlane.load(std::memory_order_relaxed)(source, destination, rowBytes, rows, sourceStride,
                                                     destinationStride);
}

// Expects tightly packed planes, luma first, and a nonzero divisor. An 8x4 picture with divisor 2
// has 32 luma bytes and two 4x2 chroma planes at offsets 32 and 40. A chroma size that divides
// down to 0 makes EachRow return without writing.
void DeinterlacePlanar(const std::uint8_t* source, std::uint8_t* destination, int width, int height, int divisor) {
  const int chromaWidth = width / divisor, chromaHeight = height / divisor;
  const std::ptrdiff_t luma = static_cast<std::ptrdiff_t>(width) * height;
  const std::ptrdiff_t chroma = static_cast<std::ptrdiff_t>(chromaWidth) * chromaHeight;
  DeinterlacePlane(source, destination, width, height, width, width);
  DeinterlacePlane(source + luma, destination + luma, chromaWidth, chromaHeight, chromaWidth, chromaWidth);
  DeinterlacePlane(source + luma + chroma, destination + luma + chroma, chromaWidth, chromaHeight, chromaWidth,
                   chromaWidth);
}

}  // namespace ryxds
