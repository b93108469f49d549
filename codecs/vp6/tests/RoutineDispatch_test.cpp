/*
 * Checks which kernel each slot of the encoder, decoder, prediction, scaling and denoise tables
 * holds for given MMX, SSE and SSE2 flags. A Select call fills a table and the matching accessor
 * returns it, so the tests select first and then compare function pointers, without running a
 * kernel. These tables outlive a test, so each test makes its own selection before it reads one.
 * The per-frame choices go into a FramePredictionRoutines that the caller owns, which lets two
 * streams choose at the same time.
 */
#include "codecs/vp6/RoutineDispatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace vp6 {
namespace {

using ryxds::CpuFeatureFlags;

// One row of the truth table: the flags in the order mmx, sse, sse2, then the set expected of each
// family. The families disagree about SSE without its neighbours, so one expected set per row
// would not do.
struct FlagCase {
  CpuFeatureFlags features;
  RoutineSet common, encoder, denoise;
  // A truth value and not a set, because scaling knows only plain or SIMD: any one of the three
  // flags turns it on.
  bool scalingSimd;
};

TEST(RoutineDispatch, FeatureFlagsChooseTheSetOfEachFamily) {
  using S = RoutineSet;
  // SSE2 outranks the other flags: {0, 0, 1} gives Sse2 in all three families although the MMX
  // flag is clear. With SSE as the highest flag the families part: {0, 1, 0} gives Mmx for the
  // common set, Sse for the encoder and Plain for the noise filter.
  const FlagCase cases[] = {
      {{0, 0, 0}, S::Plain, S::Plain, S::Plain, false},
      {{1, 0, 0}, S::Mmx, S::Mmx, S::Mmx, true},
      {{0, 1, 0}, S::Mmx, S::Sse, S::Plain, true},  // SSE alone does not count for the noise filter
      {{1, 1, 0}, S::Mmx, S::Sse, S::Mmx, true},    // SSE without SSE2
      {{1, 1, 1}, S::Sse2, S::Sse2, S::Sse2, true},
      {{0, 0, 1}, S::Sse2, S::Sse2, S::Sse2, true},
  };
  for (const FlagCase& c : cases) {
    // Prints the flags as three digits, such as 010, so that a failure names its row.
    SCOPED_TRACE(testing::Message() << c.features.mmx << c.features.sse << c.features.sse2);
    EXPECT_EQ(ChooseCommonSet(c.features), c.common);
    EXPECT_EQ(ChooseEncoderSet(c.features), c.encoder);
    EXPECT_EQ(ChooseDenoiseSet(c.features), c.denoise);
    EXPECT_EQ(ChooseScalingSimd(c.features), c.scalingSimd);
  }
}

TEST(RoutineDispatch, NoFeaturesGiveAllPlainMembers) {
  // Empty braces leave all three flags at zero.
  SelectEncoderKernels(CpuFeatureFlags{});
  const EncoderKernelSlots& k = EncoderKernels();
  EXPECT_EQ(k.SubtractReference, SubtractReference_C);
  EXPECT_EQ(k.SubtractIntraBias, SubtractIntraBias_C);
  EXPECT_EQ(k.SubtractPrediction, SubtractPrediction_C);
  EXPECT_EQ(k.ForwardDct8, ForwardDct8_C);
  EXPECT_EQ(k.QuantizeBlock, QuantizeBlock_C);
  EXPECT_EQ(k.CopyBlockToShorts, CopyBlockToShorts_C);
  EXPECT_EQ(k.AddBlock8x8, AddBlock8x8_C);
  EXPECT_EQ(k.NonZeroMask, NonZeroMask_C);
  EXPECT_EQ(k.ReconstructAdd, ReconstructAdd_C);
  EXPECT_EQ(k.ReconstructIntra, ReconstructIntra_C);
  // The transform tables are indexed by the number of coefficients in the block, so 64 is the
  // entry for a full block.
  EXPECT_EQ(k.IdctByCount[64], EncoderIdctFull_C);
  SelectDecoderIdcts(CpuFeatureFlags{});
  EXPECT_EQ(DecoderIdcts().DecoderIdctByCount[0], DecoderIdctDc_C);
  // The coefficient order comes from the same call as the transforms, so the two change together:
  // zigzag to raster here, and a table of its own for the MMX and for the SSE2 transforms in the
  // next two tests.
  EXPECT_EQ(DecoderIdcts().coefficientOrder, &ZigzagToRaster);
}

TEST(RoutineDispatch, SseWithoutSse2TakesTheMmxMembers) {
  // ChooseEncoderSet calls this combination Sse, yet the subtraction, quantizer and forward
  // transform slots hold the same members as they would for MMX.
  SelectEncoderKernels(CpuFeatureFlags{1, 1, 0});
  const EncoderKernelSlots& k = EncoderKernels();
  EXPECT_EQ(k.SubtractReference, SubtractReference_MMX);
  EXPECT_EQ(k.SubtractIntraBias, SubtractIntraBias_MMX);
  EXPECT_EQ(k.QuantizeBlock, QuantizeBlock_MMX);
  EXPECT_EQ(k.ForwardDct8, ForwardDct8_MMX);
  EXPECT_EQ(k.SubtractPrediction, SubtractPrediction_MMX);
  EXPECT_EQ(k.AddBlock8x8, AddBlock8x8_SSE2);  // one SIMD member for every SIMD set
  EXPECT_EQ(k.NonZeroMask, NonZeroMask_SSE2);
  EXPECT_EQ(k.IdctByCount[64], EncoderIdctFull_MMX);
  SelectDecoderIdcts(CpuFeatureFlags{1, 1, 0});
  EXPECT_EQ(DecoderIdcts().DecoderIdctByCount[64], DecoderIdctFull_MMX);
  EXPECT_EQ(DecoderIdcts().coefficientOrder, &CoefficientOrderMmx);
}

TEST(RoutineDispatch, Sse2TakesTheSse2MembersAndTheEncoderKeepsTheMmxTransforms) {
  SelectEncoderKernels(CpuFeatureFlags{1, 1, 1});
  const EncoderKernelSlots& k = EncoderKernels();
  EXPECT_EQ(k.SubtractReference, SubtractReference_SSE2);
  EXPECT_EQ(k.SubtractIntraBias, SubtractIntraBias_SSE2);
  EXPECT_EQ(k.QuantizeBlock, QuantizeBlock_SSE2);
  EXPECT_EQ(k.ForwardDct8, ForwardDct8_SSE2);
  // The SSE2 set is a mixture: the slots from here to ReconstructIntra keep their MMX members
  // while the four above move to SSE2. Do not assume that a set name matches the suffix of every
  // member in it.
  EXPECT_EQ(k.SubtractPrediction, SubtractPrediction_MMX);
  EXPECT_EQ(k.CopyBlockToShorts, CopyBlockToShorts_MMX);
  EXPECT_EQ(k.ReconstructAdd, ReconstructAdd_MMX);
  EXPECT_EQ(k.ReconstructIntra, ReconstructIntra_MMX);
  EXPECT_EQ(k.AddBlock8x8, AddBlock8x8_SSE2);
  // For the same flags the encoder keeps the MMX inverse transforms while the decoder below takes
  // SSE2 ones, so the two tables cannot be filled from one list.
  EXPECT_EQ(k.IdctByCount[1], IdctDc_MMX);
  EXPECT_EQ(k.IdctByCount[64], EncoderIdctFull_MMX);
  SelectDecoderIdcts(CpuFeatureFlags{1, 1, 1});
  EXPECT_EQ(DecoderIdcts().DecoderIdctByCount[10], DecoderIdct10_SSE2);
  EXPECT_EQ(DecoderIdcts().coefficientOrder, &CoefficientOrderTransposed);
}

TEST(RoutineDispatch, CoefficientCountChoosesDcOnlyShortOrFullTransform) {
  // The counts sit on both sides of the two switches: 0 and 1 take the DC transform, 2 to 10 the
  // short one, 11 to 64 the full one. A count of 0 has a valid entry too, and since 64 is a valid
  // index each table needs 65 entries.
  const struct {
    int count;
    IdctFn encoder, decoder;
  } cases[] = {{0, EncoderIdctDc_C, DecoderIdctDc_C},   {1, EncoderIdctDc_C, DecoderIdctDc_C},
               {2, EncoderIdct10_C, DecoderIdct10_C},   {10, EncoderIdct10_C, DecoderIdct10_C},
               {11, EncoderIdctFull_C, DecoderIdctFull_C}, {64, EncoderIdctFull_C, DecoderIdctFull_C}};
  SelectEncoderKernels(CpuFeatureFlags{});
  SelectDecoderIdcts(CpuFeatureFlags{});
  for (const auto& c : cases) {
    EXPECT_EQ(EncoderKernels().IdctByCount[c.count], c.encoder) << c.count;
    EXPECT_EQ(DecoderIdcts().DecoderIdctByCount[c.count], c.decoder) << c.count;
  }
}

TEST(RoutineDispatch, ProbeOverrideForcesThePlainOrTheProcessorsSet) {
  // The Select calls without arguments take their flags from the processor probe, which this
  // override steers. It has to come first, because a table keeps its pointers until the next
  // selection.
  ryxds::OverrideSimdSupport(ryxds::SimdMode::Plain);
  SelectEncoderKernels();
  SelectDecoderIdcts();
  EXPECT_EQ(EncoderKernels().QuantizeBlock, QuantizeBlock_C);
  EXPECT_EQ(DecoderIdcts().DecoderIdctByCount[64], DecoderIdctFull_C);

  ryxds::OverrideSimdSupport(ryxds::SimdMode::Auto);
  SelectEncoderKernels();
  SelectDecoderIdcts();
  CpuFeatureFlags features;
  // Asks the same probe that the selection used, so the expectations below follow the machine the
  // test runs on.
  ryxds::GetSimdSupport(&features.mmx, &features.sse, &features.sse2);
  // Compares two truth values, so it holds with and without SSE2: the slot has the AVX2 or SSE2
  // quantizer exactly when the SSE2 flag is set.
  EXPECT_EQ(EncoderKernels().QuantizeBlock == (ProcessorHasAvx2() ? QuantizeBlock_AVX2 : QuantizeBlock_SSE2),
            features.sse2 == 1);
  EXPECT_EQ(DecoderIdcts().DecoderIdctByCount[64] == DecoderIdctFull_SSE2, features.sse2 == 1);
  // Ends the forced mode, which would otherwise still apply to tests that run later in the same
  // process.
  ryxds::OverrideSimdSupport(ryxds::SimdMode::Environment);
}

// The members expected in six slots for one flag combination. They are listed slot by slot because
// a set need not bring a member for each: with MMX alone BlockSad16 and MacroblockVariance stay
// plain.
struct SearchKernelCase {
  CpuFeatureFlags features;
  FilterBlockBilinearFn filter;
  FilteredBlockSad8Fn filteredSad;
  BlockSad16Fn sad16;
  BlockSad8Fn sad8;
  BlockDiffVariance8Fn diffVariance;
  MacroblockVarianceFn macroblockVariance;
};

TEST(RoutineDispatch, SearchKernelsFollowTheEncoderSetAndSseTakesTheSse2BlockSad8) {
  const SearchKernelCase cases[] = {
      {{0, 0, 0}, FilterBlockBilinear_C, FilteredBlockSad8_C, BlockSad16_C, BlockSad8_C, BlockDiffVariance8_C,
       MacroblockVariance_C},
      {{1, 0, 0}, FilterBlockBilinear_MMX, FilteredBlockSad8_MMX, BlockSad16_C, BlockSad8_MMX, BlockDiffVariance8_MMX,
       MacroblockVariance_C},
      {{1, 1, 0}, FilterBlockBilinear_MMX, FilteredBlockSad8_MMX, BlockSad16_C, BlockSad8_SSE2,
       BlockDiffVariance8_MMX, MacroblockVariance_C},
      {{1, 1, 1}, FilterBlockBilinear_SSE2, FilteredBlockSad8_SSE2, BlockSad16_SSE2, BlockSad8_SSE2,
       BlockDiffVariance8_SSE2, MacroblockVariance_SSE2},
  };
  for (const SearchKernelCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.features.mmx << c.features.sse << c.features.sse2);
    SelectEncoderKernels(c.features);
    const EncoderKernelSlots& k = EncoderKernels();
    EXPECT_EQ(k.FilterBlockBilinear, c.filter);
    EXPECT_EQ(k.FilteredBlockSad8, c.filteredSad);
    EXPECT_EQ(k.BlockSad16, c.sad16);
    EXPECT_EQ(k.BlockSad8, c.sad8);
    EXPECT_EQ(k.BlockDiffVariance8, c.diffVariance);
    EXPECT_EQ(k.MacroblockVariance, c.macroblockVariance);
  }
}

