#pragma once
// SAD of an 8x8 source block against the motion search's bilinear prediction from two reference
// pointers (see FilterBlockBilinear).

#include <cstdint>

namespace vp6 {

// The plain member exits early past the threshold (as BlockSad8); the SIMD members return the full SAD.
using FilteredBlockSad8Fn = std::uint32_t (*)(const std::uint8_t* source, int sourceStride, const std::uint8_t* first,
                                              const std::uint8_t* second, int stride, int xfrac, int yfrac,
                                              std::uint32_t threshold);

std::uint32_t FilteredBlockSad8_C(const std::uint8_t* source, int sourceStride, const std::uint8_t* first,
                                  const std::uint8_t* second, int stride, int xfrac, int yfrac,
                                  std::uint32_t threshold);
std::uint32_t FilteredBlockSad8_MMX(const std::uint8_t* source, int sourceStride, const std::uint8_t* first,
                                    const std::uint8_t* second, int stride, int xfrac, int yfrac,
                                    std::uint32_t threshold);
std::uint32_t FilteredBlockSad8_SSE2(const std::uint8_t* source, int sourceStride, const std::uint8_t* first,
                                     const std::uint8_t* second, int stride, int xfrac, int yfrac,
                                     std::uint32_t threshold);
// The sum for the block at source, first and second and the block eight pixels to its right: the
// motion search's two blocks of one half of a macroblock.
using FilteredBlockSad16x8Fn = FilteredBlockSad8Fn;

// Only where the processor has AVX2.
std::uint32_t FilteredBlockSad16x8_AVX2(const std::uint8_t* source, int sourceStride, const std::uint8_t* first,
                                        const std::uint8_t* second, int stride, int xfrac, int yfrac,
                                        std::uint32_t threshold);
std::uint32_t FilteredBlockSad8_AVX2(const std::uint8_t* source, int sourceStride, const std::uint8_t* first,
                                     const std::uint8_t* second, int stride, int xfrac, int yfrac,
                                     std::uint32_t threshold);

}  // namespace vp6
