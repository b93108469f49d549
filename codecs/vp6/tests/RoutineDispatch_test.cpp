#include "codecs/vp6/RoutineDispatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace vp6 {
namespace {

using ryxds::CpuFeatureFlags;

struct FlagCase {
  CpuFeatureFlags features;
  RoutineSet common, encoder, denoise;
  bool scalingSimd;
};

TEST(RoutineDispatch, FeatureFlagsChooseTheSetOfEachFamily) {
  using S = RoutineSet;
  const FlagCase cases[] = {
      {{0, 0, 0}, S::Plain, S::Plain, S::Plain, false},
      {{1, 0, 0}, S::Mmx, S::Mmx, S::Mmx, true},
      {{0, 1, 0}, S::Mmx, S::Sse, S::Plain, true},  // SSE alone does not count for the noise filter
      {{1, 1, 0}, S::Mmx, S::Sse, S::Mmx, true},    // SSE without SSE2
      {{1, 1, 1}, S::Sse2, S::Sse2, S::Sse2, true},
      {{0, 0, 1}, S::Sse2, S::Sse2, S::Sse2, true},
  };
  for (const FlagCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.features.mmx << c.features.sse << c.features.sse2);
    EXPECT_EQ(ChooseCommonSet(c.features), c.common);
    EXPECT_EQ(ChooseEncoderSet(c.features), c.encoder);
    EXPECT_EQ(ChooseDenoiseSet(c.features), c.denoise);
    EXPECT_EQ(ChooseScalingSimd(c.features), c.scalingSimd);
  }
}

TEST(RoutineDispatch, NoFeaturesGiveAllPlainMembers) {
  SelectEncoderKernels(CpuFeatureFlags{});
  const EncoderKernelSlots& k = EncoderKernels();
  EXPECT_EQ(k.SubtractReference, SubtractReference_C);
  EXPECT_EQ(k.SubtractIntraBias, SubtractIntraBias_C);
  EXPECT_EQ(k.SubtractPrediction, SubtractPrediction_C);
  EXPECT_EQ(k.ForwardDct8, ForwardDct8_C);
  EXPECT_EQ(k.QuantizeBlock, QuantizeBlock_C);
  EXPECT_EQ(k.CopyBlockToShorts, CopyBlockToShorts_C);
  EXPECT_EQ(k.AddBlock8x8, AddBlock8x8_C);
  EXPECT_EQ(k.ReconstructAdd, ReconstructAdd_C);
  EXPECT_EQ(k.ReconstructIntra, ReconstructIntra_C);
  EXPECT_EQ(k.IdctByCount[64], EncoderIdctFull_C);
  SelectDecoderIdcts(CpuFeatureFlags{});
  EXPECT_EQ(DecoderIdcts().DecoderIdctByCount[0], DecoderIdctDc_C);
  EXPECT_EQ(DecoderIdcts().coefficientOrder, &ZigzagToRaster);
}

TEST(RoutineDispatch, SseWithoutSse2TakesTheMmxMembers) {
  SelectEncoderKernels(CpuFeatureFlags{1, 1, 0});
  const EncoderKernelSlots& k = EncoderKernels();
  EXPECT_EQ(k.SubtractReference, SubtractReference_MMX);
  EXPECT_EQ(k.SubtractIntraBias, SubtractIntraBias_MMX);
  EXPECT_EQ(k.QuantizeBlock, QuantizeBlock_MMX);
  EXPECT_EQ(k.ForwardDct8, ForwardDct8_MMX);
  EXPECT_EQ(k.SubtractPrediction, SubtractPrediction_MMX);
  EXPECT_EQ(k.AddBlock8x8, AddBlock8x8_C);  // plain in every set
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
  EXPECT_EQ(k.SubtractPrediction, SubtractPrediction_MMX);
  EXPECT_EQ(k.CopyBlockToShorts, CopyBlockToShorts_MMX);
  EXPECT_EQ(k.ReconstructAdd, ReconstructAdd_MMX);
  EXPECT_EQ(k.ReconstructIntra, ReconstructIntra_MMX);
  EXPECT_EQ(k.IdctByCount[1], IdctDc_MMX);
  EXPECT_EQ(k.IdctByCount[64], EncoderIdctFull_MMX);
  SelectDecoderIdcts(CpuFeatureFlags{1, 1, 1});
  EXPECT_EQ(DecoderIdcts().DecoderIdctByCount[10], DecoderIdct10_SSE2);
  EXPECT_EQ(DecoderIdcts().coefficientOrder, &CoefficientOrderTransposed);
}

