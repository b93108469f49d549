// The audio input chain of the source graph: the rate and channel count asked of a device that
// cannot give the wanted format, the resampler's output, and the audio that reaches the meters.
#include <gtest/gtest.h>

#include "engine/tests/PreviewProbes.h"
#include "engine/tests/SourceGraphFixture.h"
#include "platform/dshow/tests/DShowTestKit.h"

namespace lvtest {
namespace {

struct ChainCase {
  const char* title;
  AudioDeviceProfile device;
  WORD sampleRate;
  WORD channels;
  Wave asked;      // of the device
  Wave delivered;  // by the resampler
};

TEST_F(SourceGraphTest, ADeviceWithoutTheWantedFormatGetsTheNearestAndAResampler) {
  // A higher rate is preferred to a lower one: for 44100 the device is asked for 48000 and not
  // 22050. Only when nothing lies above, as for 48000 on the second device, is the largest rate
  // below taken.
  const ChainCase cases[] = {
      {"the next rate above", MicrophoneProfile({8000, 22050, 48000}, {2}), 44100, 2, {48000, 2}, {44100, 2}},
      {"the largest rate below", MicrophoneProfile({8000, 22050, 44100}, {2}), 48000, 2, {44100, 2}, {48000, 2}},
      {"the other channel count", MicrophoneProfile({22050}, {1}), 44100, 2, {22050, 1}, {44100, 2}},
      {"stereo for mono", MicrophoneProfile({32000}, {2}), 22050, 1, {32000, 2}, {22050, 1}},
  };
  int index = 0;
  for (const ChainCase& c : cases) {
    SCOPED_TRACE(c.title);
    // Gives each case a name of its own, "Microphone A" to "Microphone D", so the settings cannot
    // pick the device of an earlier case.
    const std::u16string name = u"Microphone " + std::u16string(1, char16_t(u'A' + index++));
    AddMicrophone(name, c.device);
    settings.audiodevice = name;
    settings.sampleRate = c.sampleRate;
    settings.channels = c.channels;
    const BuildResult result = Build();
    ASSERT_EQ(result.hr, 0);
    // The audio result is written on failure only; a good build leaves the initial value in it.
    EXPECT_EQ(result.audio, kUntouched);
    EXPECT_EQ(ConnectedWave(Find(u"AUDIO SOURCE"), u"Capture"), c.asked);
    EXPECT_EQ(ConnectedWave(Find(u"Audio Resampler"), u"Output"), c.delivered);
    const std::set<std::string> topology = Topology();
    EXPECT_EQ(topology.count("AUDIO SOURCE.Capture>Audio Resampler.In"), 1u);
    // The pin looked up as "Output" above appears under the name "PCM" in the topology.
    EXPECT_EQ(topology.count("Audio Resampler.PCM>Audio Tee.Input"), 1u);
    // Mono has no right channel to show, so the second meter must be absent in the last case.
    EXPECT_EQ(topology.count("Meter Render Right"), c.channels == 1 ? 0u : 1u);
  }
}

TEST_F(SourceGraphTest, ADeviceOfTheWantedFormatFeedsTheMetersDirectly) {
  AddMicrophone(u"Microphone Mono 8k", MicrophoneProfile({8000}, {1}));
  settings.audiodevice = u"Microphone Mono 8k";
  settings.channels = 1;
  settings.sampleRate = 8000;
  const BuildResult result = Build();
  EXPECT_EQ(result.audio, kUntouched);
  EXPECT_FALSE(Find(u"Audio Resampler"));
  EXPECT_EQ(Topology().count("AUDIO SOURCE.Capture>Audio Tee.Input"), 1u);
}

TEST_F(SourceGraphTest, ADeviceWithNeitherChannelCountFailsTheAudioStage) {
  AddMicrophone(u"Microphone Quad", MicrophoneProfile({44100}, {4}));
  settings.audiodevice = u"Microphone Quad";
  const BuildResult result = Build();
  // The audio stage fails by itself: its capture filter and tee are gone, but the video source
  // stays in the graph.
  EXPECT_EQ(result.audio, -121);
  EXPECT_FALSE(Find(u"AUDIO SOURCE"));
  EXPECT_FALSE(Find(u"Audio Tee"));
  EXPECT_TRUE(Find(u"SOURCE"));
}

TEST_F(SourceGraphTest, ResampledAudioReachesTheMeterTeeAtTheWantedRateWithoutGaps) {
  AddMicrophone(u"Microphone 48k", MicrophoneProfile({48000}, {2}));
  settings.audiodevice = u"Microphone 48k";
  settings.videoEnabled = false;
  ASSERT_EQ(Build().hr, 0);
  SampleRecorder* samples = RecordAudioTee();
  ASSERT_NE(samples, nullptr);
  // Rate and channel count were not set in this test, so these are the fixture's defaults.
  EXPECT_EQ(ConnectedWave(Find(u"Recorder"), u"Input"), (Wave{44100, 2}));
  ASSERT_EQ(Run(), S_OK);
  // Two samples are the least that can show whether one starts where the previous one stopped.
  EXPECT_TRUE(Within([&] { return samples->Samples().size() >= 2; }));
  EXPECT_EQ(StopGraph(), S_OK);
  const std::vector<RecordedTimes> received = samples->Samples();
  ASSERT_GE(received.size(), 2u);
  LONGLONG frames = 0;
  for (std::size_t i = 0; i < received.size(); ++i) {
    if (i > 0) {
      EXPECT_EQ(received[i].start, received[i - 1].stop) << "sample " << i;
    }
    // A frame is 4 bytes: two channels of 16 bits.
    frames += received[i].length / 4;
  }
  // The stamps span the 44.1 kHz frames delivered (the resampler's start-up delay aside).
  const double span = double(received.back().stop - received.front().start);
  // Stamps count units of 100 ns, 1e7 to the second, so 4410 frames should span 1,000,000 units.
  // The tolerance is a thousandth of the span, here about 1000 units.
  EXPECT_NEAR(span, double(frames) * 1e7 / 44100, span / 1000);
}

}  // namespace
}  // namespace lvtest
