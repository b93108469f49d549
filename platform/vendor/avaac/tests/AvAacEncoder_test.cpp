// libavcodec's AAC encoder behind our layer: what it refuses, the rate it lowers, and that a
// drained stream gives back a frame for every frame that went in.
#include "platform/vendor/avaac/AvAacEncoder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using lvvendor::AvAacEncoder;

TEST(AvAacEncoderTest, RefusesWhatTheEncoderCannotTake) {
  const struct {
    int rate, channels, bitRate;
  } cases[] = {{44100, 3, 128000}, {44100, 0, 128000}, {0, 2, 128000}, {-44100, 1, 48000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.channels) + " channels");
    AvAacEncoder encoder;
    std::string error;
    EXPECT_FALSE(encoder.Open(c.rate, c.channels, c.bitRate, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(encoder.IsOpen());
    EXPECT_TRUE(encoder.AudioSpecificConfig().empty());
  }
}

TEST(AvAacEncoderTest, KeepsAReachableRateAndLowersAnUnreachableOne) {
  AvAacEncoder encoder;
  std::string error;
  ASSERT_TRUE(encoder.Open(22050, 1, 48000, &error)) << error;
  EXPECT_EQ(encoder.BitRate(), 48000);
  ASSERT_TRUE(encoder.Open(22050, 1, 1024000, &error)) << error;
  EXPECT_GT(encoder.BitRate(), 0);
  EXPECT_LT(encoder.BitRate(), 1024000);
}

TEST(AvAacEncoderTest, DrainingGivesOneFrameMoreThanWentIn) {
  // The encoder's delay is one frame: n frames of input come out as n + 1 frames.
  AvAacEncoder encoder;
  std::string error;
  ASSERT_TRUE(encoder.Open(44100, 2, 128000, &error)) << error;
  std::vector<std::int16_t> pcm(AvAacEncoder::kFrameSamples * 2);
  std::vector<std::vector<std::uint8_t>> packets;
  for (int frame = 0; frame < 10; ++frame) {
    for (std::size_t n = 0; n < pcm.size(); ++n)
      pcm[n] = std::int16_t(8000 * std::sin(double(frame * 1024 + int(n / 2)) * 0.06));
    ASSERT_TRUE(encoder.Encode(pcm.data(), AvAacEncoder::kFrameSamples, &packets));
  }
  ASSERT_TRUE(encoder.Encode(pcm.data(), 100, &packets));
  EXPECT_FALSE(encoder.Encode(pcm.data(), AvAacEncoder::kFrameSamples + 1, &packets));
  ASSERT_TRUE(encoder.Drain(&packets));
  EXPECT_EQ(packets.size(), 12u);
  for (const auto& packet : packets) EXPECT_FALSE(packet.empty());
}

}  // namespace
