// The post-processing filters: the edge and band filters and the deringing at the quantizers where
// they stop acting, a one-band frame, the deringing chosen by block activity and level, in place
// against a separate destination, and the SIMD set against the plain one over random pictures.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "codecs/vp6/PostProcessFrame.h"
#include "codecs/vp6/tests/PixelSamples.h"

namespace vp6::test {
namespace {

const PostprocSlots kPlain = PostprocSet(RoutineSet::Plain);
const PostprocSlots kSimd = PostprocSet(RoutineSet::Sse2);

// Blocks of random levels with a little noise (edges between them flat or not), some blocks busy.
void FillBlocky(BorderedFrame& frame, std::mt19937& rng) {
  std::uniform_int_distribution<int> level(0, 255), noise(-2, 2), busy(0, 4);
  for (int p = 0; p < 3; ++p) {
    const int w = frame.PlaneWidth(p), h = frame.PlaneHeight(p);
    std::vector<int> bases((w / 8 + 1) * (h / 8 + 1));
    std::vector<bool> textured(bases.size());
    for (std::size_t i = 0; i < bases.size(); ++i) {
      bases[i] = level(rng);
      textured[i] = busy(rng) == 0;
    }
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c) {
        const std::size_t b = (r / 8) * (w / 8 + 1) + c / 8;
        const int v = textured[b] ? level(rng) : bases[b] + noise(rng);
        *frame.At(p, r, c) = static_cast<std::uint8_t>(std::clamp(v, 0, 255));
      }
  }
  ExtendBorders(frame);
}

BorderedFrame Frame(int width, int height) {
  BorderedFrame f;
  f.Allocate(width, height);
  return f;
}

// A copy with its own planes (a plain copy of the record would point into the original's).
BorderedFrame Clone(const BorderedFrame& from) {
  BorderedFrame f = Frame(from.width, from.height);
  CopyFrame(from, f);
  return f;
}

TEST(PostFilters, StopActingAtTheFinestQuantizers) {
  std::mt19937 rng(7);
  for (int q = 59; q <= 63; ++q) {
    SCOPED_TRACE(q);
    PostProcessRecord record;
    for (PostDeringFn dering : {PostDeringStrong_C, PostDeringMild_C}) {
      PixelArea area = RandomArea(rng), out = area;
      dering(record, area.Block(), out.Block(), PixelArea::kStride, q, PostDeringWeightLimits.data());
      EXPECT_EQ(out.pixels, area.pixels);
    }
    if (q < 61) continue;
    record.q = q;
    const std::int32_t* table = PostBuildLimitTable_C(record, PostDeblockLimits[q]);
    PixelArea area = RandomArea(rng), out = area;
    PostDeblockCols_C(record, out.Block(), PixelArea::kStride, table);
    PostDeblockRows_C(record, out.Block() + 2 * PixelArea::kStride, PixelArea::kStride, table);
    EXPECT_EQ(out.pixels, area.pixels);
  }
}

// A band of two blocks over one horizontal edge at q 63: a line with a step of 2 between two flat
// halves is still low-passed, a line with a larger step is left alone.
TEST(PostFilters, FlatLinesAreLowPassedWhileTheEdgeFilterRests) {
  constexpr int kStride = 16;
  std::vector<std::uint8_t> source(kStride * 16), destination(kStride * 16, 0);
  for (int r = 0; r < 16; ++r)
    for (int c = 0; c < kStride; ++c) source[r * kStride + c] = static_cast<std::uint8_t>(r < 8 ? 100 : c < 8 ? 102 : 140);
  PostProcessRecord record;
  record.q = 63;
  record.activity.assign(8, 0);
  PostBuildLimitTable_C(record, PostDeblockLimits[63]);
  PostFlatDeblockRows_C(record, source.data() + 8 * kStride, destination.data() + 8 * kStride, kStride, 1, 0,
                        PostFlatLimits());
  EXPECT_EQ(destination[7 * kStride + 0], (3 * 100 + 4 * 100 + 4 + 100 + 102 - 100 + 102 - 100 + 102 - 100) >> 3);
  EXPECT_NE(destination[8 * kStride + 0], 102);
  // Column 8 lies in the second block of the source band: not written by a one-block call.
  PostFlatDeblockRows_C(record, source.data() + 8 * kStride + 8, destination.data() + 8 * kStride + 8, kStride, 1, 0,
                        PostFlatLimits());
  EXPECT_EQ(destination[7 * kStride + 8], 100);
  EXPECT_EQ(destination[8 * kStride + 8], 140);
}

TEST(PostFilters, AOneBandPlaneFiltersOnlyItsVerticalEdges) {
  constexpr int kStride = 64, kBlocks = 4;
  std::mt19937 rng(3);
  std::vector<std::uint8_t> source(kStride * 8), destination(kStride * 8, 0);
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < kStride; ++c) source[r * kStride + c] = static_cast<std::uint8_t>(20 * (c / 8) + rng() % 2);
  PostProcessRecord record;
  record.q = 30;
  record.activity.assign(kBlocks * 2, 0);
  PostBuildLimitTable_C(record, PostDeblockLimits[record.q]);
  PostFlatDeblockPlane(kPlain, record, source.data(), destination.data(), kStride, 0, kBlocks, 1);
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < kBlocks * 8; ++c) {
      // The outer four columns lie on no line across an inner edge: copied.
      if (c < 4 || c >= kBlocks * 8 - 4) {
        EXPECT_EQ(destination[r * kStride + c], source[r * kStride + c]) << r << "," << c;
      }
    }
  EXPECT_NE(destination[8 - 1], source[8 - 1]);  // the edge at column 8 was smoothed
  for (int a : record.activity) EXPECT_EQ(a, 0);
}