TEST(RoutineDispatch, Avx2TakesTheWideMembersOnlyWithTheSse2Set) {
  // The second argument grants AVX2. Of the slots checked here BlockSad8 alone keeps its SSE2
  // member.
  SelectEncoderKernels(CpuFeatureFlags{1, 1, 1}, true);
  EXPECT_EQ(EncoderKernels().BlockSad16, BlockSad16_AVX2);
  EXPECT_EQ(EncoderKernels().FilteredBlockSad8, FilteredBlockSad8_AVX2);
  EXPECT_EQ(EncoderKernels().BlockSad8, BlockSad8_SSE2);
  EXPECT_EQ(EncoderKernels().BlockSadRow16, BlockSadRow16_AVX2);
  EXPECT_EQ(EncoderKernels().BlockSadRow8, BlockSadRow8_AVX2);
  EXPECT_EQ(EncoderKernels().FilteredBlockSad16x8, FilteredBlockSad16x8_AVX2);
  EXPECT_EQ(EncoderKernels().BlockDiffVariance8, BlockDiffVariance8_AVX2);
  EXPECT_EQ(EncoderKernels().MacroblockVariance, MacroblockVariance_AVX2);
  EXPECT_EQ(EncoderKernels().ForwardDct8x2, ForwardDct8x2_AVX2);
  EXPECT_EQ(EncoderKernels().QuantizeBlock, QuantizeBlock_AVX2);
  // Leaving out the second argument means no AVX2, whatever the processor has.
  SelectEncoderKernels(CpuFeatureFlags{1, 1, 1});
  // ForwardDct8x2, the two row SADs and FilteredBlockSad16x8 are null when AVX2 is not chosen, so
  // a caller must test the slot before calling through it. The selection above had filled them, so
  // null also shows that a new selection clears old entries.
  EXPECT_EQ(EncoderKernels().ForwardDct8x2, nullptr);
  EXPECT_EQ(EncoderKernels().BlockDiffVariance8, BlockDiffVariance8_SSE2);
  EXPECT_EQ(EncoderKernels().BlockSadRow16, nullptr) << "without AVX2 the search takes one block at a time";
  EXPECT_EQ(EncoderKernels().FilteredBlockSad16x8, nullptr);
  // AVX2 without SSE2 is ignored: BlockSad16 falls back to the plain member, as it does for these
  // flags alone.
  SelectEncoderKernels(CpuFeatureFlags{1, 1, 0}, true);
  EXPECT_EQ(EncoderKernels().BlockSad16, BlockSad16_C);
  EXPECT_EQ(EncoderKernels().BlockSadRow8, nullptr);
  ryxds::OverrideSimdSupport(ryxds::SimdMode::Plain);
  EXPECT_FALSE(ProcessorHasAvx2()) << "the plain setting holds AVX2 back too";
  ryxds::OverrideSimdSupport(ryxds::SimdMode::Auto);
  // The builtin returns an int that need not be 1 when the feature is present, so it is turned
  // into a truth value before the comparison.
  EXPECT_EQ(ProcessorHasAvx2(), __builtin_cpu_supports("avx2") != 0);
  ryxds::OverrideSimdSupport(ryxds::SimdMode::Environment);
}

