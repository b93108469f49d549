#include "codecs/vp6/QuantizeBlock.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

#include "codecs/vp6/CoefficientOrder.h"
#include "codecs/vp6/ForwardDct.h"
#include "codecs/vp6/tests/BlockSamples.h"

namespace vp6 {
namespace {

using test::Block16;

class QuantizeBlockTest : public ::testing::Test {
 protected:
  void Prepare(int index) {
    record_ = {};
    record_.quantizerIndex = index;
    UpdateQuantizer(record_);
  }
  // Plain quantiser on a raster block; returns the zig-zag output.
  Block16 Quantize(const Block16& raster, int blockIndex = 0) {
    Block16 out;
    QuantizeBlock_C(record_, raster.data(), out.data(), blockIndex, zeroCounts_.data());
    return out;
  }
  static Block16 AtZigzag(std::initializer_list<std::pair<int, int>> values) {
    Block16 raster{};
    for (auto [j, v] : values) raster[ZigzagToRaster[j]] = static_cast<std::int16_t>(v);
    return raster;
  }

  QuantizerRecord record_;
  std::array<std::uint16_t, 64> zeroCounts_{};
};

TEST_F(QuantizeBlockTest, DcAtTheZeroBinIsQuantisedAndMinusTheBinTakesTheNegativeFormula) {
  Prepare(0);  // DC zero bin 170, rounding 20, multiplier 349
  EXPECT_EQ(Quantize(AtZigzag({{0, 170}}))[0], ((170 + 20) * 349) >> 16);
  EXPECT_EQ(Quantize(AtZigzag({{0, 169}}))[0], 0);
  EXPECT_EQ(Quantize(AtZigzag({{0, -170}}))[0], ((-170 - 20) * 349 + 65535) >> 16);
  EXPECT_EQ(Quantize(AtZigzag({{0, -170}}))[0], -1);
  EXPECT_EQ(Quantize(AtZigzag({{0, -169}}))[0], 0);
}

// Values just outside a bin still quantise to 0 at this index, so the bin in force shows in the
// coefficient after it: 340 at zig-zag 2 is quantised to 1 under the 300 bin of run 0 and zeroed
// under the 348 bin of run 2.
TEST_F(QuantizeBlockTest, BinNarrowsRightAfterANonZeroAndWidensWithTheRun) {
  Prepare(0);  // AC bin 330; run 0 gives 300, run 1 gives 330, run 2 gives 348
  // Non-zero DC leaves run 0: 310 at zig-zag 1 is outside the 300 bin, which resets the run.
  EXPECT_EQ(Quantize(AtZigzag({{0, 400}, {1, 310}, {2, 340}}))[2], 1);
  // Zero DC opens the run at 1: 310 lies inside the 330 bin, the run grows to 2.
  EXPECT_EQ(Quantize(AtZigzag({{0, 0}, {1, 310}, {2, 340}}))[2], 0);
  EXPECT_EQ(Quantize(AtZigzag({{0, 0}, {1, 310}, {2, 348}}))[2], 1);
  // Minus the bin is outside it and takes the negative formula.
  EXPECT_EQ(Quantize(AtZigzag({{0, 400}, {1, -300}, {2, -340}}))[2], ((-340 - 48) * 174 + 65535) >> 16);
  EXPECT_EQ(Quantize(AtZigzag({{0, 400}, {1, -300}, {2, -340}}))[2], -1);
}

TEST_F(QuantizeBlockTest, ValueOutsideTheBinThatRoundsToZeroCountsAsZeroAndResetsTheRun) {
  Prepare(0);
  // 300 sits on the run-0 bin but (300 + 48) x 174 >> 16 = 0.
  const Block16 out = Quantize(AtZigzag({{0, 400}, {1, 300}, {2, 329}}));
  EXPECT_EQ(out[1], 0);
  EXPECT_EQ(zeroCounts_[ZigzagToRaster[1]], 1);
  // The run restarted at 0, so zig-zag 2 faces the 300 bin, not 330.
  EXPECT_EQ(out[2], 1);
  EXPECT_EQ(zeroCounts_[ZigzagToRaster[2]], 0);
}

TEST_F(QuantizeBlockTest, ZeroCountsAccumulatePerRasterPositionAcrossBlocks) {
  Prepare(30);
  Quantize(AtZigzag({{0, 500}}));
  Quantize(AtZigzag({{0, 500}, {5, 2000}}));
  EXPECT_EQ(zeroCounts_[0], 0);  // the DC is never counted
  EXPECT_EQ(zeroCounts_[ZigzagToRaster[1]], 2);
  EXPECT_EQ(zeroCounts_[ZigzagToRaster[5]], 1);
  EXPECT_EQ(zeroCounts_[ZigzagToRaster[63]], 2);
}

// Coefficient blocks as the coder makes them (transformed residuals), plus random and extreme
// 16-bit values.
std::vector<Block16> CoefficientBlocks(std::mt19937& rng) {
  std::vector<Block16> blocks;
  for (const Block16& residual : test::ResidualBlocks(rng, 40)) {
    Block16 coefficients;
    ForwardDct8_C(residual.data(), coefficients.data());
    blocks.push_back(coefficients);
  }
  for (int i = 0; i < 20; ++i) blocks.push_back(test::RandomBlock(rng, -32768, 32767));
  for (const Block16& extreme : test::ExtremeBlocks(-32768, 32767)) blocks.push_back(extreme);
  for (int i = 0; i < 20; ++i) blocks.push_back(test::RandomBlock(rng, -400, 400));
  return blocks;
}

// The SIMD members, the AVX2 one only where the processor runs it.
const std::vector<QuantizeBlockFn> kSimdMembers = [] {
  std::vector<QuantizeBlockFn> members = {QuantizeBlock_MMX, QuantizeBlock_SSE2};
  if (__builtin_cpu_supports("avx2")) members.push_back(QuantizeBlock_AVX2);
  return members;
}();

TEST_F(QuantizeBlockTest, SimdMembersMatchThePlainOutputAndZeroCounts) {
  for (QuantizeBlockFn member : kSimdMembers) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
      std::mt19937 rng(seed);
      const std::vector<Block16> blocks = CoefficientBlocks(rng);
      for (int q = 0; q < kQuantizerCount; q += 3) {
        Prepare(q);
        std::array<std::uint16_t, 64> plainCounts{}, simdCounts{};
        for (std::size_t b = 0; b < blocks.size(); ++b) {
          Block16 plain, simd;
          simd.fill(0x5555);
          QuantizeBlock_C(record_, blocks[b].data(), plain.data(), static_cast<int>(b % 6), plainCounts.data());
          member(record_, blocks[b].data(), simd.data(), static_cast<int>(b % 6), simdCounts.data());
          ASSERT_EQ(plain, simd) << "seed " << seed << " q " << q << " block " << b;
        }
        ASSERT_EQ(plainCounts, simdCounts) << "seed " << seed << " q " << q;
      }
    }
  }
}