// A whole frame one band high: the deringing that follows copies every block.
TEST(PostFilters, AOneBandFrameKeepsTheActivityAtZeroAndDeringingCopies) {
  std::mt19937 rng(5);
  BorderedFrame decoded = Frame(32, 8), post = Frame(32, 8);
  FillBlocky(decoded, rng);
  PostProcessRecord record;
  record.q = 20;
  record.level = 6;
  PostFlatDeblockFrame(kPlain, record, decoded, post);
  for (int a : record.activity) EXPECT_EQ(a, 0);
  const std::vector<std::uint8_t> before = post.buffer;
  PostDeringFrame(kPlain, record, post, post);
  EXPECT_EQ(post.buffer, before);
}

// Which deringing a block gets: a spy set records the strong and mild calls on block 0.
std::vector<char> g_calls;
const std::uint8_t* g_watched = nullptr;
void SpyStrong(const PostProcessRecord&, const std::uint8_t*, std::uint8_t* d, int, int, const std::int32_t*) {
  if (d == g_watched) g_calls.push_back('S');
}
void SpyMild(const PostProcessRecord&, const std::uint8_t*, std::uint8_t* d, int, int, const std::int32_t*) {
  if (d == g_watched) g_calls.push_back('M');
}

TEST(PostFilters, DeringingFollowsActivityAndLevel) {
  const struct {
    int level;
    int plane;
    int activity;
    int neighbour;  // of the block to the right (luma) or the other blocks (chroma)
    const char* calls;
  } cases[] = {
      {6, 0, 384, 0, ""},        {6, 0, 385, 0, "M"},        {6, 0, 2304, 0, "M"},       {6, 0, 2305, 0, "S"},
      {6, 0, 2880, 9000, "S"},   {6, 0, 2881, 5760, "S"},    {6, 0, 2881, 5761, "SSS"},  {2, 0, 2881, 5761, "S"},
      {3, 0, 2881, 5761, "S"},   {5, 0, 2881, 5761, "S"},    {9, 0, 2881, 5761, "SSS"},  {6, 1, 5761, 0, "SSS"},
      {5, 1, 5761, 0, "S"},      {6, 1, 5760, 0, "S"},       {6, 2, 384, 0, ""},         {6, 2, 2304, 0, "M"},
  };
  PostprocSlots spy = kPlain;
  spy.PostDeringStrong = SpyStrong;
  spy.PostDeringMild = SpyMild;
  BorderedFrame frame = Frame(32, 16);  // 8 luma blocks, 2 U, 2 V
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "level " << c.level << " plane " << c.plane << " activity " << c.activity);
    PostProcessRecord record;
    record.level = c.level;
    record.activity.assign(12, 0);
    const int first = c.plane == 0 ? 0 : c.plane == 1 ? 8 : 10;
    record.activity[first] = c.activity;
    record.activity[first + 1] = c.neighbour;
    g_watched = frame.At(c.plane, 0, 0);
    g_calls.clear();
    PostDeringFrame(spy, record, frame, frame);
    EXPECT_EQ(std::string(g_calls.begin(), g_calls.end()), c.calls);
  }
}

TEST(PostFilters, InPlaceDiffersFromASeparateDestination) {
  std::mt19937 rng(11);
  for (PostDeringFn dering : {PostDeringStrong_C, PostDeringMild_C}) {
    PostProcessRecord record;
    PixelArea area = RandomArea(rng), separate = area, inPlace = area;
    dering(record, area.Block(), separate.Block(), PixelArea::kStride, 0, PostDeringWeightLimits.data());
    dering(record, inPlace.Block(), inPlace.Block(), PixelArea::kStride, 0, PostDeringWeightLimits.data());
    EXPECT_NE(separate.pixels, inPlace.pixels);
  }
}