TEST(RoutineDispatch, PredictionFiltersFollowTheCommonSet) {
  SelectPredictionFilters(CpuFeatureFlags{});
  EXPECT_EQ(PredictionFilters().PredictionEdgeFilterCols, PredictionEdgeFilterCols_C);
  EXPECT_EQ(PredictionFilters().PredictionEdgeFilterRows, PredictionEdgeFilterRows_C);
  EXPECT_EQ(PredictionFilters().PredictSubpel8x8, PredictSubpel8x8_C);
  EXPECT_EQ(PredictionFilters().EndSimdSection, EndSimdSection_C);

  // For the common set SSE alone is enough to reach the MMX members.
  SelectPredictionFilters(CpuFeatureFlags{0, 1, 0});
  EXPECT_EQ(PredictionFilters().PredictionEdgeFilterCols, PredictionEdgeFilterCols_MMX);
  EXPECT_EQ(PredictionFilters().PredictSubpel8x8, PredictSubpel8x8_MMX);
  EXPECT_EQ(PredictionFilters().EndSimdSection, EndSimdSection_MMX);
  // The table is filled as a side effect of the selection, so code that reads it depends on a SIMD
  // selection having run before.
  EXPECT_EQ(LoopFilterLimitQuads[63][3], 2) << "the SIMD set builds the limit quads";

  // SSE2 changes only the subpixel predictor among the slots checked here; the row edge filter and
  // the section end stay with MMX.
  SelectPredictionFilters(CpuFeatureFlags{1, 1, 1});
  EXPECT_EQ(PredictionFilters().PredictionEdgeFilterRows, PredictionEdgeFilterRows_MMX);
  EXPECT_EQ(PredictionFilters().PredictSubpel8x8, PredictSubpel8x8_SSE2);
  EXPECT_EQ(PredictionFilters().EndSimdSection, EndSimdSection_MMX);
}

