// Clips whose modes and vectors the analysis pass chooses, decoded by ffmpeg's vp6f decoder: every
// frame must equal the encoder's reconstruction bit for bit and stay near the source.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "codecs/vp6/FrameAnalysis.h"
#include "codecs/vp6/MacroblockCoder.h"
#include "codecs/vp6/tests/coding/CodingTestSupport.h"

namespace vp6::test {
namespace {

// Frames and reconstructions have one entry per picture. Statistics have one fewer, because the
// key frame is not analysed.
struct Clip {
  std::vector<std::vector<std::uint8_t>> frames;
  std::vector<Picture> reconstructions;
  std::vector<AnalysisStatistics> statistics;
};

// A fixed clock: every reading 1000 ticks (microseconds) after the one before.
std::uint32_t g_ticks = 0;  // one thread reads it
// Depends on the shared g_ticks, so results repeat only if the counter is reset and the readings
// come in a fixed order. Threads would break that order, which is why they get StoppedClock.
std::uint32_t SteppingClock() { return g_ticks += 1000; }

// A clock that never moves, for threads: every band is always ahead of its budget.
std::uint32_t StoppedClock() { return 5000; }

struct ClipSetup {
  int slices = 1;
  bool threaded = false;
};

// Codes the pictures as one stream, first frame key and the rest inter, and collects what each
// step leaves behind. The stream state carries over from frame to frame, so the pictures must be
// passed in display order.
Clip CodeClip(const std::vector<Picture>& pictures, int width, int height, const AnalysisSettings& settings,
              int quantizerIndex, int version, int profile, ClipSetup setup = {}) {
  StreamContexts contexts;
  StartStreams(contexts, {width, height, 1, setup.slices, setup.threaded, version, profile, false, false});
  StreamContext& context = contexts.First(0);
  // Without this reset a second run would start from later clock readings than the first.
  g_ticks = 0;
  for (StreamContext& c : contexts.contexts) c.clock = {setup.threaded ? StoppedClock : SteppingClock, 1};
  StreamState& stream = *context.state;
  FrameHeaderFields& header = stream.bitstream.header;
  header.loopFilter = profile != 0;
  StandInQuantizerControl control;
  std::vector<FrameAnalysis> analyses;
  std::vector<std::uint64_t> intraSums, bestSums;
  Clip clip;
  for (std::size_t frame = 0; frame < pictures.size(); ++frame) {
    header.keyFrame = frame == 0;
    header.quantizerIndex = quantizerIndex;
    HandOverPicture(contexts, AsPlanar(pictures[frame]));
    // A key frame does not predict from earlier frames, so there are no vectors to search for.
    if (!header.keyFrame) {
      // Has to come after the picture is handed over and before EncodeFrames, which codes the
      // modes and vectors chosen here.
      AnalyzeFrames(contexts, analyses, settings, setup.slices > 1, intraSums, bestSums);
      clip.statistics.push_back(analyses[0].statistics);
    }
    // An ASSERT cannot be used here, since it returns without a value and this function returns a
    // Clip.
    EXPECT_EQ(EncodeFrames(contexts, control), 0);
    clip.frames.push_back(FrameBytes(stream));
    // Read straight after encoding, while the stream's last frame is still the reconstruction of
    // this picture; the next frame replaces it.
    clip.reconstructions.push_back(FramePicture(stream.last));
  }
  return clip;
}

struct ClipCase {
  const char* name;
  const char* source;
  int quickCompress;
  int profile;
  int slices;  // threaded when more than one
  double psnrFloor;  // luma, dB, every frame
};

// GoogleTest finds this by name and prints the case's name instead of its raw bytes.
void PrintTo(const ClipCase& c, std::ostream* os) { *os << c.name; }

class AnalysedClipPeer : public testing::TestWithParam<ClipCase> {};

TEST_P(AnalysedClipPeer, SixtyFramesDecodeToTheReconstructions) {
  const ClipCase& c = GetParam();
  constexpr int kFrames = 60, kWidth = 640, kHeight = 480, kIndex = 40;
  const std::vector<Picture> pictures = LavfiPictures(c.source, kWidth, kHeight, kFrames);
  ASSERT_EQ(pictures.size(), static_cast<std::size_t>(kFrames));
  AnalysisSettings settings;
  settings.quickCompress = c.quickCompress;
  // Profile 0 is coded as version 6, the other profiles as version 8. More than one slice also
  // turns threads on.
  const Clip clip = CodeClip(pictures, kWidth, kHeight, settings, kIndex, c.profile == 0 ? 6 : 8, c.profile,
                             {c.slices, c.slices > 1});

  std::size_t bytes = 0;
  // Starts above the PSNR expected of any lossy frame, so the minimum comes from the clip.
  double lowest = 99;
  for (std::size_t i = 0; i < clip.frames.size(); ++i) {
    bytes += clip.frames[i].size();
    lowest = std::min(lowest, Psnr(clip.reconstructions[i].y, pictures[i].y));
  }
  std::uint32_t newVectors = 0, fourVectorOrNear = 0;
  for (const AnalysisStatistics& s : clip.statistics) {
    newVectors += s.newVectors;
    fourVectorOrNear += s.modeCounts[kInterFourVector] + s.modeCounts[kInterNearest] + s.modeCounts[kInterNear];
  }
  std::printf("%s: %zu bytes, lowest luma PSNR %.2f dB, %u new vectors, %u four-vector/nearest/near\n", c.name, bytes,
              lowest, newVectors, fourVectorOrNear);
  EXPECT_GT(lowest, c.psnrFloor);
  EXPECT_GT(newVectors, 0u);  // the clips move

  // The case name keeps the files apart when several cases run at once.
  const std::string path = TestFilePath(std::string("vp6_analysis_") + c.name + ".flv");
  WriteFlv(path, clip.frames);
  const std::vector<Picture> decoded = DecodeWithFfmpeg(path, kWidth, kHeight);
  // Removed before the checks below, so a failed decode leaves no file behind; set VP6_KEEP to any
  // value to keep it.
  if (!std::getenv("VP6_KEEP")) std::remove(path.c_str());
  ASSERT_EQ(decoded.size(), clip.reconstructions.size());
  for (std::size_t i = 0; i < decoded.size(); ++i) {
    // Comparing inside EXPECT_TRUE reports just the plane and frame rather than dumping samples.
    EXPECT_TRUE(decoded[i].y == clip.reconstructions[i].y) << "luma of frame " << i;
    EXPECT_TRUE(decoded[i].u == clip.reconstructions[i].u) << "U of frame " << i;
    EXPECT_TRUE(decoded[i].v == clip.reconstructions[i].v) << "V of frame " << i;
  }
}

// The names become part of the test names, so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Levels, AnalysedClipPeer,
    testing::Values(ClipCase{"MandelbrotLevel0", "mandelbrot", 0, 0, 1, 35.0},
                    ClipCase{"Testsrc2Level0Advanced", "testsrc2", 0, 3, 1, 35.0},
                    ClipCase{"MandelbrotLevel1", "mandelbrot", 1, 0, 1, 35.0},
                    ClipCase{"Testsrc2Level1", "testsrc2", 1, 0, 1, 35.0},
                    ClipCase{"MandelbrotLevel2", "mandelbrot", 2, 0, 1, 35.0},
                    ClipCase{"Testsrc2Level2Advanced", "testsrc2", 2, 3, 1, 35.0},
                    ClipCase{"MandelbrotLevel1Slices", "mandelbrot", 1, 0, 3, 35.0},
                    ClipCase{"Testsrc2Level2Slices", "testsrc2", 2, 3, 4, 35.0}),
    [](const testing::TestParamInfo<ClipCase>& info) { return std::string(info.param.name); });

TEST(AnalysedClip, InjectedClockGivesTheSameStreamOnEveryRun) {
  constexpr int kWidth = 320, kHeight = 240;
  const std::vector<Picture> pictures = LavfiPictures("testsrc2", kWidth, kHeight, 8);
  ASSERT_EQ(pictures.size(), 8u);
  AnalysisSettings settings;
  settings.quickCompress = 2;
  // Each setup is compared with itself only. Different slice counts may give different streams,
  // and the threaded setup must repeat whatever order its threads run in.
  for (const ClipSetup setup : {ClipSetup{1, false}, ClipSetup{3, false}, ClipSetup{3, true}}) {
    const Clip first = CodeClip(pictures, kWidth, kHeight, settings, 30, 6, 0, setup);
    const Clip second = CodeClip(pictures, kWidth, kHeight, settings, 30, 6, 0, setup);
    EXPECT_TRUE(first.frames == second.frames) << setup.slices << " slices, threaded " << setup.threaded;
  }
}

}  // namespace
}  // namespace vp6::test
