/*
 * Compares the SIMD line scalers byte for byte with the plain ones, and the vertical kernels
 * column by column with the horizontal kernels of the same ratio. A few results worked out by hand
 * anchor the plain members that the other comparisons build on. A SIMD member works in whole steps
 * and may handle more samples than asked, so buffers are sized for the rounded count and the plain
 * member is run over that count. Output buffers mostly start as 0xEE, which exposes samples that
 * one member writes and the other does not.
 */
#include "codecs/vp6/ScalingKernels.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace vp6 {
namespace {

using Line = std::vector<std::uint8_t>;

// Integer division drops the remainder: 13 in steps of 8 gives 20 / 8 * 8 = 16, and 16 stays 16.
// Expects a count of at least 0 and a positive step.
int RoundUp(int count, int step) { return (count + step - 1) / step * step; }

struct HorizontalCase {
  const char* name;
  HorizontalScaleFn plain, simd;
  int in, out;   // group sizes
  int simdStep;  // source samples per SIMD step
};
// Where a ratio has no SIMD member the plain function stands in both columns and the step is one
// source group, so the loops need no special case.
const HorizontalCase kHorizontal[] = {
    {"1to2", HorizontalScale1To2_C, HorizontalScale1To2_MMX, 1, 2, 8},
    {"2to3", HorizontalScale2To3_C, HorizontalScale2To3_C, 2, 3, 2},
    {"3to5", HorizontalScale3To5_C, HorizontalScale3To5_C, 3, 5, 3},
    {"4to5", HorizontalScale4To5_C, HorizontalScale4To5_MMX, 4, 5, 8},
    {"5to4", HorizontalScale5To4_C, HorizontalScale5To4_C, 5, 4, 5},
    {"5to3", HorizontalScale5To3_C, HorizontalScale5To3_C, 5, 3, 5},
    {"2to1", HorizontalScale2To1_C, HorizontalScale2To1_MMX, 2, 1, 8},
};

// Output samples written for a source count handled in whole steps of `step` source samples.
int Outputs(const HorizontalCase& c, int count, int step) { return RoundUp(RoundUp(count, step), c.in) / c.in * c.out; }

// Runs one member into a buffer of 0xEE. `outputs` must cover everything the member writes,
// including the samples it adds by rounding the count up.
Line Scale(HorizontalScaleFn member, const Line& source, int count, int outputs) {
  Line out(static_cast<std::size_t>(outputs), 0xEE);
  member(source.data(), count, out.data());
  return out;
}

TEST(ScalingKernels, HandCases) {
  // The midpoint 127.5 rounds up to 128. The last sample has no right neighbour and is repeated.
  EXPECT_EQ(Scale(HorizontalScale1To2_C, {0, 255}, 2, 4), (Line{0, 128, 255, 255}));
  // The outputs lie at source positions 0, 1.25, 2.5 and 3.75, which on this ramp of 4 per sample
  // gives 0, 5, 10 and 15.
  EXPECT_EQ(Scale(HorizontalScale5To4_C, {0, 4, 8, 12, 16}, 5, 4), (Line{0, 5, 10, 15}));
  // The weights 171 and 85 stand for two thirds and one third of 256. The third output blends 255
  // with 100, the first sample of the next group: 52233 >> 8 = 204. The last group has no
  // successor, so its final sample 0 is copied.
  EXPECT_EQ(Scale(HorizontalScale2To3_C, {0, 255, 100, 0}, 4, 6),
            (Line{0, (171 * 255 + 128) >> 8, (171 * 255 + 85 * 100 + 128) >> 8, 100, (85 * 100 + 128) >> 8, 0}));
  // Each pair gives its first sample unfiltered. A count of 5 is taken as three pairs, so the
  // source must hold the sixth sample.
  EXPECT_EQ(Scale(HorizontalScale2To1_C, {1, 2, 3, 4, 5, 6}, 5, 3), (Line{1, 3, 5})) << "whole groups are read";

  // Lines of four samples: the SIMD member works four columns at a time.
  for (VerticalLineFn member : {VerticalScale2To1_C, VerticalScale2To1_MMX}) {
    // The kernel gets a pointer to the middle of three lines and reads the ones before and after
    // it. The weights are 3, 10 and 3 sixteenths: (10 x 16 + 3 x 32 + 8) >> 4 = 264 >> 4 = 16.
    Line lines = {0, 0, 0, 0, 16, 16, 16, 16, 32, 32, 32, 32}, out(4);
    member(lines.data() + 4, 4, out.data(), 4);
    EXPECT_EQ(out, (Line{16, 16, 16, 16}));
    lines = {0, 0, 0, 0, 0, 0, 0, 0, 160, 160, 160, 160};
    member(lines.data() + 4, 4, out.data(), 4);
    EXPECT_EQ(out, (Line{30, 30, 30, 30})) << "(3 x 160 + 8) >> 4";
  }
}

TEST(ScalingKernels, ConstantLinesStayConstantThroughEveryHorizontalMember) {
  for (const HorizontalCase& c : kHorizontal) {
    // Both counts are multiples of 8 and of every group size from 1 to 5, so no member reads past
    // the source.
    for (int count : {120, 240}) {  // whole groups and whole SIMD steps
      const Line source(static_cast<std::size_t>(count), 93);
      for (HorizontalScaleFn member : {c.plain, c.simd}) {
        const Line out = Scale(member, source, count, Outputs(c, count, c.simdStep));
        // An output that was never written still holds 0xEE and fails here too.
        for (std::uint8_t v : out) ASSERT_EQ(v, 93) << c.name;
      }
    }
  }
}

// A SIMD member handles the count rounded up to its step; for multiples of 8 it equals the plain member.
TEST(ScalingKernels, HorizontalSimdMembersEqualThePlainOnesOverTheRoundedCount) {
  std::mt19937 rng(1);
  std::uniform_int_distribution<int> value(0, 255);
  for (const HorizontalCase& c : kHorizontal) {
    for (int count = 1; count <= 90; ++count) {
      // Rounds to the SIMD step first and then to whole groups. For 4to5 a count of 13 becomes 16,
      // and 16 / 4 * 5 = 20 samples are written.
      const int rounded = RoundUp(RoundUp(count, c.simdStep), c.in);
      Line source(static_cast<std::size_t>(rounded));  // exactly what the members may read
      for (auto& p : source) p = static_cast<std::uint8_t>(value(rng));
      const int outputs = Outputs(c, count, c.simdStep);
      const Line simd = Scale(c.simd, source, count, outputs);
      ASSERT_EQ(simd, Scale(c.plain, source, rounded, outputs)) << c.name << " count " << count;
      // Such a count needs no rounding, so the two members must agree when both are given the same
      // count.
      if (count % 8 == 0 && count % c.in == 0) {
        ASSERT_EQ(simd, Scale(c.plain, source, count, outputs)) << c.name;
      }
    }
  }
}

// `last` marks the form for the bottom group, which has no following line to blend with. A
// simdStep of 1 goes with rows whose two columns hold the same plain function.
struct VerticalUpCase {
  const char* name;
  VerticalUpscaleFn plain, simd;
  int in, out;
  bool last;
  int simdStep;  // columns
};
const VerticalUpCase kVerticalUp[] = {
    {"1to2", VerticalScale1To2_C, VerticalScale1To2_MMX, 1, 2, false, 8},
    {"1to2 last", VerticalScale1To2Last_C, VerticalScale1To2Last_MMX, 1, 2, true, 8},
    {"2to3", VerticalScale2To3_C, VerticalScale2To3_C, 2, 3, false, 1},
    {"2to3 last", VerticalScale2To3Last_C, VerticalScale2To3Last_C, 2, 3, true, 1},
    {"3to5", VerticalScale3To5_C, VerticalScale3To5_MMX, 3, 5, false, 8},
    {"3to5 last", VerticalScale3To5Last_C, VerticalScale3To5Last_MMX, 3, 5, true, 8},
    {"4to5", VerticalScale4To5_C, VerticalScale4To5_MMX, 4, 5, false, 8},
    {"4to5 last", VerticalScale4To5Last_C, VerticalScale4To5Last_MMX, 4, 5, true, 8},
};

// The group's source lines in lines 0..in-1 and the next group's first line in line `out`.
Line UpscaleGroup(const VerticalUpCase& c, std::mt19937& rng, int lineLength) {
  std::uniform_int_distribution<int> value(0, 255);
  Line group(static_cast<std::size_t>(lineLength * (c.out + 1)), 0xEE);
  for (int line = 0; line < c.in; ++line)
    for (int col = 0; col < lineLength; ++col) group[line * lineLength + col] = static_cast<std::uint8_t>(value(rng));
  // Filled for the last forms as well, so that one which wrongly blended with it would differ from
  // the expected column.
  for (int col = 0; col < lineLength; ++col) group[c.out * lineLength + col] = static_cast<std::uint8_t>(value(rng));
  return group;
}

TEST(ScalingKernels, VerticalUpscalingFillsTheGroupLikeTheHorizontalKernel) {
  // Column by column the vertical kernel is the horizontal one of the same ratio.
  const HorizontalScaleFn horizontal[] = {HorizontalScale1To2_C, HorizontalScale1To2_C, HorizontalScale2To3_C,
                                          HorizontalScale2To3_C, HorizontalScale3To5_C, HorizontalScale3To5_C,
                                          HorizontalScale4To5_C, HorizontalScale4To5_C};
  std::mt19937 rng(2);
  // Pairs the two tables by index, so `horizontal` must keep the order and the length of
  // kVerticalUp.
  for (int i = 0; i < 8; ++i) {
    const VerticalUpCase& c = kVerticalUp[i];
    constexpr int kLength = 16;
    Line group = UpscaleGroup(c, rng, kLength);
    // The kernel overwrites its source lines, so the expected columns are built from this copy.
    const Line before = group;
    c.plain(group.data(), kLength, kLength);
    for (int col = 0; col < kLength; ++col) {
      Line column, expected(static_cast<std::size_t>(2 * c.out));
      for (int line = 0; line < c.in; ++line) column.push_back(before[line * kLength + col]);
      column.push_back(before[c.out * kLength + col]);
      column.resize(static_cast<std::size_t>(2 * c.in));  // the second group is read whole
      // One group followed by another (or, for the last form, alone).
      horizontal[i](column.data(), c.last ? c.in : c.in + 1, expected.data());
      for (int line = 0; line < c.out; ++line)
        ASSERT_EQ(group[line * kLength + col], expected[line]) << c.name << " line " << line;
      ASSERT_EQ(group[c.out * kLength + col], before[c.out * kLength + col]) << c.name << ": next group untouched";
    }
  }
}

TEST(ScalingKernels, VerticalUpscalingSimdMembersEqualThePlainOnesOverTheRoundedCount) {
  for (const VerticalUpCase& c : kVerticalUp) {
    for (int count = 1; count <= 40; ++count) {
      std::mt19937 rng(static_cast<unsigned>(count));
      // A multiple of 8 keeps the last SIMD step inside its line; with a shorter line it would run
      // into the next one.
      const int lineLength = RoundUp(count, 8);
      const Line group = UpscaleGroup(c, rng, lineLength);
      Line plain = group, simd = group;
      c.plain(plain.data(), lineLength, RoundUp(count, c.simdStep));
      c.simd(simd.data(), lineLength, count);
      ASSERT_EQ(simd, plain) << c.name << " count " << count;
    }
  }
}

// Both ratios take five source lines, so only the number of output lines is kept.
struct VerticalDownCase {
  const char* name;
  VerticalDownscaleFn plain, simd;
  int out;
};
const VerticalDownCase kVerticalDown[] = {{"5to4", VerticalScale5To4_C, VerticalScale5To4_MMX, 4},
                                          {"5to3", VerticalScale5To3_C, VerticalScale5To3_MMX, 3}};

TEST(ScalingKernels, VerticalDownscalingMatchesTheHorizontalKernelAndTheSimdMember) {
  const HorizontalScaleFn horizontal[] = {HorizontalScale5To4_C, HorizontalScale5To3_C};
  std::uniform_int_distribution<int> value(0, 255);
  for (int i = 0; i < 2; ++i) {
    const VerticalDownCase& c = kVerticalDown[i];
    for (int count = 1; count <= 40; ++count) {
      std::mt19937 rng(static_cast<unsigned>(count));
      // The two line lengths differ on purpose: a count of 5 gives 8 columns, source lines of 11
      // and output lines of 9. A kernel that mixed them up would fail, and the spare output column
      // must stay 0xEE in both results.
      const int rounded = RoundUp(count, 4), sourceLength = rounded + 3, outLength = rounded + 1;
      Line source(static_cast<std::size_t>(sourceLength * 5));
      for (auto& p : source) p = static_cast<std::uint8_t>(value(rng));
      Line plain(static_cast<std::size_t>(outLength * c.out), 0xEE), simd = plain;
      c.plain(source.data(), sourceLength, plain.data(), outLength, rounded);
      c.simd(source.data(), sourceLength, simd.data(), outLength, count);
      ASSERT_EQ(simd, plain) << c.name << " count " << count;
      for (int col = 0; col < rounded; ++col) {
        Line column, expected(static_cast<std::size_t>(c.out));
        for (int line = 0; line < 5; ++line) column.push_back(source[line * sourceLength + col]);
        // One group of five is enough, as a downscaled group does not look at the next one.
        horizontal[i](column.data(), 5, expected.data());
        for (int line = 0; line < c.out; ++line) ASSERT_EQ(plain[line * outLength + col], expected[line]) << c.name;
      }
    }
  }
}

TEST(ScalingKernels, VerticalTwoToOneSimdMemberEqualsThePlainOneOverTheRoundedCount) {
  std::uniform_int_distribution<int> value(0, 255);
  for (int count = 1; count <= 40; ++count) {
    std::mt19937 rng(static_cast<unsigned>(count));
    const int rounded = RoundUp(count, 4);
    Line lines(static_cast<std::size_t>(3 * rounded));
    // Odd counts use random bytes, even counts only 0 and 255, which drive the sums to their
    // limits: three samples of 255 give 16 x 255 + 8 = 4088 before the shift.
    for (auto& p : lines) p = static_cast<std::uint8_t>(count % 2 ? value(rng) : (value(rng) % 2) * 255);
    Line plain(static_cast<std::size_t>(rounded), 0xEE), simd = plain;
    VerticalScale2To1_C(lines.data() + rounded, rounded, plain.data(), rounded);
    VerticalScale2To1_MMX(lines.data() + rounded, rounded, simd.data(), count);
    ASSERT_EQ(simd, plain) << "count " << count;
  }
}

TEST(ScalingKernels, ConstantPicturesStayConstantThroughEveryVerticalMember) {
  constexpr int kLength = 24;
  for (const VerticalUpCase& c : kVerticalUp) {
    for (VerticalUpscaleFn member : {c.plain, c.simd}) {
      Line group(static_cast<std::size_t>(kLength * (c.out + 1)), 0xEE);
      for (int line = 0; line < c.in; ++line) std::fill_n(group.begin() + line * kLength, kLength, 201);
      // The forms that are not last blend with this line, so it needs the same value.
      std::fill_n(group.begin() + c.out * kLength, kLength, 201);
      member(group.data(), kLength, kLength);
      for (std::uint8_t v : group) ASSERT_EQ(v, 201) << c.name;
    }
  }
  const Line source(static_cast<std::size_t>(kLength * 5), 201);
  for (const VerticalDownCase& c : kVerticalDown)
    for (VerticalDownscaleFn member : {c.plain, c.simd}) {
      Line out(static_cast<std::size_t>(kLength * c.out), 0);
      member(source.data(), kLength, out.data(), kLength, kLength);
      for (std::uint8_t v : out) ASSERT_EQ(v, 201) << c.name;
    }
  for (VerticalLineFn member : {VerticalScale2To1_C, VerticalScale2To1_MMX, CopyLine}) {
    Line out(kLength, 0);
    member(source.data() + kLength, kLength, out.data(), kLength);
    for (std::uint8_t v : out) ASSERT_EQ(v, 201);
  }
}

}  // namespace
}  // namespace vp6
