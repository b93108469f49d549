/*
 * Holds the post-processing limits and weights by quantizer index 0..63. Two tables are expanded
 * from short runs, and the flatness limits are derived from the DC quantizer table on first use.
 */
#include "codecs/vp6/PostProcessRecord.h"

#include "codecs/vp6/Quantizer.h"

namespace vp6 {

const PostTable PostDeblockLimits = {
    15, 15, 15, 15, 10, 10, 10, 10, 10, 10, 10, 10, 10, 9, 8, 8, 8, 8, 8, 8, 8, 8,
    8,  8,  8,  7,  7,  7,  7,  7,  7,  7,  6,  6,  6, 6, 5, 5, 5, 5, 5, 4, 4, 4,
    4,  4,  4,  3,  3,  3,  3,  3,  3,  2,  2,  2,  2, 2, 1, 1, 1, 0, 0, 0};

namespace {

struct Run {
  int last;  // the last index the value holds for
  std::int32_t value;
};

// Runs must ascend and end at 63, or the remaining entries stay 0. From {3, 9}, {7, 8}, indices 0
// to 3 get 9 and 4 to 7 get 8.
template <std::size_t N>
constexpr PostTable Expand(const Run (&runs)[N]) {
  PostTable table{};
  int q = 0;
  for (const Run& r : runs)
    for (; q <= r.last; ++q) table[q] = r.value;
  return table;
}

constexpr Run kWeightRuns[] = {{3, 9}, {7, 8}, {15, 7}, {41, 6}, {47, 5}, {51, 4}, {55, 3}, {58, 2}, {63, 0}};
constexpr Run kNegativeRuns[] = {{0, -12}, {1, -11}, {3, -10}, {7, -9}, {15, -6}, {23, -4}, {39, -2}, {63, 0}};

struct FlatLimits {
  std::int32_t values[kPostQuantizers];
  FlatLimits() {
    // Integer division: an entry of 11 gives 7.
    for (int q = 0; q < kPostQuantizers; ++q) values[q] = kDcQuant[q] / 2 + 2;
  }
};

}  // namespace

const PostTable PostDeringWeightLimits = Expand(kWeightRuns);
const PostTable PostDeringNegativeWeights = Expand(kNegativeRuns);

const std::int32_t* PostFlatLimits() {
  static const FlatLimits limits;
  return limits.values;
}

}  // namespace vp6
