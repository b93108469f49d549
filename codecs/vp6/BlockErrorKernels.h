#pragma once
// Measures of 8x8 and 16x16 blocks for the motion search and the mode decision. The two blocks of
// a comparison have their own strides.

#include <cstdint>

namespace vp6 {

// A result above the threshold only says the block is worse than the threshold: members with an
// early exit return a partial sum beyond it, the others the full SAD. Pass 2^28 for the full SAD.
inline constexpr std::uint32_t kFullSadThreshold = 1u << 28;

// The initial value is ignored.
using BlockSad16Fn = std::uint32_t (*)(const std::uint8_t* source, int sourceStride, const std::uint8_t* reference,
                                       int referenceStride, std::uint32_t initial, std::uint32_t threshold);
// initial + SAD.
using BlockSad8Fn = BlockSad16Fn;
// 64 x sum of d^2 - (sum of d)^2, d = a - b.
using BlockDiffVariance8Fn = std::uint32_t (*)(const std::uint8_t* a, int aStride, const std::uint8_t* b, int bStride);
// Over the four 8x8 luma blocks of a macroblock: the sum of 64 x sum of x^2 - (sum of x)^2.
using MacroblockVarianceFn = std::uint32_t (*)(const std::uint8_t* source, int stride);

std::uint32_t BlockSad16_C(const std::uint8_t* source, int sourceStride, const std::uint8_t* reference,
                           int referenceStride, std::uint32_t initial, std::uint32_t threshold);
std::uint32_t BlockSad16_SSE2(const std::uint8_t* source, int sourceStride, const std::uint8_t* reference,
                              int referenceStride, std::uint32_t initial, std::uint32_t threshold);
// Only where the processor has AVX2.
std::uint32_t BlockSad16_AVX2(const std::uint8_t* source, int sourceStride, const std::uint8_t* reference,
                              int referenceStride, std::uint32_t initial, std::uint32_t threshold);

// The full SADs of a block against `count` references one column apart (reference, reference + 1,
// ...) into sads: a row of the exhaustive search. Only where the processor has AVX2; elsewhere the
// search calls the one-block members.
using BlockSadRowFn = void (*)(const std::uint8_t* source, int sourceStride, const std::uint8_t* reference,
                               int referenceStride, int count, std::uint32_t* sads);
void BlockSadRow16_AVX2(const std::uint8_t* source, int sourceStride, const std::uint8_t* reference,
                        int referenceStride, int count, std::uint32_t* sads);
void BlockSadRow8_AVX2(const std::uint8_t* source, int sourceStride, const std::uint8_t* reference,
                       int referenceStride, int count, std::uint32_t* sads);

std::uint32_t BlockSad8_C(const std::uint8_t* source, int sourceStride, const std::uint8_t* reference,
                          int referenceStride, std::uint32_t initial, std::uint32_t threshold);
std::uint32_t BlockSad8_MMX(const std::uint8_t* source, int sourceStride, const std::uint8_t* reference,
                            int referenceStride, std::uint32_t initial, std::uint32_t threshold);
// Absolute-difference sum instruction; also the SSE set's member.
std::uint32_t BlockSad8_SSE2(const std::uint8_t* source, int sourceStride, const std::uint8_t* reference,
                             int referenceStride, std::uint32_t initial, std::uint32_t threshold);

std::uint32_t BlockDiffVariance8_C(const std::uint8_t* a, int aStride, const std::uint8_t* b, int bStride);
std::uint32_t BlockDiffVariance8_MMX(const std::uint8_t* a, int aStride, const std::uint8_t* b, int bStride);
std::uint32_t BlockDiffVariance8_SSE2(const std::uint8_t* a, int aStride, const std::uint8_t* b, int bStride);
std::uint32_t BlockDiffVariance8_AVX2(const std::uint8_t* a, int aStride, const std::uint8_t* b, int bStride);

std::uint32_t MacroblockVariance_C(const std::uint8_t* source, int stride);
std::uint32_t MacroblockVariance_SSE2(const std::uint8_t* source, int stride);
std::uint32_t MacroblockVariance_AVX2(const std::uint8_t* source, int stride);

}  // namespace vp6
