#pragma once
// The fixed ratios as tables: each output of a group is
// (weight x s[a] + (256 - weight) x s[b] + 128) >> 8, where s[in] is the next group's first sample.

#include <array>

namespace vp6 {

struct ScalingTap {
  int a, b, weight;
};

struct ScalingGroup {
  int in, out;
  std::array<ScalingTap, 5> taps;
};

inline constexpr ScalingGroup kScale1To2 = {1, 2, {{{0, 0, 256}, {0, 1, 128}}}};
inline constexpr ScalingGroup kScale1To2Last = {1, 2, {{{0, 0, 256}, {0, 0, 256}}}};
inline constexpr ScalingGroup kScale2To3 = {2, 3, {{{0, 0, 256}, {0, 1, 85}, {1, 2, 171}}}};
inline constexpr ScalingGroup kScale2To3Last = {2, 3, {{{0, 0, 256}, {0, 1, 85}, {1, 1, 256}}}};
inline constexpr ScalingGroup kScale3To5 = {3, 5, {{{0, 0, 256}, {0, 1, 102}, {1, 2, 205}, {1, 2, 51}, {2, 3, 154}}}};
inline constexpr ScalingGroup kScale3To5Last = {
    3, 5, {{{0, 0, 256}, {0, 1, 102}, {1, 2, 205}, {1, 2, 51}, {2, 2, 256}}}};
inline constexpr ScalingGroup kScale4To5 = {4, 5, {{{0, 0, 256}, {0, 1, 51}, {1, 2, 102}, {2, 3, 154}, {3, 4, 205}}}};
inline constexpr ScalingGroup kScale4To5Last = {
    4, 5, {{{0, 0, 256}, {0, 1, 51}, {1, 2, 102}, {2, 3, 154}, {3, 3, 256}}}};
// (3 s1 + s2 + 2) >> 2, (s2 + s3 + 1) >> 1 and (s3 + 3 s4 + 2) >> 2 in the same form.
inline constexpr ScalingGroup kScale5To4 = {5, 4, {{{0, 0, 256}, {1, 2, 192}, {2, 3, 128}, {3, 4, 64}}}};
inline constexpr ScalingGroup kScale5To3 = {5, 3, {{{0, 0, 256}, {1, 2, 85}, {3, 4, 171}}}};
inline constexpr ScalingGroup kScale2To1 = {2, 1, {{{0, 0, 256}}}};

inline int ScaledSample(const ScalingTap& tap, int a, int b) {
  return (tap.weight * a + (256 - tap.weight) * b + 128) >> 8;
}

// Whether an output needs the next group's first sample.
constexpr bool ReadsNext(const ScalingGroup& group) {
  for (int j = 0; j < group.out; ++j)
    if (group.taps[j].a == group.in || group.taps[j].b == group.in) return true;
  return false;
}

inline int RoundUp(int count, int step) { return (count + step - 1) / step * step; }

}  // namespace vp6
