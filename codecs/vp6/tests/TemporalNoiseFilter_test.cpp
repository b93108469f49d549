/*
 * Checks the filter object that owns the history and splits a picture among workers. Whole
 * sequences are run through fresh filters with different partition counts and must come out
 * identical, because the split may not influence any pixel. Create has to come before Run for
 * filtering to happen, and ResetHistory starts a new sequence on the same object.
 */
#include "codecs/vp6/TemporalNoiseFilter.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace vp6 {
namespace {

std::vector<std::vector<std::uint8_t>> Frames(std::size_t size, int count) {
  // The fixed seed makes the sequence repeatable. The frames share one picture and differ by noise
  // of at most 4 per pixel, small enough for the filter to average.
  std::mt19937 rng(9);
  std::vector<std::vector<std::uint8_t>> frames(static_cast<std::size_t>(count), std::vector<std::uint8_t>(size));
  std::uniform_int_distribution<int> base(0, 255), noise(-4, 4);
  std::vector<int> picture(size);
  for (auto& p : picture) p = base(rng);
  for (auto& frame : frames)
    for (std::size_t k = 0; k < size; ++k) frame[k] = static_cast<std::uint8_t>(std::clamp(picture[k] + noise(rng), 0, 255));
  return frames;
}

// The filtered frames of one filter run over `frames`.
std::vector<std::vector<std::uint8_t>> Filtered(std::vector<std::vector<std::uint8_t>> frames, int partitions,
                                                bool negativeStride) {
  TemporalNoiseFilter filter;
  EXPECT_TRUE(filter.Create(frames.front().size()));
  // The by-value copy is filtered in place, so the caller's frames stay available as input for
  // another run. One filter serves the whole sequence, since its history links the frames.
  for (auto& frame : frames) filter.Run(frame.data(), frame.size(), 3, partitions, negativeStride);
  EXPECT_EQ(filter.FrameCounter(), frames.size());
  return frames;
}

TEST(TemporalNoiseFilter, ThreadedRunEqualsSingleThreadRun) {
  // 176x144 4:2:0 plus an odd size whose last chunk is longer than the others.
  for (std::size_t size : {std::size_t{176 * 144 * 3 / 2}, std::size_t{12345}}) {
    const auto frames = Frames(size, 9);
    const auto single = Filtered(frames, 1, true);
    // Without this check, a filter that did nothing would pass the comparisons below.
    EXPECT_NE(single, frames);
    for (int partitions : {2, 3, 4, 8}) EXPECT_EQ(Filtered(frames, partitions, false), single) << partitions;
  }
}

TEST(TemporalNoiseFilter, PartitionsZeroRunsOneWorker) {
  const auto frames = Frames(3000, 4);
  EXPECT_EQ(Filtered(frames, 0, false), Filtered(frames, 1, true));
}

TEST(TemporalNoiseFilter, ResetMakesTheNextFrameFirst) {
  auto frames = Frames(640, 3);
  TemporalNoiseFilter filter;
  ASSERT_TRUE(filter.Create(640));
  filter.Run(frames[0].data(), 640, 5, 2, false);
  filter.Run(frames[1].data(), 640, 5, 2, false);
  filter.ResetHistory();
  // The copy is needed because Run overwrites the frame. After the reset the frame must come out
  // unchanged, although two earlier frames had filled the history.
  const auto fresh = frames[2];
  filter.Run(frames[2].data(), 640, 5, 2, false);
  EXPECT_EQ(frames[2], fresh);
}

TEST(TemporalNoiseFilter, RunWithoutCreateLeavesThePicture) {
  TemporalNoiseFilter filter;
  std::vector<std::uint8_t> picture(64, 7);
  filter.Run(picture.data(), picture.size(), 3, 2, false);
  EXPECT_EQ(picture, std::vector<std::uint8_t>(64, 7));
  ASSERT_TRUE(filter.Create(64));
  filter.Destroy();
  EXPECT_FALSE(filter.Created());
}

}  // namespace
}  // namespace vp6