TEST(RoutineDispatch, ScalingSetsShareThePlainTwoToThreeKernels) {
  SelectScalingRoutines(CpuFeatureFlags{});
  // The reference is taken once and read again after the second selection, so the accessor must
  // keep returning the same object, refilled in place.
  const ScalingSlots& s = ScalingRoutines();
  EXPECT_EQ(s.HorizontalScale1To2, HorizontalScale1To2_C);
  EXPECT_EQ(s.VerticalScale4To5Last, VerticalScale4To5Last_C);
  EXPECT_EQ(s.VerticalScale2To1, VerticalScale2To1_C);

  SelectScalingRoutines(CpuFeatureFlags{0, 1, 0});  // any of the three flags
  EXPECT_EQ(s.HorizontalScale1To2, HorizontalScale1To2_MMX);
  EXPECT_EQ(s.HorizontalScale4To5, HorizontalScale4To5_MMX);
  EXPECT_EQ(s.HorizontalScale2To1, HorizontalScale2To1_MMX);
  EXPECT_EQ(s.VerticalScale1To2, VerticalScale1To2_MMX);
  EXPECT_EQ(s.VerticalScale3To5Last, VerticalScale3To5Last_MMX);
  EXPECT_EQ(s.VerticalScale5To3, VerticalScale5To3_MMX);
  EXPECT_EQ(s.VerticalScale2To1, VerticalScale2To1_MMX);
  EXPECT_EQ(s.HorizontalScale2To3, HorizontalScale2To3_C);
  EXPECT_EQ(s.VerticalScale2To3, VerticalScale2To3_C);
  EXPECT_EQ(s.VerticalScale2To3Last, VerticalScale2To3Last_C);
  EXPECT_EQ(s.CopyLine, CopyLine);
}

