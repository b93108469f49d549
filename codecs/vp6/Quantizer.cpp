/*
 * Turns a quantizer index into the figures that block quantising and dequantising work with.
 * UpdateQuantizer compares the index with the one last prepared and, if it moved, runs
 * PrepareQuantizer and SetupDequantization. Both read just the index and the constant tables, so
 * neither depends on the other's output. Steps are four times the table entries, and division by a
 * step becomes multiplication by a 16-bit reciprocal.
 */
#include "codecs/vp6/Quantizer.h"

#include <algorithm>
#include <iterator>

namespace vp6 {

const std::int16_t kDcQuant[kQuantizerCount] = {
    47, 47, 47, 47, 45, 43, 43, 43, 43, 43, 42, 41, 41, 40, 40, 40, 40, 35, 35, 35, 35, 33,
    33, 33, 33, 32, 32, 32, 27, 27, 26, 26, 25, 25, 24, 24, 23, 23, 19, 19, 19, 19, 18, 18,
    17, 16, 16, 16, 16, 16, 15, 11, 11, 11, 10, 10, 9,  8,  7,  5,  3,  3,  2,  2};

const std::int16_t kAcQuant[kQuantizerCount] = {
    94, 92, 90, 88, 86, 82, 78, 74, 70, 66, 62, 58, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45,
    44, 43, 42, 40, 39, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21,
    20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9,  8,  7,  6,  5,  4,  3,  2,  1};

namespace {

// Added to a magnitude before the multiplication, in coefficient units. For AC the share of the
// step grows with the index: 48 of 376 at index 0, but 2 of 4 (a half) at index 63.
constexpr std::int16_t kDcRounding[kQuantizerCount] = {
    20, 28, 38, 40, 44, 46, 50, 50, 51, 57, 59, 61, 62, 64, 66, 67, 67, 62, 63, 64, 64, 62,
    62, 62, 62, 62, 62, 62, 54, 54, 52, 52, 50, 50, 48, 48, 46, 46, 38, 38, 38, 38, 36, 36,
    34, 32, 32, 32, 32, 32, 30, 22, 22, 22, 20, 20, 18, 16, 14, 10, 6,  6,  4,  4};

constexpr std::int16_t kAcRounding[kQuantizerCount] = {
    48, 56, 64, 70, 78, 82, 86, 88, 91, 92, 94, 94, 99, 103, 102, 100, 99, 97, 95, 93, 91, 89,
    87, 85, 83, 79, 77, 73, 71, 69, 67, 65, 64, 62, 60, 58, 56, 54, 52, 50, 48, 46, 44, 42,
    40, 38, 36, 34, 32, 30, 28, 26, 24, 22, 20, 18, 16, 14, 12, 10, 8,  6,  4,  2};

// A coefficient strictly between minus and plus the bin becomes zero; one equal to the bin does
// not.
constexpr std::int16_t kDcZeroBin[kQuantizerCount] = {
    170, 162, 152, 150, 140, 130, 125, 121, 121, 118, 113, 111, 110, 108, 108, 106,
    105, 96,  93,  87,  86,  83,  83,  83,  83,  78,  78,  78,  66,  66,  63,  63,
    61,  61,  58,  58,  56,  56,  46,  46,  46,  46,  43,  43,  41,  38,  38,  38,
    38,  38,  35,  24,  24,  24,  23,  23,  20,  19,  16,  13,  6,   6,   4,   4};

constexpr std::int16_t kAcZeroBin[kQuantizerCount] = {
    330, 314, 298, 284, 264, 246, 228, 213, 201, 190, 178, 167, 156, 153, 149, 146,
    144, 141, 138, 135, 132, 130, 127, 124, 121, 115, 110, 104, 99,  96,  94,  90,
    85,  82,  79,  76,  74,  71,  69,  66,  63,  61,  58,  55,  53,  50,  47,  45,
    43,  40,  38,  36,  33,  31,  28,  24,  21,  18,  16,  13,  10,  7,   4,   2};

// Percent widening of the AC zero bin by zero run length.
constexpr int ZeroBinWidening(int run) {
  // Run 0 alone narrows the bin. At index 0 the step is 376, so run 0 adds 376 * -8 / 100 = -30
  // (truncated) to the base 330, giving 300, while run 12 adds 75, giving 405.
  constexpr int kFirst[12] = {-8, 0, 5, 10, 10, 10, 10, 10, 15, 15, 15, 15};
  if (run < 12) return kFirst[run];
  if (run < 40) return 20;
  if (run < 56) return 25;
  return 30;
}

// Adding half the step rounds to nearest: step 376 gives 65724 / 376 = 174. The smallest step, 4,
// gives 16384, so the AC multiplier still fits the signed 16-bit lanes.
std::int32_t ReciprocalOfStep(int step) { return (65536 + step / 2) / step; }

}  // namespace

// The index is used unchecked on the tables, so it must already be 0..63.
void PrepareQuantizer(QuantizerRecord& record) {
  const int q = record.quantizerIndex;
  const int dcStep = 4 * kDcQuant[q];
  const int acStep = 4 * kAcQuant[q];
  record.dcMultiplier = ReciprocalOfStep(dcStep);
  record.acMultiplier = ReciprocalOfStep(acStep);
  record.dcRounding = kDcRounding[q];
  record.acRoundingLuma = kAcRounding[q];
  record.acRoundingChroma = kAcRounding[q];
  record.dcZeroBin = kDcZeroBin[q];
  record.acZeroBinBase = kAcZeroBin[q];
  for (int run = 0; run < 64; ++run) record.zeroBinIncrease[run] = acStep * ZeroBinWidening(run) / 100;
  // Must follow the loop above, since it takes the least of the increases just written.
  record.acZeroBinFloor =
      record.acZeroBinBase + *std::min_element(std::begin(record.zeroBinIncrease), std::end(record.zeroBinIncrease));
  // The lanes are copies for vector loads and must be refilled whenever the scalar fields change.
  // They hold the luma rounding, which serves chroma blocks too because both roundings come from
  // the same table entry.
  std::fill(std::begin(record.acRoundingLanes), std::end(record.acRoundingLanes),
            static_cast<std::int16_t>(record.acRoundingLuma));
  std::fill(std::begin(record.acMultiplierLanes), std::end(record.acMultiplierLanes),
            static_cast<std::int16_t>(record.acMultiplier));
}

void SetupDequantization(QuantizerRecord& record) {
  const int q = record.quantizerIndex;
  std::fill(std::begin(record.dequantFactors), std::end(record.dequantFactors),
            static_cast<std::int16_t>(4 * kAcQuant[q]));
  // Comes after the fill, which also writes the AC step into entry 0.
  record.dequantFactors[0] = static_cast<std::int16_t>(4 * kDcQuant[q]);
}

void UpdateQuantizer(QuantizerRecord& record) {
  // The initial -1 matches no valid index, so the first call prepares the record.
  if (record.quantizerIndex == record.lastPreparedIndex) return;
  record.lastPreparedIndex = record.quantizerIndex;
  PrepareQuantizer(record);
  SetupDequantization(record);
}

}  // namespace vp6
