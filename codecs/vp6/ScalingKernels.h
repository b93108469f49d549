#pragma once
// Fixed-ratio resampling kernels of the scaling drivers. Horizontal kernels turn one source line
// into one output line; vertical kernels work on groups of lines. Every output is
// (w x a + (256 - w) x b + 128) >> 8 of two samples of a group (or the next group's first, n),
// except the 3-10-3 vertical 2:1 filter.
//
// Counts that are not a multiple of a member's step are rounded up to it: the member reads and
// writes the whole rounded count, so buffers must hold that many samples (plain: one group; SIMD:
// see each declaration). Where a SIMD member's rounded count passes the end of a line, its last
// group takes n from beyond the count, so the rightmost outputs differ from the plain member's.

#include <cstdint>

namespace vp6 {

// (source line, number of source samples, output line).
using HorizontalScaleFn = void (*)(const std::uint8_t* source, int count, std::uint8_t* out);
// In place: lines 0..g-1 of the group hold its source lines and line g' the next group's first;
// fills the rest of lines 1..g'-1. The last-group forms read no next line.
using VerticalUpscaleFn = void (*)(std::uint8_t* group, int lineLength, int count);
// 5 to 4 and 5 to 3: a group of five source lines into a separate output group.
using VerticalDownscaleFn = void (*)(const std::uint8_t* source, int sourceLineLength, std::uint8_t* out,
                                     int outLineLength, int count);
// One output line from the source line (and, for 2 to 1, the lines above and below it).
using VerticalLineFn = void (*)(const std::uint8_t* source, int sourceLineLength, std::uint8_t* out, int count);

// Groups of 1, 2, 3, 4 samples into 2, 3, 5, 5; the last group repeats its last sample.
void HorizontalScale1To2_C(const std::uint8_t* source, int count, std::uint8_t* out);
void HorizontalScale2To3_C(const std::uint8_t* source, int count, std::uint8_t* out);
void HorizontalScale3To5_C(const std::uint8_t* source, int count, std::uint8_t* out);
void HorizontalScale4To5_C(const std::uint8_t* source, int count, std::uint8_t* out);
void HorizontalScale5To4_C(const std::uint8_t* source, int count, std::uint8_t* out);
void HorizontalScale5To3_C(const std::uint8_t* source, int count, std::uint8_t* out);
void HorizontalScale2To1_C(const std::uint8_t* source, int count, std::uint8_t* out);
// Steps of eight source samples.
void HorizontalScale1To2_MMX(const std::uint8_t* source, int count, std::uint8_t* out);
void HorizontalScale4To5_MMX(const std::uint8_t* source, int count, std::uint8_t* out);
// Steps of four output samples.
void HorizontalScale2To1_MMX(const std::uint8_t* source, int count, std::uint8_t* out);

void VerticalScale1To2_C(std::uint8_t* group, int lineLength, int count);
void VerticalScale1To2Last_C(std::uint8_t* group, int lineLength, int count);
void VerticalScale2To3_C(std::uint8_t* group, int lineLength, int count);
void VerticalScale2To3Last_C(std::uint8_t* group, int lineLength, int count);
void VerticalScale3To5_C(std::uint8_t* group, int lineLength, int count);
void VerticalScale3To5Last_C(std::uint8_t* group, int lineLength, int count);
void VerticalScale4To5_C(std::uint8_t* group, int lineLength, int count);
void VerticalScale4To5Last_C(std::uint8_t* group, int lineLength, int count);
// Steps of eight columns.
void VerticalScale1To2_MMX(std::uint8_t* group, int lineLength, int count);
void VerticalScale1To2Last_MMX(std::uint8_t* group, int lineLength, int count);
void VerticalScale3To5_MMX(std::uint8_t* group, int lineLength, int count);
void VerticalScale3To5Last_MMX(std::uint8_t* group, int lineLength, int count);
void VerticalScale4To5_MMX(std::uint8_t* group, int lineLength, int count);
void VerticalScale4To5Last_MMX(std::uint8_t* group, int lineLength, int count);

void VerticalScale5To4_C(const std::uint8_t* source, int sourceLineLength, std::uint8_t* out, int outLineLength,
                         int count);
void VerticalScale5To3_C(const std::uint8_t* source, int sourceLineLength, std::uint8_t* out, int outLineLength,
                         int count);
// Steps of four columns.
void VerticalScale5To4_MMX(const std::uint8_t* source, int sourceLineLength, std::uint8_t* out, int outLineLength,
                           int count);
void VerticalScale5To3_MMX(const std::uint8_t* source, int sourceLineLength, std::uint8_t* out, int outLineLength,
                           int count);

// (3 x (above + below) + 10 x line + 8) >> 4.
void VerticalScale2To1_C(const std::uint8_t* source, int sourceLineLength, std::uint8_t* out, int count);
// Steps of four columns.
void VerticalScale2To1_MMX(const std::uint8_t* source, int sourceLineLength, std::uint8_t* out, int count);
// The 1 to 1 vertical step; one member for both sets.
void CopyLine(const std::uint8_t* source, int sourceLineLength, std::uint8_t* out, int count);

}  // namespace vp6
