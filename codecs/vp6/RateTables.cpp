/*
 * Defines the rate control's 64-entry lookup tables. Stepped tables are expanded from short run
 * lists and the boost table from a formula, while the two offset tables are written out. The
 * initialisers are constant expressions, so the tables are ready before any dynamic initialisation
 * reads them.
 */
#include "codecs/vp6/RateTables.h"

namespace vp6 {
namespace {

constexpr RateTable BoostTable() {
  RateTable table{};
  for (int i = 0; i < kRateIndexCount; ++i) table[i] = i <= 12 ? 12 : i;
  // Replaces the 63 that the loop stored; entries 13 to 62 equal their own index and those below
  // hold 12.
  table[63] = 80;
  return table;
}

// Runs of (value, last index).
template <std::size_t N>
constexpr RateTable Runs(const int (&runs)[N][2]) {
  RateTable table{};
  // Carries over from run to run: {1150, 3}, {1200, 7} fills entries 0-3, then 4-7. Last indices
  // must therefore ascend and end at exactly 63; a shorter list leaves zeros, a larger index
  // writes past the table.
  int index = 0;
  for (const auto& run : runs)
    for (; index <= run[1]; ++index) table[index] = run[0];
  return table;
}

// The weight peaks at 1350 for indices 12-15 and reaches 0 only at 63.
constexpr int kQualityRuns[][2] = {{1150, 3},  {1200, 7},  {1250, 11}, {1350, 15}, {1250, 19}, {1100, 21}, {1050, 23},
                               {1000, 31}, {950, 39},  {900, 45},  {850, 47},  {800, 49},  {750, 50},  {600, 51},
                               {500, 52},  {400, 53},  {350, 54},  {300, 55},  {250, 56},  {200, 57},  {150, 58},
                               {125, 59},  {100, 60},  {75, 61},   {50, 62},   {0, 63}};
constexpr int kLimitRuns[][2] = {{3, 15}, {4, 23}, {5, 31}, {6, 35}, {7, 39}, {8, 43}, {9, 47}, {10, 55}, {11, 63}};
// Falls where the limits rise: index 0 pairs limit 3 with threshold 31, index 63 pairs 11 with 1.
constexpr int kThresholdRuns[][2] = {{31, 7}, {16, 15}, {8, 23}, {4, 39}, {2, 47}, {1, 63}};

}  // namespace

const RateTable kGoldenBoostTable = BoostTable();
const RateTable kQualityTable = Runs(kQualityRuns);
// Not monotonic: the offset climbs to 28 at indices 7 and 8, then falls to 0 from 58 on.
const RateTable kKeyQuantizerTable = {22, 24, 26, 26, 26, 26, 27, 28, 28, 27, 27, 26, 26, 25, 25, 24,
                                      24, 23, 23, 22, 22, 21, 21, 20, 20, 19, 18, 18, 17, 16, 16, 15,
                                      15, 14, 14, 13, 13, 13, 12, 12, 12, 12, 12, 11, 11, 11, 10, 9,
                                      8,  7,  7,  6,  5,  4,  3,  2,  1,  1,  0,  0,  0,  0,  0,  0};
const RateTable kGoldenQuantizerTable = {20, 22, 23, 23, 23, 24, 25, 26, 27, 27, 28, 28, 29, 29, 28, 28,
                                         28, 27, 27, 27, 26, 26, 26, 26, 25, 25, 25, 25, 24, 24, 23, 23,
                                         22, 21, 21, 20, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9,
                                         8,  7,  6,  6,  5,  5,  4,  4,  4,  3,  3,  2,  1,  0,  0,  0};
const RateTable kVectorLimitTable = Runs(kLimitRuns);
const RateTable kVarianceThresholdTable = Runs(kThresholdRuns);

}  // namespace vp6
