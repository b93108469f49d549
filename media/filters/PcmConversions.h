#pragma once
// 16-bit PCM to and from the floats of the resampling engines, with separate strides (in samples)
// for source and destination. The values keep their scale: 16-bit sample n becomes the float n.
#include <cstdint>

namespace RyxReTrans {

void Pcm16ToFloat(const int16_t* source, int sourceStride, float* destination, int destinationStride, int count);
// (left + right) x 0.5 per frame of interleaved stereo.
void Pcm16StereoToMonoFloat(const int16_t* source, float* destination, int count);
// Truncated toward zero, then clipped to -32768 .. 32767.
void FloatToPcm16(const float* source, int sourceStride, int16_t* destination, int destinationStride, int count);

}  // namespace RyxReTrans
