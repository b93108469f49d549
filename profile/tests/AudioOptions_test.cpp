/*
 * Pins the sample rates and bit rates offered for the audio formats as exact lists, largest value
 * first. Both tests walk a table of cases and name the failing one, so an entry that is added,
 * dropped or moved shows up with its format.
 */
#include "profile/AudioOptions.h"

#include <gtest/gtest.h>

#include "profile/ProfileCodes.h"

namespace {

using Rates = std::vector<int>;

TEST(AudioSampleRates, ListOfEachFormat) {
  const struct {
    int format;
    Rates rates;
  } cases[] = {
      {kAudioFormatMp3, {44100, 22050, 11025}},
      {kAudioFormatNellyMoser, {44100, 22050, 11025, 8000, 5512}},
      {kAudioFormatAac, {48000, 44100, 32000, 22050, 11025, 8000}},
      {kAudioFormatHeAac, {48000, 44100, 32000, 22050}},
      {kAudioFormatUnknown, {}},
      {0, {}},
  };
  for (const auto& c : cases) {
    const auto rates = AudioSampleRates(c.format);
    // Copying through iterators compares the values in order, whatever sequence type the function
    // returns.
    EXPECT_EQ(Rates(rates.begin(), rates.end()), c.rates) << "format " << c.format;
  }
}

struct BitrateCase {
  int format, channels, sampleRate;
  Rates allowed;
};

TEST(AllowedAudioBitrates, ByFormatChannelsAndSampleRate) {
  // The full AAC list, which mono at 22050 reaches. Lower rates only cut its top: at 8000 stereo
  // starts at 256 and mono at 128, at 5512 stereo starts at 160 and mono at 80.
  const Rates aacAll{320, 256, 224, 192, 160, 128, 112, 96, 80, 64, 56, 48, 40, 32, 28, 24, 20, 16};
  const BitrateCase cases[] = {
      {kAudioFormatAac, kChannelsStereo, 8000, {256, 224, 192, 160, 128, 112, 96, 80, 64, 56, 48, 40, 32, 28, 24, 20, 16}},
      {kAudioFormatAac, kChannelsMono, 8000, {128, 112, 96, 80, 64, 56, 48, 40, 32, 28, 24, 20, 16}},
      {kAudioFormatAac, kChannelsMono, 22050, aacAll},
      {kAudioFormatAac, kChannelsMono, 5512, {80, 64, 56, 48, 40, 32, 28, 24, 20, 16}},
      {kAudioFormatAac, kChannelsStereo, 5512, {160, 128, 112, 96, 80, 64, 56, 48, 40, 32, 28, 24, 20, 16}},
      {kAudioFormatAac, kChannelsParametricStereo, 44100, {}},
      {kAudioFormatHeAac, kChannelsStereo, 44100, {96, 80, 64, 56, 48, 40, 32}},
      {kAudioFormatHeAac, kChannelsParametricStereo, 22050, {48, 40, 32, 28, 24, 20, 16, 14, 12, 10}},
      {kAudioFormatHeAac, kChannelsMono, 8000, {}},
      {kAudioFormatMp3, kChannelsMono, 11025, {20, 18}},
      {kAudioFormatMp3, kChannelsStereo, 11025, {32, 24, 20}},
      {kAudioFormatMp3, kChannelsParametricStereo, 44100, {}},
      {kAudioFormatMp3, kChannelsMono, 48000, {}},
      {kAudioFormatNellyMoser, kChannelsMono, 22050, {44}},
      {kAudioFormatNellyMoser, kChannelsStereo, 22050, {}},
      {kAudioFormatUnknown, kChannelsMono, 22050, {}},
  };
  // Combinations that are not offered, such as MP3 at 48000 or HE-AAC mono at 8000, must give an
  // empty list.
  for (const auto& c : cases)
    EXPECT_EQ(AllowedAudioBitrates(c.format, c.channels, c.sampleRate), c.allowed)
        << "format " << c.format << " channels " << c.channels << " at " << c.sampleRate;
}

}  // namespace
