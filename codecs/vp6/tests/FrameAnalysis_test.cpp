#include "codecs/vp6/FrameAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "codecs/vp6/MacroblockCoder.h"
#include "codecs/vp6/ModeDecision.h"
#include "codecs/vp6/tests/coding/CodingTestSupport.h"

namespace vp6::test {
namespace {

// A 64x64 stream whose last and golden frames hold noise; the source is built per test from them.
// Parameter: the QuickCompress level, 1 the fast decision, 0 trial coding.
class FastDecision : public testing::TestWithParam<int> {
 protected:
  static constexpr int kSize = 64;

  void SetUp() override {
    StartStreams(contexts, {kSize, kSize, 1, 1, false, 6, 0, false, false});
    stream = contexts.First(0).state;
    stream->bitstream.header.keyFrame = false;
    stream->bitstream.header.quantizerIndex = 40;
    std::mt19937 rng(3);
    for (BorderedFrame* frame : {&stream->last, &stream->golden})
      for (int p = 0; p < 3; ++p)
        for (int r = -frame->PlaneBorder(p); r < frame->PlaneHeight(p) + frame->PlaneBorder(p); ++r)
          for (int c = -frame->PlaneBorder(p); c < frame->PlaneWidth(p) + frame->PlaneBorder(p); ++c)
            *frame->At(p, r, c) = static_cast<std::uint8_t>(rng());
    // Token costs as a coded frame leaves them (4 bits a token), for the trials.
    std::fill(&stream->dcCost[0][0], &stream->dcCost[0][0] + sizeof stream->dcCost / sizeof(int), 256);
    std::fill(&stream->acCost[0][0][0][0], &stream->acCost[0][0][0][0] + sizeof stream->acCost / sizeof(int), 256);
    std::fill(&stream->runCost[0][0], &stream->runCost[0][0] + sizeof stream->runCost / sizeof(int), 256);
    BuildScanTables(stream->bitstream.coefficients.scanBands, 6, stream->scan);
    picture.width = picture.height = kSize;
    picture.y.assign(kSize * kSize, 0);
    picture.u.assign(kSize * kSize / 4, 128);
    picture.v.assign(kSize * kSize / 4, 128);
  }

  // Source luma at (x, y) = frame luma at (x + dx, y + dy) for the given area.
  void CopyArea(const BorderedFrame& frame, int x0, int y0, int size, int dx, int dy) {
    for (int y = y0; y < y0 + size; ++y)
      for (int x = x0; x < x0 + size; ++x) picture.y[y * kSize + x] = *frame.At(0, y + dy, x + dx);
  }

  void Analyse(bool goldenOnly = false) {
    HandOverPicture(contexts, AsPlanar(picture));
    AnalysisSettings settings;
    settings.goldenOnly = goldenOnly;
    settings.quickCompress = GetParam();
    SetUpFrameAnalysis(contexts.First(0), analysis, settings);
    if (GetParam() == 0)
      DecideFrameModes(contexts.First(0), analysis, bestSum, intraSum);
    else
      AnalyzeFrameMacroblocks(contexts.First(0), analysis, bestSum, intraSum);
  }

  int Mode(int row, int column) const {
    const MacroblockGrid& grid = stream->bitstream.grid;
    return grid.modeMap[grid.Index(row + kGridBorder, column + kGridBorder)];
  }
  const std::uint32_t* Record(int row, int column) const {
    const MacroblockGrid& grid = stream->bitstream.grid;
    return &grid.records[static_cast<std::size_t>(grid.Index(row + kGridBorder, column + kGridBorder)) * kRecordWords];
  }

