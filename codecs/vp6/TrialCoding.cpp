/*
 * Supplies the steps for comparing candidate codings: quantise a block, measure its squared error,
 * estimate its token bits and weigh the two together. Quantised values pass between these steps in
 * raster order, and only the bit estimate maps them back to the coded scan. Nothing is written to
 * a stream, and bits are added to the caller's running rate.
 */
#include "codecs/vp6/TrialCoding.h"

#include <algorithm>

#include "codecs/vp6/CoefficientOrder.h"
#include "codecs/vp6/QuantizeBlock.h"
#include "codecs/vp6/RoutineDispatch.h"
#include "codecs/vp6/TokenTable.h"

namespace vp6 {
namespace {

constexpr int kScale[kQuantizerCount] = {
    700, 650, 600, 550, 450, 450, 400, 375, 350, 325, 300, 275, 250, 225, 200, 190, 180, 170, 160, 151, 142, 134,
    126, 119, 112, 106, 100, 95,  90,  85,  80,  75,  70,  66,  62,  58,  54,  50,  47,  44,  41,  38,  35,  33,
    31,  29,  27,  25,  23,  21,  19,  17,  15,  13,  11,  9,   7,   5,   3,   2,   3,   1,   1,   1};
// Shares run 0..10 but the tables end at 9: share 10 (every slot a new vector) takes the last.
constexpr int kMultiplier[10] = {120, 125, 130, 140, 150, 165, 180, 195, 200, 220};
constexpr int kNewVectorBonus[10] = {36, 15, 12, 4, 3, 2, 1, 0, 0, 0};
// Raw bits of each token: ZERO, ONE..FOUR, categories 1-6, end of block.
constexpr int kRawBits[kTokenCount] = {0, 1, 1, 1, 1, 2, 3, 4, 5, 6, 12, 0};

int ShareEntry(int share) { return std::clamp(share, 0, 9); }

// Takes the weight below whole steps at the top end: scales 3, 1, 1, 1 over these divisors stand
// for 1.5, 1, 0.5 and 0.25.
int Divisor(int q) {
  static constexpr int kHighDivisors[4] = {2, 1, 2, 4};  // q 60..63
  return q < 60 ? 1 : kHighDivisors[q - 60];
}

// Offset and sign bits count as whole bits of 64 units, whatever their coded probability; category
// 1 has one of each and costs 128.
int TokenCost(int token) { return 64 * kRawBits[token]; }

}  // namespace

std::uint32_t RateDistortionCost(int quantizerIndex, int share, std::uint32_t rate, std::uint32_t distortion) {
  // The lower limit keeps rate in the sum: at quantizer 61 and share 0, 120 * 1 >> 7 would be 0.
  // At quantizer 0 the same share gives 84000 >> 7 = 656.
  const std::uint32_t m =
      std::max(1u, static_cast<std::uint32_t>(kMultiplier[ShareEntry(share)] * kScale[quantizerIndex]) >> 7);
  // Multiplying first preserves small weights: rate 10 with m 1 and divisor 4 adds 2, where m / 4
  // alone would be 0.
  return distortion + rate * m / static_cast<std::uint32_t>(Divisor(quantizerIndex));
}

int NewVectorBonus(int share) { return kNewVectorBonus[ShareEntry(share)]; }

void TrialQuantizeBlock(const QuantizerRecord& record, const std::int16_t* coefficients, std::int16_t* quantized,
                        int blockIndex) {
  std::int16_t zigzag[64];
  std::uint16_t zeroCounts[64] = {};  // the trial keeps no counts
  EncoderKernels().QuantizeBlock(record, coefficients, zigzag, blockIndex, zeroCounts);
  // The kernel's output is in zig-zag order; this puts it back beside the raster coefficients.
  for (int i = 0; i < 64; ++i) quantized[ZigzagToRaster[i]] = zigzag[i];
}

std::uint32_t TrialDistortion(const std::int16_t* coefficients, const std::int16_t* quantized,
                              const std::int16_t* dequantFactors) {
  std::uint32_t sum = 0;
  for (int k = 0; k < 64; ++k) {
    const int e = dequantFactors[k] * quantized[k] - coefficients[k];
    sum += static_cast<std::uint32_t>(e * e);
  }
  return 4 * sum;
}

void EstimateBlockTokenBits(const TrialTokenCosts& costs, const std::int16_t* quantized, int plane,
                            std::uint32_t& rate) {
  auto value = [&](int i) { return static_cast<int>(quantized[costs.rasterOfScan[i]]); };
  const int dcToken = ValueToToken(value(0)).token;
  // DC costs are indexed by plane alone, so the neighbours' flags play no part in the estimate.
  rate += static_cast<std::uint32_t>(costs.dc[plane][dcToken] + TokenCost(dcToken));
  int context = ContextAfterToken(dcToken);
  int i = 1;
  while (i < 64) {
    int j = 0;
    while (i + j < 64 && value(i + j) == 0) ++j;
    // Zeros up to the end cost one end of block and no run. A block whose value at 63 is non-zero
    // leaves the loop without that cost.
    if (i + j == 64) {
      rate += static_cast<std::uint32_t>(costs.ac[plane][context][CoefficientBand(i)][kEndOfBlockToken]);
      return;
    }
    if (j > 0) {
      // runs is indexed by the full run length, not the length less one that token records hold.
      rate += static_cast<std::uint32_t>(costs.ac[plane][context][CoefficientBand(i)][kZeroToken] +
                                         costs.runs[i >= 6 ? 1 : 0][j]);
      i += j;
      context = 0;
    }
    const int token = ValueToToken(value(i)).token;
    rate += static_cast<std::uint32_t>(costs.ac[plane][context][CoefficientBand(i)][token] + TokenCost(token));
    context = ContextAfterToken(token);
    ++i;
  }
}

}  // namespace vp6
