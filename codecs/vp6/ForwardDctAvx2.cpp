// Built with AVX2 enabled (see CMakeLists.txt): only members chosen where the processor has it.
#include <immintrin.h>

#include "codecs/vp6/ForwardDct.h"
#include "codecs/vp6/ForwardDctLanes.h"

namespace vp6 {

void ForwardDct8x2_AVX2(const std::int16_t* input, std::int16_t* output) {
  __m256i r[8];
  for (int i = 0; i < 8; ++i)
    r[i] = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(input + 64 + 8 * i),
                               reinterpret_cast<const __m128i*>(input + 8 * i));
  ForwardDctLanes(r);
  for (int i = 0; i < 8; ++i)
    _mm256_storeu2_m128i(reinterpret_cast<__m128i*>(output + 64 + 8 * i), reinterpret_cast<__m128i*>(output + 8 * i),
                         r[i]);
}

}  // namespace vp6
