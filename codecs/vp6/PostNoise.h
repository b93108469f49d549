#pragma once
// The two luma steps at the end of post-processing: fine Gaussian noise that hides blocking and
// banding, and the clamp to a black and a white level.

#include <cstdint>

#include "codecs/vp6/PostProcessRecord.h"

namespace vp6 {

using PostAddNoiseFn = void (*)(PostProcessRecord& record, std::uint8_t* luma, int width, int height, int stride,
                                int level);
// Works in place; the SIMD members round each row up to whole steps (8 or 16 pixels) into the
// frame's border.
using PostLevelClampFn = void (*)(int black, int white, std::uint8_t* luma, int width, int height, int stride);

double GaussianWeight(double sigma, double mean, double x);
// The 256 noise values of a level 0..63 (their histogram a sampled normal curve); returns the
// largest magnitude N. Where the rounded counts add up to more than 256, zeros are left out, so
// the table stays symmetric.
int BuildNoiseTable(int level, std::int8_t table[256]);

void PostAddNoise_C(PostProcessRecord& record, std::uint8_t* luma, int width, int height, int stride, int level);
void PostAddNoise_MMX(PostProcessRecord& record, std::uint8_t* luma, int width, int height, int stride, int level);
void PostAddNoise_SSE2(PostProcessRecord& record, std::uint8_t* luma, int width, int height, int stride, int level);

void PostLevelClamp_C(int black, int white, std::uint8_t* luma, int width, int height, int stride);
void PostLevelClamp_MMX(int black, int white, std::uint8_t* luma, int width, int height, int stride);
void PostLevelClamp_SSE2(int black, int white, std::uint8_t* luma, int width, int height, int stride);

}  // namespace vp6
