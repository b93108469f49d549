// The meter under concurrent use, for the thread sanitizer: a source pushing buffers a second of
// stream time apart into two connected channel pins while another thread changes the settings,
// and the graph started and stopped repeatedly.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "media/filters/tests/AudioLevelKit.h"
#include "media/framework/PcmMediaType.h"

namespace {

using lvtest::AudioLevelGraph;

TEST_F(AudioLevelGraph, SettersRaceNeitherTheWorkersNorTheStreamingThread) {
  std::vector<int16_t> samples;
  for (int i = 0; i < 2 * 200 * 20; ++i) samples.push_back(int16_t((i * 977) % 30000 - 15000));
  // 20 buffers, each one second of stream time after the last, so every one is measured.
  Build(ryxcommon::DS::PcmMediaType(2, 8000, 16), lvtest::Buffers(lvtest::Pcm16(samples), 200 * 4, 10'000'000), 2);
  std::atomic<bool> done{false};
  std::thread setter([&] {
    for (int i = 0; !done; ++i) {
      level->SetMeterFlags(i % 2, 0x103 ^ (i & 0x80));
      level->SetScaleBottom(i % 2, -40.0f - float(i % 20));
      level->SetZoneLevels(i % 2, -12.0f, -6.0f);
    }
  });
  for (int round = 0; round < 5; ++round) {
    ASSERT_EQ(control->Run(), S_OK);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(control->Stop(), S_OK);
  }
  done = true;
  setter.join();
  for (auto& recorder : recorders) EXPECT_GT(recorder->Frames().size(), 0u);
}

}  // namespace