TEST(RoutineDispatch, CoefficientCountChoosesDcOnlyShortOrFullTransform) {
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
  ryxds::OverrideSimdSupport(ryxds::SimdMode::Plain);
  SelectEncoderKernels();
  SelectDecoderReconRoutines();
  EXPECT_EQ(EncoderKernels().QuantizeBlock, QuantizeBlock_C);
  EXPECT_EQ(DecoderIdcts().DecoderIdctByCount[64], DecoderIdctFull_C);

  ryxds::OverrideSimdSupport(ryxds::SimdMode::Auto);
  SelectEncoderKernels();
  SelectDecoderReconRoutines();
  CpuFeatureFlags features;
  ryxds::GetSimdSupport(&features.mmx, &features.sse, &features.sse2);
  EXPECT_EQ(EncoderKernels().QuantizeBlock == QuantizeBlock_SSE2, features.sse2 == 1);
  EXPECT_EQ(DecoderIdcts().DecoderIdctByCount[64] == DecoderIdctFull_SSE2, features.sse2 == 1);
  ryxds::OverrideSimdSupport(ryxds::SimdMode::Environment);
}

struct FrameCase {
  bool loopFilter;
  int speedLevel;
  MacroblockErrorRoutines error;
  BlockPredictorRoutines predictor;
};

TEST(RoutineDispatch, PerFrameChoicesFollowLoopFilterAndSpeed) {
  const FrameCase cases[] = {
      {true, 8, MacroblockErrorRoutines::EdgeAware, BlockPredictorRoutines::Filtered},
      {true, 9, MacroblockErrorRoutines::Bilinear, BlockPredictorRoutines::Filtered},
      {false, 0, MacroblockErrorRoutines::Bilinear, BlockPredictorRoutines::Plain},
  };
  for (const FrameCase& c : cases) {
    FramePredictionRoutines routines;
    SelectMotionSearchRoutines(routines, c.loopFilter, c.speedLevel);
    SelectBlockPredictors(routines, c.loopFilter);
    EXPECT_EQ(routines.predictMacroblockError, c.error) << c.loopFilter << " " << c.speedLevel;
    EXPECT_EQ(routines.predictBlock, c.predictor) << c.loopFilter << " " << c.speedLevel;
  }
}

// Two codec instances choosing per frame on their own threads: each stream keeps the filter its
// own header announces, whatever the other one selects meanwhile.
TEST(RoutineDispatch, StreamsOnOtherThreadsDoNotChangeEachOthersChoice) {
  FramePredictionRoutines filtered, plain;
  std::atomic<bool> mismatch{false};
  auto encode = [&mismatch](FramePredictionRoutines& own, bool loopFilter, int speedLevel) {
    for (int frame = 0; frame < 20000; ++frame) {
      SelectMotionSearchRoutines(own, loopFilter, speedLevel);
      SelectBlockPredictors(own, loopFilter);
      const bool expectFiltered = loopFilter;
      if ((own.predictBlock == BlockPredictorRoutines::Filtered) != expectFiltered) mismatch = true;
    }
  };
  std::thread a(encode, std::ref(filtered), true, 4);
  std::thread b(encode, std::ref(plain), false, 4);
  a.join();
  b.join();
  EXPECT_FALSE(mismatch);
  EXPECT_EQ(filtered.predictMacroblockError, MacroblockErrorRoutines::EdgeAware);
  EXPECT_EQ(plain.predictMacroblockError, MacroblockErrorRoutines::Bilinear);
}

}  // namespace
}  // namespace vp6
