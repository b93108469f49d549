/*
 * Builds 8x8 pixel blocks by adding a residual to a prediction and clamping to 0..255, and widens
 * pixels to 16-bit values. The prediction is a pixel block, a block of shorts or the constant 128.
 * Each operation has a plain C routine and a vector one with the same signature. The stride
 * applies to pixel buffers only; blocks of shorts are packed, eight to a row.
 */
#include "codecs/vp6/ReconstructKernels.h"

#include <algorithm>

#include "codecs/vp6/SimdRows.h"

namespace vp6 {
namespace {

std::uint8_t ClampToByte(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

}  // namespace

// The sum is formed in int and cannot wrap. Each reference pixel is read before the same position
// is written, so destination may be the same block as reference.
void ReconstructAdd_C(std::uint8_t* destination, const std::uint8_t* reference, const std::int16_t* residual,
                      int stride) {
  for (int row = 0; row < 8; ++row)
    for (int col = 0; col < 8; ++col)
      destination[row * stride + col] = ClampToByte(reference[row * stride + col] + residual[row * 8 + col]);
}

// A saturated 16-bit sum clamps to the same byte as the exact one.
void ReconstructAdd_MMX(std::uint8_t* destination, const std::uint8_t* reference, const std::int16_t* residual,
                        int stride) {
  // Saturation matters for extreme residuals: 32700 + 200 stops at 32767 and becomes 255, whereas
  // a wrapping add would turn negative and become 0.
  for (int row = 0; row < 8; ++row)
    StorePixels(destination + row * stride,
                   _mm_adds_epi16(LoadPixels(reference + row * stride), LoadShorts(residual + row * 8)));
}

void ReconstructIntra_C(std::uint8_t* destination, const std::int16_t* residual, int stride) {
  for (int row = 0; row < 8; ++row)
    for (int col = 0; col < 8; ++col) destination[row * stride + col] = ClampToByte(residual[row * 8 + col] + 128);
}

// The residual saturated to -128..127 with its top bit flipped is clamp(residual + 128).
void ReconstructIntra_MMX(std::uint8_t* destination, const std::int16_t* residual, int stride) {
  // Flipping the top bit adds 128 to a signed byte and reads it as unsigned: 100 (0x64) becomes
  // 228 (0xE4), and -200, saturated to -128 (0x80), becomes 0.
  const __m128i topBit = _mm_set1_epi8(static_cast<char>(0x80));
  for (int row = 0; row < 8; ++row) {
    // The zero operand just fills the upper eight bytes. They get flipped too, but the store
    // writes only the lower eight.
    const __m128i bytes = _mm_packs_epi16(LoadShorts(residual + row * 8), _mm_setzero_si128());
    _mm_storel_epi64(reinterpret_cast<__m128i*>(destination + row * stride), _mm_xor_si128(bytes, topBit));
  }
}

void AddBlock8x8_C(std::uint8_t* destination, const std::int16_t* prediction, const std::int16_t* residual,
                   int stride) {
  for (int row = 0; row < 8; ++row)
    for (int col = 0; col < 8; ++col)
      destination[row * stride + col] = ClampToByte(prediction[row * 8 + col] + residual[row * 8 + col]);
}

// Saturating the 16-bit sum first clamps to the same byte as the exact sum.
void AddBlock8x8_SSE2(std::uint8_t* destination, const std::int16_t* prediction, const std::int16_t* residual,
                      int stride) {
  // Two rows a step, because sixteen shorts pack into one register of sixteen bytes.
  for (int row = 0; row < 8; row += 2) {
    const __m128i upper = _mm_adds_epi16(LoadShorts(prediction + row * 8), LoadShorts(residual + row * 8));
    const __m128i lower = _mm_adds_epi16(LoadShorts(prediction + row * 8 + 8), LoadShorts(residual + row * 8 + 8));
    // Packing with unsigned saturation does the clamp: negative sums become 0 and those above 255
    // become 255.
    const __m128i bytes = _mm_packus_epi16(upper, lower);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(destination + row * stride), bytes);
    // The second row sits in the upper half, so it is moved down for a store that writes only the
    // low eight bytes.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(destination + (row + 1) * stride), _mm_unpackhi_epi64(bytes, bytes));
  }
}

// Bytes are unsigned, so the shorts hold 0..255 with no 128 offset removed.
void CopyBlockToShorts_C(const std::uint8_t* source, std::int16_t* block, int stride) {
  for (int row = 0; row < 8; ++row)
    for (int col = 0; col < 8; ++col) block[row * 8 + col] = source[row * stride + col];
}

// Works row by row because source rows lie a stride apart while block rows are contiguous.
void CopyBlockToShorts_MMX(const std::uint8_t* source, std::int16_t* block, int stride) {
  for (int row = 0; row < 8; ++row)
    StoreShorts(block + row * 8, LoadPixels(source + row * stride));
}

}  // namespace vp6
