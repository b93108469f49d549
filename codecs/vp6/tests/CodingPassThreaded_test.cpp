// The threaded coding pass (slices coded in three phases) against the serial pass: the same
// bitstreams, and every stream decodes in ffmpeg to its reconstruction.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "codecs/vp6/tests/coding/CodingTestSupport.h"

namespace vp6::test {
namespace {

// 176x144 is 11 by 9 macroblocks, so up to four slices still get at least two rows each, and
// vectors have slice edges to cross.
constexpr int kWidth = 176, kHeight = 144, kFrames = 8, kStreams = 3;
constexpr int kGoldenFrame = 4;

struct Coded {
  std::vector<std::vector<std::vector<std::uint8_t>>> frames;  // [stream][frame]
  std::vector<std::vector<Picture>> reconstructions;
};

// Key frame, then inter frames with mixed modes (vectors reach across slice edges), a golden
// refresh, then golden modes; stream s codes at index 20 + 20 s.
Coded Encode(const std::vector<Picture>& pictures, int profile, int slices, bool threaded) {
  StreamContexts contexts;
  // Only the slice count and threading differ between the runs that are compared; version and
  // profile go together, 8 with 3 and 6 with 0.
  StartStreams(contexts, {kWidth, kHeight, kStreams, slices, threaded, profile ? 8 : 6, profile, false, false});
  StandInQuantizerControl control;
  Coded coded;
  coded.frames.resize(kStreams);
  coded.reconstructions.resize(kStreams);
  for (int frame = 0; frame < kFrames; ++frame) {
    // Every stream's header and modes must be ready first, because the single hand-over and
    // EncodeFrames call below serve all streams at once. Their indices are 20, 40 and 60.
    for (int s = 0; s < kStreams; ++s) {
      StreamState& stream = *contexts.First(s).state;
      FrameHeaderFields& header = stream.bitstream.header;
      header.keyFrame = frame == 0;
      header.quantizerIndex = 20 + 20 * s;
      header.goldenRefresh = frame == kGoldenFrame;
      header.loopFilter = profile != 0;
      header.filter.mode = profile != 0 ? 1 : 0;
      // Golden modes start at frame 5. Frame 4 carries the refresh and is still coded with mixed
      // modes, so the golden frame they use differs from the key frame.
      if (!header.keyFrame)
        WriteTestModes(stream.bitstream.grid, frame > kGoldenFrame ? TestModes::kGolden : TestModes::kMixed, frame);
    }
    HandOverPicture(contexts, AsPlanar(pictures[frame]));
    EncodeFrames(contexts, control);
    for (int s = 0; s < kStreams; ++s) {
      const StreamState& stream = *contexts.First(s).state;
      // Bytes and picture are taken out after each frame, as the next one is coded into the same
      // stream state.
      coded.frames[s].push_back(FrameBytes(stream));
      coded.reconstructions[s].push_back(FramePicture(stream.last));
    }
  }
  return coded;
}

class ThreadedPass : public testing::TestWithParam<int> {};

TEST_P(ThreadedPass, SlicesGiveTheSerialBitstreamsAndDecodeToTheReconstruction) {
  const int profile = GetParam();
  const std::vector<Picture> pictures = LavfiPictures("testsrc2", kWidth, kHeight, kFrames);
  ASSERT_EQ(pictures.size(), static_cast<std::size_t>(kFrames));
  // The serial pass with one slice is the yardstick. The loop also runs one slice threaded, which
  // separates a threading fault from a slicing fault.
  const Coded serial = Encode(pictures, profile, 1, false);
  for (int slices = 1; slices <= 4; ++slices) {
    const Coded threaded = Encode(pictures, profile, slices, true);
    for (int s = 0; s < kStreams; ++s) {
      for (int frame = 0; frame < kFrames; ++frame)
        EXPECT_TRUE(threaded.frames[s][frame] == serial.frames[s][frame])
            << slices << " slices, stream " << s << ", frame " << frame;
      // Profile, slice count and stream are all in the name, so no two decodes of this test share
      // a file.
      const std::string path = TestFilePath("vp6_threaded_" + std::to_string(profile) + "_" +
                               std::to_string(slices) + "_" + std::to_string(s) + ".flv");
      WriteFlv(path, threaded.frames[s]);
      const std::vector<Picture> decoded = DecodeWithFfmpeg(path, kWidth, kHeight);
      std::remove(path.c_str());
      ASSERT_EQ(decoded.size(), static_cast<std::size_t>(kFrames));
      for (int frame = 0; frame < kFrames; ++frame)
        EXPECT_TRUE(decoded[frame] == threaded.reconstructions[s][frame])
            << slices << " slices, stream " << s << ", frame " << frame;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Profiles, ThreadedPass, testing::Values(0, 3),
                         [](const testing::TestParamInfo<int>& info) {
                           return info.param == 0 ? std::string("Simple") : std::string("Advanced");
                         });

}  // namespace
}  // namespace vp6::test
