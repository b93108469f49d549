#pragma once
// The pieces of a trial coding: a candidate mode's blocks are quantised, costed from the current
// token costs and measured in the transform domain, and rate and distortion are combined into one
// cost. Rates are in 1/64 bit.

#include <cstdint>

#include "codecs/vp6/ModelTables.h"
#include "codecs/vp6/Quantizer.h"
#include "codecs/vp6/TokenRecord.h"

namespace vp6 {

inline constexpr int kNewVectorShares = 11;  // new vectors x 10 / vector slots of the previous frame

// distortion + rate x m / divisor, m from the quantizer index and the previous frame's new-vector
// share (0..10; share 10 takes share 9's entries).
std::uint32_t RateDistortionCost(int quantizerIndex, int share, std::uint32_t rate, std::uint32_t distortion);
// The rate bonus of a new vector by share.
int NewVectorBonus(int share);

// Dead-zone quantisation of raster coefficients into raster values (the plain member's rule).
void TrialQuantizeBlock(const QuantizerRecord& record, const std::int16_t* coefficients, std::int16_t* quantized,
                        int blockIndex);
// 4 x the squared error of the dequantised block (raster).
std::uint32_t TrialDistortion(const std::int16_t* coefficients, const std::int16_t* quantized,
                              const std::int16_t* dequantFactors);

// Token costs of the current models, 1/64 bit.
struct TrialTokenCosts {
  const int (*dc)[kTokenCount] = nullptr;                                       // [plane]
  const int (*ac)[kTokenContexts][kCoefficientBands][kTokenCount] = nullptr;  // [plane]
  const int (*runs)[64] = nullptr;  // [run starts at scan index 6 or later][length]
  std::uint8_t rasterOfScan[64] = {};  // raster position of each index of the coded scan order
};

// Adds the block's token bits (quantised raster values, plane 0 luma, 1 chroma) to rate.
void EstimateBlockTokenBits(const TrialTokenCosts& costs, const std::int16_t* quantized, int plane,
                            std::uint32_t& rate);

}  // namespace vp6
