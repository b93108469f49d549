/*
 * Converts samples between 16-bit PCM and floats of the same scale, and averages stereo frames to
 * mono.
 */
#include "media/filters/PcmConversions.h"

#include <cmath>

namespace RyxReTrans {

void Pcm16ToFloat(const int16_t* source, int sourceStride, float* destination, int destinationStride, int count) {
  for (int i = 0; i < count; ++i) destination[i * destinationStride] = source[i * sourceStride];
}

void Pcm16StereoToMonoFloat(const int16_t* source, float* destination, int count) {
  // The two samples are added as int, so even 32767 + 32767 does not overflow.
  for (int i = 0; i < count; ++i) destination[i] = (source[2 * i] + source[2 * i + 1]) * 0.5f;
}

void FloatToPcm16(const float* source, int sourceStride, int16_t* destination, int destinationStride, int count) {
  for (int i = 0; i < count; ++i) {
    // The range is tested before the cast, since converting an out-of-range float to int16_t is
    // undefined.
    const float value = std::trunc(source[i * sourceStride]);
    destination[i * destinationStride] =
        value > 32767.0f ? int16_t{32767} : value < -32768.0f ? int16_t{-32768} : static_cast<int16_t>(value);
  }
}

}  // namespace RyxReTrans