struct FrameCase {
  bool loopFilter;
  int speedLevel;
  PredictMacroblockErrorFn error;
  PredictBlockFn predictor;
};

TEST(RoutineDispatch, PerFrameChoicesFollowLoopFilterAndSpeed) {
  // The edge-aware error needs both the loop filter and a low enough speed level: 8 still takes
  // it, 9 goes to bilinear. Without the loop filter even level 0 gives bilinear. The predictor
  // depends on the loop filter alone.
  const FrameCase cases[] = {
      {true, 8, PredictMacroblockErrorEdgeAware, PredictBlockFiltered},
      {true, 9, PredictMacroblockErrorBilinear, PredictBlockFiltered},
      {false, 0, PredictMacroblockErrorBilinear, PredictBlockPlain},
  };
  for (const FrameCase& c : cases) {
    // A new object for each case, so that a choice left over from the case before cannot satisfy
    // this one.
    FramePredictionRoutines routines;
    SelectMotionSearchRoutines(routines, c.loopFilter, c.speedLevel);
    SelectBlockPredictors(routines, c.loopFilter);
    EXPECT_EQ(routines.PredictMacroblockError, c.error) << c.loopFilter << " " << c.speedLevel;
    EXPECT_EQ(routines.PredictBlock, c.predictor) << c.loopFilter << " " << c.speedLevel;
  }
}