// The SIMD members skip the coefficients inside the narrowest bin: values on either side of it,
// between zeros that make every run length, and a record without the floor (no short cut).
TEST_F(QuantizeBlockTest, SimdMembersMatchThePlainOutputAroundTheNarrowestBin) {
  std::mt19937 rng(17);
  std::uniform_int_distribution<int> pick(0, 9);
  for (int q = 0; q < kQuantizerCount; ++q) {
    Prepare(q);
    for (bool floor : {true, false}) {
      if (!floor) record_.acZeroBinFloor = 0;
      const int narrowest = record_.acZeroBinBase + record_.zeroBinIncrease[0];
      for (int b = 0; b < 40; ++b) {
        Block16 raster{};
        for (auto& v : raster) {
          const int k = pick(rng);  // 0-3 zero, else the narrowest bin - 3 .. + 2
          const int magnitude = k < 4 ? 0 : narrowest - 7 + k;
          v = static_cast<std::int16_t>(rng() % 2 ? magnitude : -magnitude);
        }
        std::array<std::uint16_t, 64> plainCounts{};
        Block16 plain;
        QuantizeBlock_C(record_, raster.data(), plain.data(), b % 6, plainCounts.data());
        for (QuantizeBlockFn member : kSimdMembers) {
          std::array<std::uint16_t, 64> counts{};
          Block16 simd;
          member(record_, raster.data(), simd.data(), b % 6, counts.data());
          ASSERT_EQ(plain, simd) << "q " << q << " block " << b << (floor ? "" : " without the floor");
          ASSERT_EQ(plainCounts, counts) << "q " << q << " block " << b << (floor ? "" : " without the floor");
        }
      }
    }
  }
}

}  // namespace
}  // namespace vp6
