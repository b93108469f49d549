/*
 * Pins the sample rate index and the configuration bytes with fixed cases, then the refusals. The
 * byte tests go through Config, which returns just the bytes reported as written, so comparing
 * vectors checks length and content together.
 */
#include "media/framework/AacConfig.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<std::uint8_t> Config(int type, int rate, int channels, bool sbr = false, bool ps = false) {
  std::uint8_t buffer[1024];
  const int length = MakeAacAudioSpecificConfig(buffer, sizeof buffer, type, rate, channels, sbr, ps);
  return {buffer, buffer + length};
}

TEST(AacConfig, SampleRateIndexFollowsTheNominalRanges) {
  struct Case {
    int rate;
    // Neighbouring rates mark the edges of a range: 92017 still gives index 0, 92016 already 1.
    int index;
  } cases[] = {{96000, 0}, {92017, 0}, {92016, 1}, {88200, 1}, {75132, 1}, {75131, 2}, {64000, 2},
               {48000, 3}, {46009, 3}, {46008, 4}, {44100, 4}, {32000, 5}, {24000, 6}, {22050, 7},
               {16000, 8}, {12000, 9}, {11025, 10}, {9391, 10}, {9390, 11}, {8000, 11}, {1, 11}};
  for (const Case& c : cases) EXPECT_EQ(AacSampleRateIndex(c.rate), c.index) << c.rate;
}

TEST(AacConfig, BuildsTheTwoAndFiveByteForms) {
  using Bytes = std::vector<std::uint8_t>;
  // 0x12 0x10 reads as 00010 0100 0010 000: type 2, index 4 for 44100 Hz, 2 channels. With SBR the
  // next case carries index 7, the halved rate of 22050 Hz.
  EXPECT_EQ(Config(2, 44100, 2), (Bytes{0x12, 0x10}));
  EXPECT_EQ(Config(2, 44100, 2, true), (Bytes{0x13, 0x90, 0x56, 0xE5, 0xA0}));
  EXPECT_EQ(Config(2, 48000, 1), (Bytes{0x11, 0x88}));
  EXPECT_EQ(Config(2, 44100, 2, true, true), (Bytes{0x13, 0x88, 0x56, 0xE5, 0xA0})) << "parametric stereo: 1 channel";
  EXPECT_EQ(Config(2, 11025, 1, true), (Bytes{0x15, 0x08})) << "no core rate below 16 kHz: two-byte form";
  EXPECT_EQ(Config(2, 16000, 2, true).size(), 5u) << "16 kHz is the lowest rate with an SBR core";
  EXPECT_EQ(Config(2, 12000, 2, true).size(), 2u);
}

TEST(AacConfig, RefusesBadArgumentsAndZeroesTheBuffer) {
  std::uint8_t buffer[8];
  struct Case {
    // Each case spoils one argument of an otherwise accepted call, so a refusal points at that
    // argument.
    int size, type, rate, channels;
  } cases[] = {{4, 2, 44100, 2}, {8, 32, 44100, 2}, {8, 2, 0, 2}, {8, 2, -1, 2}, {8, 2, 44100, 0}, {8, 2, 44100, 15}};
  for (const Case& c : cases) {
    // Filled with 0xFF so that bytes left untouched by a refusal would show.
    std::fill(std::begin(buffer), std::end(buffer), 0xFF);
    EXPECT_EQ(MakeAacAudioSpecificConfig(buffer, c.size, c.type, c.rate, c.channels, false, false), 0);
    for (int i = 0; i < c.size; ++i) EXPECT_EQ(buffer[i], 0);
  }
  EXPECT_EQ(MakeAacAudioSpecificConfig(nullptr, 8, 2, 44100, 2, false, false), 0);
  buffer[0] = 0xFF;
  EXPECT_EQ(MakeAacAudioSpecificConfig(buffer, 0, 2, 44100, 2, false, false), 0);
  EXPECT_EQ(buffer[0], 0xFF) << "a size of 0 writes nothing";
}

}  // namespace
