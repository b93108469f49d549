// Two codec instances used at once from two threads, as two encoder workers use them, and opens and
// closes interleaved over threads against the one global set-up count.

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "codecs/vp6/tests/driver/DriverTestSupport.h"

namespace vp6::test {
namespace {

// Codes short generated clips through complete codec lifetimes and compares the resulting bytes
// between serial and threaded runs. CodeClip opens, configures, begins, codes and closes an
// instance of its own, so two concurrent calls share only what the driver keeps for the whole
// process. The second test puts just that shared part under load, with many short opens and
// closes.
constexpr int kWidth = 96, kHeight = 64, kFrames = 12;

std::vector<std::uint8_t> MovingPicture(int frame, int seed) {
  std::vector<std::uint8_t> picture(kWidth * kHeight * 3 / 2);
  for (int r = 0; r < kHeight; ++r)
    for (int c = 0; c < kWidth; ++c)
      picture[r * kWidth + c] = static_cast<std::uint8_t>((r * 3 + c * 5 + frame * 7 + seed * 40 + (r * c) % 17) & 0xFF);
  for (std::size_t i = kWidth * kHeight; i < picture.size(); ++i)
    picture[i] = static_cast<std::uint8_t>(128 + (static_cast<int>(i) + frame + seed) % 32);
  return picture;
}

// Every frame's bytes of one instance's single stream.
std::vector<std::vector<std::uint8_t>> CodeClip(int seed) {
  const DWORD_PTR id = OpenCodec();
  if (id == 0) return {};
  std::vector<std::uint8_t> record = FilterRecord(kWidth, kHeight);
  PutWord(record, 68, 30 + seed);
  SetState(id, record);
  const BITMAPINFOHEADER input = Header(kWidth, kHeight, MakeFourCC('I', '4', '2', '0'), 12);
  std::vector<std::vector<std::uint8_t>> frames;
  if (Send(id, ICM_COMPRESS_BEGIN, P(&input), 0) == 0) {
    CompressCall call(input, 1);
    for (int f = 0; f < kFrames; ++f) {
      const std::vector<std::uint8_t> picture = MovingPicture(f, seed);
      // The key frame asked for at frame 5 puts both a start and a restart of prediction into the
      // clip.
      if (call.Run(id, picture.data(), f == 5 ? AVIIF_KEYFRAME : 0) != 0) break;
      frames.push_back(call.Frame(0));
    }
    Send(id, ICM_COMPRESS_END);
  }
  CloseCodec(id);
  return frames;
}

TEST(Vp6DriverThreads, TwoInstancesOnTwoThreadsCodeAsOneAfterTheOther) {
  const auto serialA = CodeClip(0);
  const auto serialB = CodeClip(1);
  ASSERT_EQ(serialA.size(), static_cast<std::size_t>(kFrames));
  ASSERT_EQ(serialB.size(), static_cast<std::size_t>(kFrames));
  // The two clips must differ, or a mix-up of state between the instances could go unnoticed
  // below.
  ASSERT_NE(serialA, serialB);
  std::vector<std::vector<std::uint8_t>> parallelA, parallelB;
  std::thread a([&] { parallelA = CodeClip(0); });
  std::thread b([&] { parallelB = CodeClip(1); });
  a.join();
  b.join();
  EXPECT_EQ(parallelA, serialA);
  EXPECT_EQ(parallelB, serialB);
}

TEST(Vp6DriverThreads, InterleavedOpensAndClosesKeepTheCount) {
  const int before = Vp6GlobalSetupCount();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([] {
      for (int i = 0; i < 100; ++i) {
        const DWORD_PTR id = OpenCodec();
        // A refused open stays counted and is not closed here, so it would show in the final
        // comparison.
        if (id == 0) continue;
        std::int32_t off = 0;
        Send(id, VP6_SET_ALPHA, P(&off));
        CloseCodec(id);
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(Vp6GlobalSetupCount(), before);
}

}  // namespace
}  // namespace vp6::test
