/*
 * Answers which sample rates and bit rates go with an audio format, from fixed lists, bit-rate
 * tables and, for AAC, a computed limit. A switch on the format code picks the source, and a
 * channel code or format without a branch ends in an empty result.
 */
#include "profile/AudioOptions.h"

#include "profile/OptionTables.h"
#include "profile/ProfileCodes.h"

namespace {

constexpr int kMp3Rates[] = {44100, 22050, 11025};
constexpr int kNellyMoserRates[] = {44100, 22050, 11025, 8000, 5512};
constexpr int kAacRates[] = {48000, 44100, 32000, 22050, 11025, 8000};
constexpr int kHeAacRates[] = {48000, 44100, 32000, 22050};

// Copies the table row into a vector of its own; an empty row becomes an empty vector.
std::vector<int> Listed(AudioBitrateTable table, int sampleRate) {
  const std::span<const int> rates = FindAudioBitrates(table, sampleRate);
  return std::vector<int>(rates.begin(), rates.end());
}

// Rates no higher than the 16-bit PCM input: 16 bits a sample per channel.
std::vector<int> AacAdmitted(int channels, int sampleRate) {
  // Mono at 8000 Hz gives 16 * 1 * 8000 = 128000 bit/s, so a rate of 128 would still pass and 129
  // would not. The long long constants keep both products out of int range trouble.
  const long long limit = 16LL * channels * sampleRate;
  std::vector<int> admitted;
  for (int rate : AacBitrates)
    if (rate * 1000LL <= limit) admitted.push_back(rate);
  return admitted;
}

}  // namespace

// The spans view constant arrays of static storage, so they stay valid after the return.
std::span<const int> AudioSampleRates(int audioFormat) {
  switch (audioFormat) {
    case kAudioFormatMp3: return kMp3Rates;
    case kAudioFormatNellyMoser: return kNellyMoserRates;
    case kAudioFormatAac: return kAacRates;
    case kAudioFormatHeAac: return kHeAacRates;
    default: return {};
  }
}

std::vector<int> AllowedAudioBitrates(int audioFormat, int channels, int sampleRate) {
  switch (audioFormat) {
    case kAudioFormatAac:
      // The channel code itself becomes the multiplier in the PCM limit, which therefore relies on
      // the mono and stereo codes being channel counts.
      if (channels == kChannelsMono || channels == kChannelsStereo) return AacAdmitted(channels, sampleRate);
      return {};
    case kAudioFormatHeAac:
      if (channels == kChannelsMono) return Listed(HeAacMonoBitrates, sampleRate);
      if (channels == kChannelsStereo) return Listed(HeAacStereoBitrates, sampleRate);
      if (channels == kChannelsParametricStereo) return Listed(HeAacParametricStereoBitrates, sampleRate);
      return {};
    case kAudioFormatMp3:
      if (channels == kChannelsMono) return Listed(Mp3MonoBitrates, sampleRate);
      if (channels == kChannelsStereo) return Listed(Mp3StereoBitrates, sampleRate);
      return {};
    case kAudioFormatNellyMoser:
      return channels == kChannelsMono ? Listed(NellymoserBitrates, sampleRate) : std::vector<int>();
    default:
      return {};
  }
}
