// Built with AVX2 enabled (see CMakeLists.txt): its member is chosen only where the processor has it.
#include <immintrin.h>

#include "codecs/vp6/QuantizeBlock.h"
#include "codecs/vp6/QuantizeWalk.h"

namespace vp6 {

// QuantizeBlock_SSE2's computation sixteen lanes a step (its eight-lane constants in each half).
void QuantizeBlock_AVX2(const QuantizerRecord& record, const std::int16_t* coefficients, std::int16_t* quantized,
                        int, std::uint16_t* zeroCounts) {
  alignas(32) std::int16_t magnitudes[64];
  const __m256i rounding =
      _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(record.acRoundingLanes)));
  const __m256i multiplier =
      _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(record.acMultiplierLanes)));
  const __m256i floor = _mm256_set1_epi16(static_cast<std::int16_t>(record.acZeroBinFloor));
  const __m256i minusFloor = _mm256_set1_epi16(static_cast<std::int16_t>(-record.acZeroBinFloor));
  const __m256i one = _mm256_set1_epi16(1);
  std::uint64_t outside = 0;  // by raster index
  for (int i = 0; i < 64; i += 16) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(coefficients + i));
    const __m256i sign = _mm256_srai_epi16(v, 15);
    const __m256i magnitude = _mm256_sub_epi16(_mm256_xor_si256(v, sign), sign);
    const __m256i q = _mm256_mulhi_epu16(_mm256_add_epi16(magnitude, rounding), multiplier);
    _mm256_store_si256(reinterpret_cast<__m256i*>(magnitudes + i), _mm256_sub_epi16(_mm256_xor_si256(q, sign), sign));
    const __m256i inside = _mm256_and_si256(_mm256_cmpgt_epi16(floor, v), _mm256_cmpgt_epi16(v, minusFloor));
    auto* counts = reinterpret_cast<__m256i*>(zeroCounts + i);
    _mm256_storeu_si256(counts, _mm256_add_epi16(_mm256_loadu_si256(counts), _mm256_and_si256(inside, one)));
    // Packed within each half: bytes 0-7 lanes 0-7, bytes 16-23 lanes 8-15.
    const unsigned bytes = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_packs_epi16(inside, inside)));
    const unsigned bits = (bytes & 0xFFu) | ((bytes >> 8) & 0xFF00u);
    outside |= static_cast<std::uint64_t>(~bits & 0xFFFFu) << i;
  }
  WalkOutsideTheNarrowestBin(record, coefficients, magnitudes, outside, quantized, zeroCounts);
}

}  // namespace vp6
