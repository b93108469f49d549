/*
 * Scales lines of 8-bit samples by fixed ratios, mostly from tables: load one group of input
 * samples, let ScaleGroup weigh them, store the outputs. Horizontal members run along a row,
 * vertical upscalers rewrite a group of lines in place, and vertical downscalers read one buffer
 * and write another. The 2 to 1 vertical filter and the line copy use no table. Scaled outputs fit
 * a byte without clamping, because the weights of each output add up to its divisor.
 */
#include "codecs/vp6/ScalingKernels.h"

#include <cstring>

#include "codecs/vp6/ScalingGroups.h"

namespace vp6 {
namespace {

// s holds group.in samples and, where the group reads it, the next group's first.
void ScaleGroup(const ScalingGroup& group, const int* s, int* o) {
  for (int j = 0; j < group.out; ++j) {
    const ScalingTap& tap = group.taps[j];
    o[j] = ScaledSample(tap, s[tap.a], s[tap.b]);
  }
}

void ScaleLine(const ScalingGroup& group, const ScalingGroup& last, const std::uint8_t* source, int count,
               std::uint8_t* out) {
  // The count is rounded up to whole groups: 7 samples at 3 to 5 make 3 groups, which read 9
  // samples and write 15, so both buffers need that room.
  const int groups = (count + group.in - 1) / group.in;
  for (int g = 0; g < groups; ++g) {
    // The upscalers' final group repeats its own last sample rather than reading past the line. At
    // 1 to 2, samples 10 and 20 give 10, 15, 20, 20.
    const ScalingGroup& kernel = g + 1 == groups ? last : group;
    int s[6] = {}, o[5];
    for (int i = 0; i < kernel.in + (ReadsNext(kernel) ? 1 : 0); ++i) s[i] = source[g * kernel.in + i];
    ScaleGroup(kernel, s, o);
    for (int j = 0; j < kernel.out; ++j) out[g * kernel.out + j] = static_cast<std::uint8_t>(o[j]);
  }
}

// In place: the group's source lines, then the next group's first at line group.out.
void ScaleLinesInPlace(const ScalingGroup& group, std::uint8_t* lines, int lineLength, int count) {
  const bool next = ReadsNext(group);
  for (int col = 0; col < count; ++col) {
    int s[6] = {}, o[5];
    // The whole column is read before anything is stored, since outputs land on lines that held
    // inputs.
    for (int i = 0; i < group.in; ++i) s[i] = lines[i * lineLength + col];
    if (next) s[group.in] = lines[group.out * lineLength + col];
    ScaleGroup(group, s, o);
    for (int j = 1; j < group.out; ++j) lines[j * lineLength + col] = static_cast<std::uint8_t>(o[j]);
  }
}

// s[group.in] is not loaded, so this suits only groups whose outputs stay within their own lines,
// as 5 to 4 and 5 to 3 do.
void ScaleLinesDown(const ScalingGroup& group, const std::uint8_t* source, int sourceLineLength, std::uint8_t* out,
                    int outLineLength, int count) {
  for (int col = 0; col < count; ++col) {
    int s[6] = {}, o[5];
    for (int i = 0; i < group.in; ++i) s[i] = source[i * sourceLineLength + col];
    ScaleGroup(group, s, o);
    for (int j = 0; j < group.out; ++j) out[j * outLineLength + col] = static_cast<std::uint8_t>(o[j]);
  }
}

}  // namespace

void HorizontalScale1To2_C(const std::uint8_t* source, int count, std::uint8_t* out) {
  ScaleLine(kScale1To2, kScale1To2Last, source, count, out);
}

void HorizontalScale2To3_C(const std::uint8_t* source, int count, std::uint8_t* out) {
  ScaleLine(kScale2To3, kScale2To3Last, source, count, out);
}

void HorizontalScale3To5_C(const std::uint8_t* source, int count, std::uint8_t* out) {
  ScaleLine(kScale3To5, kScale3To5Last, source, count, out);
}

void HorizontalScale4To5_C(const std::uint8_t* source, int count, std::uint8_t* out) {
  ScaleLine(kScale4To5, kScale4To5Last, source, count, out);
}

void HorizontalScale5To4_C(const std::uint8_t* source, int count, std::uint8_t* out) {
  // No output here reads the next group, so the table doubles as its own last group. Samples 10,
  // 20, 30, 40, 50 give 10, 23, 35, 48.
  ScaleLine(kScale5To4, kScale5To4, source, count, out);
}

void HorizontalScale5To3_C(const std::uint8_t* source, int count, std::uint8_t* out) {
  ScaleLine(kScale5To3, kScale5To3, source, count, out);
}

void HorizontalScale2To1_C(const std::uint8_t* source, int count, std::uint8_t* out) {
  ScaleLine(kScale2To1, kScale2To1, source, count, out);
}

// Whole steps of eight source samples (two groups): the plain groups over the rounded count.
void HorizontalScale4To5_MMX(const std::uint8_t* source, int count, std::uint8_t* out) {
  // A count of 12 becomes 16, so 20 outputs are written instead of 15, and the third group blends
  // towards sample 12 instead of repeating sample 11.
  HorizontalScale4To5_C(source, RoundUp(count, 8), out);
}

void VerticalScale1To2_C(std::uint8_t* group, int lineLength, int count) {
  ScaleLinesInPlace(kScale1To2, group, lineLength, count);
}

void VerticalScale1To2Last_C(std::uint8_t* group, int lineLength, int count) {
  ScaleLinesInPlace(kScale1To2Last, group, lineLength, count);
}

void VerticalScale2To3_C(std::uint8_t* group, int lineLength, int count) {
  ScaleLinesInPlace(kScale2To3, group, lineLength, count);
}

void VerticalScale2To3Last_C(std::uint8_t* group, int lineLength, int count) {
  ScaleLinesInPlace(kScale2To3Last, group, lineLength, count);
}

void VerticalScale3To5_C(std::uint8_t* group, int lineLength, int count) {
  ScaleLinesInPlace(kScale3To5, group, lineLength, count);
}

void VerticalScale3To5Last_C(std::uint8_t* group, int lineLength, int count) {
  ScaleLinesInPlace(kScale3To5Last, group, lineLength, count);
}

void VerticalScale4To5_C(std::uint8_t* group, int lineLength, int count) {
  ScaleLinesInPlace(kScale4To5, group, lineLength, count);
}

void VerticalScale4To5Last_C(std::uint8_t* group, int lineLength, int count) {
  ScaleLinesInPlace(kScale4To5Last, group, lineLength, count);
}

void VerticalScale5To4_C(const std::uint8_t* source, int sourceLineLength, std::uint8_t* out, int outLineLength,
                         int count) {
  ScaleLinesDown(kScale5To4, source, sourceLineLength, out, outLineLength, count);
}

void VerticalScale5To3_C(const std::uint8_t* source, int sourceLineLength, std::uint8_t* out, int outLineLength,
                         int count) {
  ScaleLinesDown(kScale5To3, source, sourceLineLength, out, outLineLength, count);
}

void VerticalScale2To1_C(const std::uint8_t* source, int sourceLineLength, std::uint8_t* out, int count) {
  // Reads the lines before and after source, so both must exist. Values 100, 50, 100 down a column
  // give (600 + 500 + 8) >> 4 = 69.
  for (int col = 0; col < count; ++col)
    out[col] = static_cast<std::uint8_t>(
        (3 * (source[col - sourceLineLength] + source[col + sourceLineLength]) + 10 * source[col] + 8) >> 4);
}

// The unnamed line length keeps the signature equal to that of VerticalScale2To1, so both fit
// VerticalLineFn. The two ranges must not overlap.
void CopyLine(const std::uint8_t* source, int, std::uint8_t* out, int count) {
  std::memcpy(out, source, static_cast<std::size_t>(count));
}

}  // namespace vp6