// Two codec instances choosing per frame on their own threads: each stream keeps the filter its
// own header announces, whatever the other one selects meanwhile.
TEST(RoutineDispatch, StreamsOnOtherThreadsDoNotChangeEachOthersChoice) {
  FramePredictionRoutines filtered, plain;
  // Either thread may set it, hence atomic; it is read after both have been joined.
  std::atomic<bool> mismatch{false};
  auto encode = [&mismatch](FramePredictionRoutines& own, bool loopFilter, int speedLevel) {
    // If the choice lived in shared state, the other thread could overwrite it between the
    // selection and the comparison. Many rounds make such an overlap likely to be seen.
    for (int frame = 0; frame < 20000; ++frame) {
      SelectMotionSearchRoutines(own, loopFilter, speedLevel);
      SelectBlockPredictors(own, loopFilter);
      const bool expectFiltered = loopFilter;
      if ((own.PredictBlock == PredictBlockFiltered) != expectFiltered) mismatch = true;
    }
  };
  // std::thread copies its arguments, so std::ref is needed for the thread to work on the object
  // that is checked after the join. Both streams use speed 4, which leaves the loop filter as the
  // only difference between them.
  std::thread a(encode, std::ref(filtered), true, 4);
  std::thread b(encode, std::ref(plain), false, 4);
  a.join();
  b.join();
  EXPECT_FALSE(mismatch);
  EXPECT_EQ(filtered.PredictMacroblockError, PredictMacroblockErrorEdgeAware);
  EXPECT_EQ(plain.PredictMacroblockError, PredictMacroblockErrorBilinear);
}

}  // namespace
}  // namespace vp6

namespace vp6 {
namespace {

TEST(RoutineDispatch, DenoiseMembersBySet) {
  const struct {
    ryxds::CpuFeatureFlags features;
    TemporalDenoiseRowsFn rows;
  } cases[] = {{{0, 0, 0}, TemporalDenoiseRows_C},
               {{0, 1, 0}, TemporalDenoiseRows_C},
               {{1, 1, 0}, TemporalDenoiseRows_MMX},
               {{1, 1, 1}, TemporalDenoiseRows_SSE2}};
  for (const auto& c : cases) {
    SelectDenoiseRoutines(c.features);
    EXPECT_EQ(DenoiseRoutines().TemporalDenoiseRows, c.rows);
    // The span routine is the same function for every row of the table; the flags decide only the
    // row routine.
    EXPECT_EQ(DenoiseRoutines().TemporalDenoiseSpan, TemporalDenoiseSpan);
  }
}

}  // namespace
}  // namespace vp6
