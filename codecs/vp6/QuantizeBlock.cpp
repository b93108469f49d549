/*
 * Quantizes an 8x8 block from raster order into zigzag order and counts zeros per raster position.
 * An AC value inside the zero bin becomes 0, and the bin depends on the run of zeros before it.
 * The plain version decides this one coefficient at a time. The lane version quantizes all values
 * first, marks those outside the narrowest bin, and leaves the run-dependent decisions to
 * WalkOutsideTheNarrowestBin.
 */
#include "codecs/vp6/QuantizeBlock.h"

#include <cstring>

#include "codecs/vp6/CoefficientOrder.h"
#include "codecs/vp6/QuantizeWalk.h"
#include "codecs/vp6/SimdRows.h"

namespace vp6 {
namespace {

// Both formulas truncate toward zero: the negative one adds 65535 before the arithmetic shift.
int QuantizePositive(int v, int rounding, int multiplier) { return ((v + rounding) * multiplier) >> 16; }
// With v = -100, rounding 20 and multiplier 1000, -120000 + 65535 shifts down to -1, mirroring the
// 1 for v = 100; without the addition it would be -2.
int QuantizeNegative(int v, int rounding, int multiplier) {
  return ((v - rounding) * multiplier + 65535) >> 16;
}

// The zero-bin walk shared by every member; quantizeAc(p, v, aboveBin) gives the value outside
// the bin (aboveBin: v >= the bin, else v <= minus the bin).
template <typename QuantizeAc>
void QuantizeZigzag(const QuantizerRecord& record, const std::int16_t* coefficients, std::int16_t* quantized,
                    std::uint16_t* zeroCounts, QuantizeAc quantizeAc) {
  int run = 0;
  quantized[0] = static_cast<std::int16_t>(QuantizeDc(record, coefficients[0], run));
  for (int j = 1; j < 64; ++j) {
    // Output is indexed by zigzag position j, while coefficients and zero counts use raster
    // position p.
    const int p = ZigzagToRaster[j];
    const int v = coefficients[p];
    const int bin = record.acZeroBinBase + record.zeroBinIncrease[run];
    // Both comparisons are strict, so a value equal to the bin or its negative is quantized.
    if (v < bin && v > -bin) {
      quantized[j] = 0;
      ++zeroCounts[p];
      ++run;
      continue;
    }
    const int q = quantizeAc(p, v, v >= bin);
    quantized[j] = static_cast<std::int16_t>(q);
    // A value outside the bin can still round to 0. It is counted as a zero but ends the run, so
    // the next bin again uses zeroBinIncrease[0].
    if (q == 0) ++zeroCounts[p];
    run = 0;
  }
}

// All 64 magnitudes at once: ((|v| + rounding) x multiplier) >> 16 as an unsigned high half, sign
// restored. Equals both scalar formulas; Lanes is 4 (MMX width) or 8.
template <int Lanes>
void QuantizeBlockLanes(const QuantizerRecord& record, const std::int16_t* coefficients, std::int16_t* quantized,
                        int /*blockIndex*/, std::uint16_t* zeroCounts) {
  alignas(16) std::int16_t magnitudes[64];
  // The aligned loads need 16-byte aligned lanes in the record. The rounding comes from these
  // lanes, not from the block index.
  const __m128i rounding = _mm_load_si128(reinterpret_cast<const __m128i*>(record.acRoundingLanes));
  const __m128i multiplier = _mm_load_si128(reinterpret_cast<const __m128i*>(record.acMultiplierLanes));
  const __m128i floor = _mm_set1_epi16(static_cast<std::int16_t>(record.acZeroBinFloor));
  const __m128i minusFloor = _mm_set1_epi16(static_cast<std::int16_t>(-record.acZeroBinFloor));
  const __m128i one = _mm_set1_epi16(1);
  std::uint64_t outside = 0;  // by raster index
  for (int i = 0; i < 64; i += Lanes) {
    const __m128i v = LoadShorts<Lanes>(coefficients + i);
    // The sign mask is -1 for negative values, and xor then subtract negates: -100 becomes 99,
    // then 100. The same pair puts the sign back after the multiplication.
    const __m128i sign = _mm_srai_epi16(v, 15);
    const __m128i magnitude = _mm_sub_epi16(_mm_xor_si128(v, sign), sign);
    const __m128i q = _mm_mulhi_epu16(_mm_add_epi16(magnitude, rounding), multiplier);
    const __m128i result = _mm_sub_epi16(_mm_xor_si128(q, sign), sign);
    StoreShorts<Lanes>(magnitudes + i, result);
    // Uses the same strict limits as the scalar walk, but with the floor, as the run is not known
    // yet.
    const __m128i inside = _mm_and_si128(_mm_cmpgt_epi16(floor, v), _mm_cmpgt_epi16(v, minusFloor));
    const __m128i counts = LoadShorts<Lanes>(reinterpret_cast<const std::int16_t*>(zeroCounts) + i);
    StoreShorts<Lanes>(reinterpret_cast<std::int16_t*>(zeroCounts) + i,
                       _mm_add_epi16(counts, _mm_and_si128(inside, one)));
    // Packing leaves one byte per lane, so the mask has one bit per coefficient; the upper copy is
    // cut off. The inverted bits are shifted to raster position i.
    const unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(inside, inside))) & ((1u << Lanes) - 1);
    outside |= static_cast<std::uint64_t>(~bits & ((1u << Lanes) - 1)) << i;
  }
  // Despite the name, magnitudes holds signed results by now.
  WalkOutsideTheNarrowestBin(record, coefficients, magnitudes, outside, quantized, zeroCounts);
}

}  // namespace

// A value equal to the bin or its negative is quantized; only those strictly between give 0.
int QuantizeDcCoefficient(const QuantizerRecord& record, int v) {
  if (v >= record.dcZeroBin) return QuantizePositive(v, record.dcRounding, record.dcMultiplier);
  if (v > -record.dcZeroBin) return 0;
  return QuantizeNegative(v, record.dcRounding, record.dcMultiplier);
}

void QuantizeBlock_C(const QuantizerRecord& record, const std::int16_t* coefficients, std::int16_t* quantized,
                     int blockIndex, std::uint16_t* zeroCounts) {
  // Block indices 0 to 3 are luma, higher ones chroma.
  const int rounding = blockIndex < 4 ? record.acRoundingLuma : record.acRoundingChroma;
  QuantizeZigzag(record, coefficients, quantized, zeroCounts, [&](int, int v, bool aboveBin) {
    return aboveBin ? QuantizePositive(v, rounding, record.acMultiplier)
                 : QuantizeNegative(v, rounding, record.acMultiplier);
  });
}

void QuantizeBlock_MMX(const QuantizerRecord& record, const std::int16_t* coefficients, std::int16_t* quantized,
                       int blockIndex, std::uint16_t* zeroCounts) {
  // Covers the block in sixteen steps of four coefficients.
  QuantizeBlockLanes<4>(record, coefficients, quantized, blockIndex, zeroCounts);
}

void QuantizeBlock_SSE2(const QuantizerRecord& record, const std::int16_t* coefficients, std::int16_t* quantized,
                        int blockIndex, std::uint16_t* zeroCounts) {
  // Covers the block in eight steps of eight.
  QuantizeBlockLanes<8>(record, coefficients, quantized, blockIndex, zeroCounts);
}

}  // namespace vp6
