// The decoder's reconstruction members: the SIMD-named members against the plain ones over random
// pictures and residuals, the 16-bit clamp of the sums, and a vector that would fetch outside the
// reference planes.

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "codecs/vp6/DecoderReconstruction.h"
#include "codecs/vp6/DecoderRoutines.h"
#include "codecs/vp6/MacroblockCoder.h"
#include "codecs/vp6/MacroblockDecoder.h"
#include "codecs/vp6/RoutineDispatch.h"

namespace vp6 {
namespace {

constexpr int kWidth = 48, kHeight = 32;

// Fills the whole buffer, borders included, so a prediction that reaches into the border reads
// random bytes too.
void Fill(BorderedFrame& frame, std::mt19937& rng) {
  for (auto& byte : frame.buffer) byte = static_cast<std::uint8_t>(rng());
}

// A decoder with random reference pictures and the macroblock at coded (1, 1).
void RandomMacroblock(DecoderState& d, std::mt19937& rng) {
  SetDecoderGeometry(d, kWidth, kHeight);
  d.last.Allocate(kWidth, kHeight);
  d.golden.Allocate(kWidth, kHeight);
  Fill(d.last, rng);
  Fill(d.golden, rng);
  SetUpMacroblockBlocks(d, 1, 1);
}

// Both ends of the range are included, and a magnitude of 0 clears the residuals.
void RandomResiduals(DecoderState& d, std::mt19937& rng, int magnitude) {
  std::uniform_int_distribution<int> value(-magnitude, magnitude);
  for (DecoderBlock& b : d.blocks)
    for (auto& r : b.residual) r = static_cast<std::int16_t>(value(rng));
}

// Clears the output first, so a pixel that a member fails to write shows as 0 and not as the
// previous member's result. The whole buffer is returned, which also exposes writes outside the
// macroblock.
std::vector<std::uint8_t> Reconstructed(DecoderState& d, decoder::ReconstructFn member) {
  std::fill(d.current.buffer.begin(), d.current.buffer.end(), 0);
  member(d);
  return d.current.buffer;
}

// The sum is cut to a signed 16-bit value before it is clamped to 0 to 255: 65541 becomes 5, and
// 32768 becomes -32768 and so 0, while 32767 stays positive and gives 255.
TEST(DecoderReconstruction, ClampSum16JudgesTheLow16Bits) {
  const struct {
    int sum, expected;
  } cases[] = {{20 - 300, 0}, {200 + 300, 255}, {0, 0}, {255, 255}, {-1, 0}, {256, 255},
               {65536 + 5, 5}, {32768, 0}, {32767, 255}};
  for (const auto& c : cases) EXPECT_EQ(ClampSum16(c.sum), c.expected) << c.sum;
}

TEST(DecoderReconstruction, SimdNamedMembersGiveThePlainBytesBelow32513) {
  SelectPredictionFilters();
  std::mt19937 rng(33);
  DecoderState d;
  RandomMacroblock(d, rng);
  for (const int mode : {kInterNoVector, kGoldenNoVector, kIntra}) {
    d.mode = mode;
    const bool intra = mode == kIntra;
    for (int round = 0; round < 50; ++round) {
      // 255 + 32512 = 32767, the largest sum that fits 16 bits, so wrapping and saturating members
      // still agree. The odd rounds use small residuals, where more sums land between 0 and 255
      // and an error is not hidden by the clamp.
      RandomResiduals(d, rng, round % 2 ? 300 : 32512);
      const auto plain = Reconstructed(d, intra ? decoder::ReconstructIntra_C : decoder::ReconstructNoVector_C);
      EXPECT_EQ(Reconstructed(d, intra ? decoder::ReconstructIntra_MMX : decoder::ReconstructNoVector_MMX), plain) << mode;
      EXPECT_EQ(Reconstructed(d, intra ? decoder::ReconstructIntra_SSE2 : decoder::ReconstructNoVector_SSE2), plain) << mode;
    }
  }
}

TEST(DecoderReconstruction, BeyondThatTheMmxNoVectorMemberSaturatesFirst) {
  std::mt19937 rng(5);
  DecoderState d;
  RandomMacroblock(d, rng);
  d.mode = kInterNoVector;
  // Everything but the one pixel set below keeps a zero residual.
  RandomResiduals(d, rng, 0);
  std::memset(d.last.origin[0] + d.blocks[0].offset, 200, 1);
  d.blocks[0].residual[0] = 32767;
  // Stays valid across the calls below, because Reconstructed refills the buffer in place.
  const std::uint8_t* out = d.current.origin[0] + d.blocks[0].offset;
  Reconstructed(d, decoder::ReconstructNoVector_C);
  EXPECT_EQ(out[0], 0);  // 200 + 32767 wraps to a negative 16-bit sum
  Reconstructed(d, decoder::ReconstructNoVector_SSE2);
  EXPECT_EQ(out[0], 0);
  Reconstructed(d, decoder::ReconstructNoVector_MMX);
  // The MMX member stops the sum at 32767 instead of wrapping, so the same input gives white where
  // the others give black.
  EXPECT_EQ(out[0], 255);
  // Intra packs with saturation in every member.
  d.blocks[0].residual[0] = -32768;
  for (auto member : {decoder::ReconstructIntra_C, decoder::ReconstructIntra_MMX, decoder::ReconstructIntra_SSE2}) {
    Reconstructed(d, member);
    EXPECT_EQ(out[0], 0);
  }
}

// Full-pixel vectors on and off the 8-pixel grid (the copy shortcut and the edge-filtered fetch),
// fractions of both planes, with the prediction edge filter off and on, bilinear and bicubic.
TEST(DecoderReconstruction, SimdVectorMemberGivesThePlainBytes) {
  SelectPredictionFilters();
  SelectEncoderKernels();
  std::mt19937 rng(41);
  DecoderState d;
  RandomMacroblock(d, rng);
  // Luma vectors count quarter pixels: {32, -64} moves by 8 and -16 pixels and stays on the
  // 8-pixel grid, {4, 8} moves by 1 and 2 and leaves it, and {2, 0} is half a pixel.
  const MotionVector vectors[] = {{0, 0},   {32, -64}, {-32, 0}, {4, 8},  {-12, 4}, {8, -20},
                                  {2, 0},   {0, -6},   {-5, 3},  {33, 7}, {-64, -32}, {16, 64}};
  const struct {
    int profile, edgeFilter, filterMode;
  } frames[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}};
  for (const auto& f : frames)
    for (const MotionVector& v : vectors) {
      d.models.header.profile = f.profile;
      d.models.header.edgeFilter = f.edgeFilter;
      d.models.header.filterMode = f.filterMode;
      d.models.header.quantizerIndex = 20;
      d.models.header.filterSet = 3;
      d.mode = kInterNewVector;
      for (DecoderBlock& b : d.blocks) b.vector = v;
      RandomResiduals(d, rng, 300);
      const auto plain = Reconstructed(d, decoder::ReconstructWithVectors);
      // Without this check, two members that both gave up on the frame could still compare equal.
      EXPECT_FALSE(d.failed);
      EXPECT_EQ(Reconstructed(d, decoder::ReconstructWithVectors_SSE2), plain)
          << f.profile << f.edgeFilter << f.filterMode << " " << v.x << ", " << v.y;
    }
}

// Either of the first two flags alone brings in the MMX members but leaves the vector member
// plain; with all three set, the SSE2 members take over everywhere.
TEST(DecoderReconstruction, TheTableFollowsTheProcessorSet) {
  const struct {
    ryxds::CpuFeatureFlags features;
    decoder::ReconstructFn noVector, intra, vectors;
  } cases[] = {
      {{}, decoder::ReconstructNoVector_C, decoder::ReconstructIntra_C, decoder::ReconstructWithVectors},
      {{1, 0, 0}, decoder::ReconstructNoVector_MMX, decoder::ReconstructIntra_MMX, decoder::ReconstructWithVectors},
      {{0, 1, 0}, decoder::ReconstructNoVector_MMX, decoder::ReconstructIntra_MMX, decoder::ReconstructWithVectors},
      {{1, 1, 1}, decoder::ReconstructNoVector_SSE2, decoder::ReconstructIntra_SSE2,
       decoder::ReconstructWithVectors_SSE2}};
  for (const auto& c : cases) {
    SelectDecoderReconRoutines(c.features);
    const auto& table = DecoderRecon().DecoderReconstructByMode;
    for (int mode = 0; mode < 10; ++mode) {
      // One intra mode, two modes without a vector, and the remaining seven all go to the vector
      // member.
      const decoder::ReconstructFn expected = mode == kIntra ? c.intra
                                              : (mode == kInterNoVector || mode == kGoldenNoVector)
                                                  ? c.noVector
                                                  : c.vectors;
      EXPECT_EQ(table[mode], expected) << mode;
    }
  }
  // The table is shared by the whole process, so it is selected again with the default argument;
  // otherwise later tests would run with the last case's choice.
  SelectDecoderReconRoutines();
}

TEST(DecoderReconstruction, VectorsReachingPastTheBorderFailTheFrameWithoutFetching) {
  SelectPredictionFilters();
  SelectEncoderKernels();
  std::mt19937 rng(7);
  // Macroblock (1, 1) of 48x32 sits at luma (16, 16): the 48-pixel border ends 64 pixels left.
  const struct {
    // In quarter pixels. At -45 the macroblock starts at column -29, well inside the border. At
    // -61 it starts at -45, still inside by 3 columns, yet it must fail: the limit leaves room
    // around the block. Downwards, 45 ends at row 76 of a last row 79 and fails, while 40 ends at
    // row 71 and passes.
    MotionVector vector;
    bool fails;
  } cases[] = {{{-4 * 45, 0}, false}, {{-4 * 61, 0}, true}, {{0, 4 * 45}, true}, {{0, 4 * 40}, false},
               {{4 * 65, 0}, true},   {{-2, -3}, false}};
  for (const auto& c : cases) {
    // A new decoder per case, so the failed flag of one vector cannot carry over to the next.
    DecoderState d;
    RandomMacroblock(d, rng);
    RandomResiduals(d, rng, 20);
    d.mode = kInterNewVector;
    for (DecoderBlock& b : d.blocks) b.vector = c.vector;
    decoder::ReconstructWithVectors(d);
    EXPECT_EQ(d.failed, c.fails) << c.vector.x << ", " << c.vector.y;
  }
}

}  // namespace
}  // namespace vp6
