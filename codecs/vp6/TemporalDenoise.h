#pragma once
// Members of the temporal noise filter: each byte becomes a weighted mean of its last seven values,
// the weights falling with the squared difference to the current value.

#include <cstddef>
#include <cstdint>

namespace vp6 {

inline constexpr int kDenoiseHistory = 7;  // values kept per byte position
inline constexpr int kDenoiseReciprocals = 256;

// The history and the frame counter seen from one run over `size` positions: history holds seven
// values per position (in groups of seven), starting at the run's first position.
struct DenoiseView {
  std::uint8_t* history = nullptr;
  const std::int32_t* reciprocals = nullptr;  // entry i = 65536 / i for 1..254
  unsigned frameCounter = 0;                   // 0: the history is reset by this run
};

using TemporalDenoiseRowsFn = void (*)(const DenoiseView& view, const std::uint8_t* source, std::uint8_t* destination,
                                       std::size_t size, int strength);

// Byte by byte; the SIMD members hand it what is left after their groups.
void TemporalDenoiseSpan(const DenoiseView& view, const std::uint8_t* source, std::uint8_t* destination,
                         std::size_t size, int strength);

void TemporalDenoiseRows_C(const DenoiseView& view, const std::uint8_t* source, std::uint8_t* destination,
                           std::size_t size, int strength);
// Four positions a step; the strength is limited to 16, where every difference weighs 16 anyway.
void TemporalDenoiseRows_MMX(const DenoiseView& view, const std::uint8_t* source, std::uint8_t* destination,
                             std::size_t size, int strength);
// Eight positions a step.
void TemporalDenoiseRows_SSE2(const DenoiseView& view, const std::uint8_t* source, std::uint8_t* destination,
                              std::size_t size, int strength);

// The reciprocal table of the filter.
void FillDenoiseReciprocals(std::int32_t (&table)[kDenoiseReciprocals]);

// Shifts of 16 or more leave every squared difference (at most 255^2) at 0.
inline int DenoiseShift(int strength) { return strength < 0 ? 0 : strength > 16 ? 16 : strength; }

}  // namespace vp6
