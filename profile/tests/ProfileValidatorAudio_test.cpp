/*
 * Feeds the validator profiles with one audio combination at a time and compares its return value,
 * its message texts and, in some cases, the repaired field. A case pairs a lambda that changes the
 * profile with a mode. In strict mode a bad value is expected to give 1 and the bare message; in
 * repair mode it gives 0, a message naming the replacement, and a profile that holds it.
 */
#include <gtest/gtest.h>

#include "profile/tests/ValidatorCases.h"

using namespace validatortest;

namespace {

// Also sets the video format, because the audio format is judged against it. The lambda copies the
// pointers and not the text, so pass literals, which outlive the case tables.
auto Audio(int videoFormat, int format, int channels, const char16_t* sampleRate, const char16_t* bitrate) {
  return [=](EncodingProfile& p) {
    p.videoFormat = videoFormat;
    p.audioFormat = format;
    p.audioChannels = channels;
    p.audioSampleRate = sampleRate;
    p.audioDataRate = bitrate;
  };
}

// Audio runs first, then video is switched off. That is why AAC passes here although the format
// stays VP6, a pair refused while video is on.
auto AudioOnly(int format, int channels, const char16_t* sampleRate, const char16_t* bitrate) {
  return [=](EncodingProfile& p) {
    Audio(kVideoFormatVP6, format, channels, sampleRate, bitrate)(p);
    p.videoEnabled = false;
  };
}

auto BitrateIs(const char16_t* expected) {
  return [=](const EncodingProfile& p) { EXPECT_EQ(p.audioDataRate, expected); };
}

auto FormatIs(int expected) {
  return [=](const EncodingProfile& p) { EXPECT_EQ(p.audioFormat, expected); };
}

std::u16string Unsupported(int rate) {
  return u"Audio bit rate " + Utf8ToUtf16(std::to_string(rate)) +
         u" Kbps is not supported by selected sample rate and audio format combination.";
}

// The repair text is the strict text with a sentence added, so a change of wording in Unsupported
// reaches both modes.
std::u16string Nearest(int rate, int nearest) {
  return Unsupported(rate) + u" Lumivex will use the nearest supported bitrate " + Utf8ToUtf16(std::to_string(nearest)) +
         u" Kbps.";
}

// The repaired format depends on the video format: MP3 for H.264, NellyMoser for VP6. The other
// values must also suit the format after the repair, such as 88 for NellyMoser, or a bit rate
// message would follow the expected one.
TEST_F(ValidatorTest, CheckAudioFormats) {
  const std::u16string mismatch = u"Specified audio format is not a valid format for selected video format.";
  const std::u16string repaired = mismatch + u" Using the audio format that is supported for selected video format.";
  const Case cases[] = {
      {"an unknown format, strict", Audio(kVideoFormatVP6, kAudioFormatUnknown, kChannelsMono, u"22050", u"48"),
       kStrict, 1, {u"The specified audio format is not valid."}},
      {"H.264 with NellyMoser", Audio(kVideoFormatH264, kAudioFormatNellyMoser, kChannelsStereo, u"44100", u"96"),
       kRepair, 0, {repaired}, FormatIs(kAudioFormatMp3)},
      {"VP6 with AAC", Audio(kVideoFormatVP6, kAudioFormatAac, kChannelsMono, u"44100", u"88"), kRepair, 0, {repaired},
       FormatIs(kAudioFormatNellyMoser)},
      {"VP6 with AAC, strict", Audio(kVideoFormatVP6, kAudioFormatAac, kChannelsMono, u"44100", u"64"), kStrict, 1,
       {mismatch}},
      {"H.264 with HE-AAC", Audio(kVideoFormatH264, kAudioFormatHeAac, kChannelsStereo, u"44100", u"96"), kStrict, 0,
       {}},
      {"audio without video takes AAC", AudioOnly(kAudioFormatAac, kChannelsStereo, u"44100", u"128"), kStrict, 0, {}},
  };
  for (const Case& c : cases) Run(c);
}

// The allowed rates depend on format, channels and sample rate: at 8000 Hz AAC takes 256 in stereo
// but refuses 160 in mono. An empty text first becomes 48, which MP3 stereo at 44100 Hz lacks, so
// a second message moves it to 96. Twenty digits are held at 2147483647, the int maximum, and end
// at 224. For 19, both 18 and 20 are 1 away, and the earlier in the list wins.
TEST_F(ValidatorTest, CheckAudioBitrate) {
  const Case cases[] = {
      {"AAC stereo at 8000 Hz allows 256", AudioOnly(kAudioFormatAac, kChannelsStereo, u"8000", u"256"), kStrict, 0, {}},
      {"AAC stereo at 8000 Hz: 320 becomes 256", AudioOnly(kAudioFormatAac, kChannelsStereo, u"8000", u"320"), kRepair,
       0, {Nearest(320, 256)}, BitrateIs(u"256")},
      {"AAC mono at 8000 Hz refuses 160", AudioOnly(kAudioFormatAac, kChannelsMono, u"8000", u"160"), kStrict, 1,
       {Unsupported(160)}},
      {"AAC mono at 8000 Hz: 150 becomes 128", AudioOnly(kAudioFormatAac, kChannelsMono, u"8000", u"150"), kRepair, 0,
       {Nearest(150, 128)}, BitrateIs(u"128")},
      {"HE-AAC stereo at 44100 Hz: 128 becomes 96",
       Audio(kVideoFormatH264, kAudioFormatHeAac, kChannelsStereo, u"44100", u"128"), kRepair, 0, {Nearest(128, 96)},
       BitrateIs(u"96")},
      {"MP3 mono at 11025 Hz: 19 becomes 20, the first of equals",
       Audio(kVideoFormatVP6, kAudioFormatMp3, kChannelsMono, u"11025", u"19"), kRepair, 0, {Nearest(19, 20)},
       BitrateIs(u"20")},
      {"NellyMoser at 22050 Hz: 32 becomes 44",
       Audio(kVideoFormatVP6, kAudioFormatNellyMoser, kChannelsMono, u"22050", u"32"), kRepair, 0, {Nearest(32, 44)},
       BitrateIs(u"44")},
      {"96.5 with its two full stops", Audio(kVideoFormatVP6, kAudioFormatMp3, kChannelsStereo, u"44100", u"96.5"),
       kRepair, 0, {u"Decimal value provided for Audio Bitrate.. Truncating to its integer value i.e. 96"},
       BitrateIs(u"96")},
      {"a decimal, strict", Audio(kVideoFormatVP6, kAudioFormatMp3, kChannelsStereo, u"44100", u"96.5"), kStrict, 1,
       {u"Decimal value provided for Audio Bitrate. Expected Integer type."}},
      {"an empty bit rate", Audio(kVideoFormatVP6, kAudioFormatMp3, kChannelsStereo, u"44100", u""), kRepair, 0,
       {u"Value provided for Audio Bitrate is either empty or incorrect. Setting it to default value of 48 Kbps",
        Nearest(48, 96)},
       BitrateIs(u"96")},
      {"an empty bit rate, strict", Audio(kVideoFormatVP6, kAudioFormatMp3, kChannelsStereo, u"44100", u"-1"), kStrict,
       1, {u"Value provided for Audio Bitrate is either empty or incorrect"}},
      {"twenty digits are never in a list",
       Audio(kVideoFormatVP6, kAudioFormatMp3, kChannelsStereo, u"44100", u"99999999999999999999"), kRepair, 0,
       {Nearest(2147483647, 224)}, BitrateIs(u"224")},
  };
  for (const Case& c : cases) Run(c);
}

}  // namespace