  StreamContexts contexts;
  StreamState* stream = nullptr;
  Picture picture;
  FrameAnalysis analysis;
  std::uint64_t bestSum = 0, intraSum = 0;
};

TEST_P(FastDecision, FourQuadrantsMovingApartGiveFourVectorsWithBlockThreeInWordZero) {
  CopyArea(stream->last, 0, 0, kSize, 0, 0);
  const int shifts[4][2] = {{-4, 0}, {4, 0}, {0, -4}, {0, 4}};
  for (int b = 0; b < 4; ++b) CopyArea(stream->last, 16 + 8 * (b & 1), 16 + 8 * (b >> 1), 8, shifts[b][0], shifts[b][1]);
  Analyse();
  ASSERT_EQ(Mode(1, 1), kInterFourVector);
  const std::uint32_t* record = Record(1, 1);
  for (int b = 0; b < 4; ++b) {
    EXPECT_EQ(SubblockMode(record[1 + b]), kInterNewVector);
    EXPECT_EQ(SubblockVector(record[1 + b]),
              (MotionVector{static_cast<std::int16_t>(4 * shifts[b][0]), static_cast<std::int16_t>(4 * shifts[b][1])}));
  }
  EXPECT_EQ(SignedByte(record[0], 5), 0);
  EXPECT_EQ(SignedByte(record[0], 13), 16);
  EXPECT_EQ(stream->bitstream.grid.vectorMap[stream->bitstream.grid.Index(4, 4)], (MotionVector{0, 16}));
  EXPECT_EQ(Mode(0, 0), kInterNoVector);
  EXPECT_EQ(analysis.statistics.newVectors, 4u);
}

TEST_P(FastDecision, GoldenOnlyFramesUseNoLastFrameMode) {
  CopyArea(stream->golden, 0, 0, kSize, 4, 0);  // the golden frame moved: a golden new vector pays
  CopyArea(stream->last, 0, 0, 32, 0, 0);       // the last frame would predict this quarter exactly
  Analyse(true);
  std::set<int> modes;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) modes.insert(Mode(r, c));
  for (int m : {kInterNoVector, kInterNewVector, kInterNearest, kInterNear, kInterFourVector}) EXPECT_EQ(modes.count(m), 0u);
  EXPECT_EQ(modes.count(kGoldenNewVector), 1u);
}

TEST_P(FastDecision, WithoutLastFrameNeighboursNearestIsNotTriedAndTheContextIsOne) {
  // Every macroblock matches the last frame at a different vector: nothing but new vectors.
  CopyArea(stream->last, 0, 0, kSize, 0, 0);
  CopyArea(stream->last, 0, 0, 16, 4, 0);
  Analyse();
  EXPECT_EQ(Mode(0, 0), kInterNewVector);
  const ModeStatistics& s = stream->bitstream.modeStatistics;
  // The first macroblock has no coded neighbour at all.
  std::uint32_t context1 = 0;
  for (int m = 0; m < kModeCount; ++m) context1 += s.same[1][m] + s.different[1][m];
  EXPECT_GE(context1, 1u);
  EXPECT_EQ(s.different[1][kInterNewVector] + s.same[1][kInterNewVector], 1u);
}

TEST_P(FastDecision, ErrorSumsStayWithin100And20000PerMacroblock) {
  CopyArea(stream->last, 0, 0, kSize, 0, 0);
  for (int i = 0; i < kSize * kSize / 2; ++i) picture.y[i] = static_cast<std::uint8_t>(i % 2 ? 255 : 0);
  for (int i = kSize * kSize / 2; i < kSize * kSize * 3 / 4; ++i) picture.y[i] = 77;
  Analyse();
  EXPECT_GE(intraSum, 16u * 100);
  EXPECT_LE(intraSum, 16u * 20000);
  EXPECT_GE(bestSum, 16u * 100);
  EXPECT_LE(bestSum, 16u * 20000);
  // Flat rows: variance 0 counts 100; the checkerboard: above 20000 x 256 counts 20000.
  const std::uint32_t flat = ClampedMacroblockError(EncoderKernels().MacroblockVariance(picture.y.data() + 32 * kSize, kSize));
  EXPECT_EQ(flat, 100u);
  EXPECT_EQ(ClampedMacroblockError(EncoderKernels().MacroblockVariance(picture.y.data(), kSize)), 20000u);
}

TEST_P(FastDecision, SumIntraErrorsMarksEveryMacroblockIntra) {
  CopyArea(stream->last, 0, 0, kSize, 0, 0);
  for (int i = 0; i < kSize * 16; ++i) picture.y[i] = 90;  // the first macroblock row is flat
  Analyse();
  std::uint64_t expected = 4 * 100;
  for (int r = 1; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      expected += ClampedMacroblockError(EncoderKernels().MacroblockVariance(&picture.y[16 * r * kSize + 16 * c], kSize));
  EXPECT_EQ(SumIntraErrors(contexts.First(0), analysis), expected);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(Mode(r, c), kIntra);
  for (std::uint32_t bin : analysis.histogram) EXPECT_EQ(bin, 16u);
}

INSTANTIATE_TEST_SUITE_P(FastAndTrialCoding, FastDecision, testing::Values(1, 0));

// The slice analysis times its band on the context's clock: a counter that moves a fixed number
// of ticks per reading, at 3000 ticks a microsecond. The band of 16 macroblocks at 30 frames a
// second has 29750 us (31250 less 1500), 1859 us a macroblock done.
class SliceSpeedControl : public FastDecision {
 protected:
  static std::uint32_t Ticks() { return ticks += step; }
  static inline std::uint32_t ticks = 0, step = 0;

  int LevelAfterBand(std::uint32_t microsecondsPerMacroblock) {
    HandOverPicture(contexts, AsPlanar(picture));
    StreamContext& context = contexts.First(0);
    context.clock.readCycleCounter = Ticks;
    context.clock.ticksPerMicrosecond = 3000;
    step = 3000 * microsecondsPerMacroblock;
    AnalysisSettings settings;
    settings.quickCompress = 2;
    settings.frameRate = 30;
    SetUpFrameAnalysis(context, analysis, settings);
    AnalysisSlice slice = StartSlice(analysis, kGridBorder, kGridBorder + 4, true);
    EXPECT_EQ(slice.speedLevel, 4);  // no analysis time measured yet
    AnalyzeSliceMacroblocks(context, analysis, slice, bestSum, intraSum);
    return slice.speedLevel;
  }
};

TEST_F(SliceSpeedControl, ABandAheadOfItsBudgetEndsAtTheMostThoroughLevel) {
  // Behind after the first (its budget is 0): 10; then a sixth lower each: 8 6 5 4 3 2 1 0.
  EXPECT_EQ(LevelAfterBand(100), 0);
}

TEST_F(SliceSpeedControl, ABandBehindItsBudgetClimbsTo34) {
  // 10, 22, then 2 x 16 + 2 from there on.
  EXPECT_EQ(LevelAfterBand(2000), 34);
}

struct AcceptCase {
  TrialResult candidate;
  bool wins;
};

class TrialAcceptRule : public testing::TestWithParam<AcceptCase> {};

TEST_P(TrialAcceptRule, LowerCostOrBothHalves) {
  const TrialResult best{1000, 800, 600};
  EXPECT_EQ(WinsTrial(GetParam().candidate, best), GetParam().wins);
}

INSTANTIATE_TEST_SUITE_P(Table, TrialAcceptRule,
                         testing::Values(AcceptCase{{999, 5000, 5000}, true},   // lower cost
                                         AcceptCase{{1000, 0, 0}, true},        // loses on cost, both halves
                                         AcceptCase{{5000, 399, 299}, true},
                                         AcceptCase{{5000, 400, 299}, false},  // a tie with the half is not below
                                         AcceptCase{{5000, 399, 300}, false},
                                         AcceptCase{{1000, 500, 100}, false}));

// The trials take four-vector chroma from the coder: the mean of the luma vectors, ties away from zero.
TEST(ModeDecision, FourVectorChromaRoundsTiesAwayFromZero) {
  struct Case {
    std::int16_t x[4];
    std::int16_t chroma;
  };
  for (const Case& c : {Case{{1, 1, 1, 0}, 1}, Case{{-1, -1, -1, 0}, -1}, Case{{1, 1, 0, 0}, 1},
                        Case{{-1, -1, 0, 0}, -1}, Case{{1, 0, 0, 0}, 0}, Case{{-6, -6, -6, -5}, -6}}) {
    const MotionVector luma[4] = {{c.x[0], 0}, {c.x[1], 0}, {c.x[2], 0}, {c.x[3], 0}};
    EXPECT_EQ(FourVectorChroma(luma).x, c.chroma) << c.x[0] << " " << c.x[1] << " " << c.x[2] << " " << c.x[3];
  }
}

TEST(ModeDecision, IntraScoreScaleByQuantizer) {
  EXPECT_EQ(IntraScoreScale(0), 128);
  EXPECT_EQ(IntraScoreScale(37), 128);
  EXPECT_EQ(IntraScoreScale(38), 126);
  EXPECT_EQ(IntraScoreScale(52), 94);
  EXPECT_EQ(IntraScoreScale(63), 32);
}

}  // namespace
}  // namespace vp6::test