TEST(PostFilters, SimdSetMatchesThePlainSetOnWholeFrames) {
  std::mt19937 rng(13);
  for (int round = 0; round < 12; ++round) {
    const int q = static_cast<int>(rng() % 64);
    SCOPED_TRACE(q);
    BorderedFrame decoded = Frame(64, 48);
    FillBlocky(decoded, rng);
    BorderedFrame plain = Clone(decoded), simd = Clone(decoded);
    PostProcessRecord plainRecord, simdRecord;
    plainRecord.q = simdRecord.q = q;
    plainRecord.level = simdRecord.level = 6;
    PostDeblockFrame(kPlain, plainRecord, decoded, plain);
    PostDeblockFrame(kSimd, simdRecord, decoded, simd);
    EXPECT_EQ(plain.buffer, simd.buffer) << "deblock";
    EXPECT_NE(plain.buffer, decoded.buffer);
    PostFlatDeblockFrame(kPlain, plainRecord, decoded, plain);
    PostFlatDeblockFrame(kSimd, simdRecord, decoded, simd);
    EXPECT_EQ(plain.buffer, simd.buffer) << "flat deblock";
    EXPECT_EQ(plainRecord.activity, simdRecord.activity);
  }
}

TEST(PostFilters, SimdDeringingMatchesExceptWhereTheMildFilterSeesItsOwnOutput) {
  std::mt19937 rng(17);
  int mildDifferences = 0;
  for (PixelArea area : PixelAreas(rng, 40)) {
    for (int q : {0, 5, 12, 20, 30, 45, 50, 57}) {
      PostProcessRecord record;
      const std::pair<PostDeringFn, PostDeringFn> members[] = {{PostDeringStrong_C, PostDeringStrong_MMX},
                                                               {PostDeringStrong_C, PostDeringStrong_SSE2},
                                                               {PostDeringMild_C, PostDeringMild_MMX},
                                                               {PostDeringMild_C, PostDeringMild_SSE2}};
      for (auto [plain, simd] : members) {
        PixelArea a = area, b = area;
        plain(record, area.Block(), a.Block(), PixelArea::kStride, q, PostDeringWeightLimits.data());
        simd(record, area.Block(), b.Block(), PixelArea::kStride, q, PostDeringWeightLimits.data());
        ASSERT_EQ(a.pixels, b.pixels) << "separate destination, q " << q;
      }
      PixelArea strongPlain = area, strongSimd = area;
      PostDeringStrong_C(record, strongPlain.Block(), strongPlain.Block(), PixelArea::kStride, q,
                         PostDeringWeightLimits.data());
      PostDeringStrong_SSE2(record, strongSimd.Block(), strongSimd.Block(), PixelArea::kStride, q,
                            PostDeringWeightLimits.data());
      ASSERT_EQ(strongPlain.pixels, strongSimd.pixels) << "strong in place, q " << q;
      // Mild in place: in the first row (whose upper neighbours nobody wrote) the two differ only
      // at pixels whose left neighbour the plain member changed.
      PixelArea mildPlain = area, mildSimd = area;
      PostDeringMild_C(record, mildPlain.Block(), mildPlain.Block(), PixelArea::kStride, q,
                       PostDeringWeightLimits.data());
      PostDeringMild_SSE2(record, mildSimd.Block(), mildSimd.Block(), PixelArea::kStride, q,
                          PostDeringWeightLimits.data());
      for (int c = 0; c < 8; ++c) {
        const bool leftChanged = c > 0 && mildPlain.Block()[c - 1] != area.Block()[c - 1];
        const bool differs = mildPlain.Block()[c] != mildSimd.Block()[c];
        if (differs) ++mildDifferences;
        if (!leftChanged) {
          ASSERT_FALSE(differs) << "column " << c << ", q " << q;
        }
      }
    }
  }
  EXPECT_GT(mildDifferences, 0);
}

TEST(PostFilters, SelectionFollowsTheProcessor) {
  const struct {
    ryxds::CpuFeatureFlags features;
    PostDeringFn mild;
    PostAddNoiseFn noise;
  } cases[] = {{{0, 0, 0}, PostDeringMild_C, PostAddNoise_C},
               {{1, 0, 0}, PostDeringMild_MMX, PostAddNoise_MMX},
               {{0, 1, 0}, PostDeringMild_MMX, PostAddNoise_MMX},
               {{1, 1, 1}, PostDeringMild_SSE2, PostAddNoise_SSE2}};
  for (const auto& c : cases) {
    SelectPostprocRoutines(c.features);
    EXPECT_EQ(PostprocRoutines().PostDeringMild, c.mild);
    EXPECT_EQ(PostprocRoutines().PostAddNoise, c.noise);
    EXPECT_EQ(PostprocRoutines().PostBuildLimitTable == PostBuildLimitTable_C, c.mild == PostDeringMild_C);
  }
  SelectPostprocRoutines();
}

}  // namespace
}  // namespace vp6::test
