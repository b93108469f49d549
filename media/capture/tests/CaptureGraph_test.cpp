// The built-in devices in a real graph: "Test Pattern" at 640x480 and 30 frames per second and
// "Test Tone" at 44.1 kHz stereo into recording sinks, running for 3 seconds.
#include <gtest/gtest.h>

#include "media/capture/TestPatternSource.h"
#include "media/capture/TestToneSource.h"
#include "media/framework/PcmMediaType.h"
#include "media/framework/testsupport/RecordingSink.h"
#include "platform/com/Apartment.h"
#include "platform/com/ClassRegistry.h"
#include "platform/dshow/CaptureInterfaces.h"
#include "platform/dshow/Guids.h"
#include "platform/dshow/SystemClasses.h"
#include "platform/win32/Thread.h"

namespace {

// The sources call their pin "Capture" and the recording sinks theirs "Input". The returned
// pointer owns the reference that FindPin hands out.
ComPtr<IPin> PinOf(IBaseFilter* filter, LPCWSTR id) {
  ComPtr<IPin> pin;
  filter->FindPin(id, &pin.p());
  return pin;
}

// Every sample ends where the next one starts.
void ExpectGapFree(const std::vector<lvtest::ReceivedSample>& samples) {
  // Starts at 1 to compare neighbours, so an empty list or a single sample passes; the test checks
  // for emptiness itself. A failed ASSERT leaves just this helper, not the test.
  for (std::size_t i = 1; i < samples.size(); ++i) {
    ASSERT_LT(samples[i - 1].start, samples[i - 1].stop) << "sample " << i - 1;
    ASSERT_EQ(samples[i - 1].stop, samples[i].start) << "sample " << i;
  }
}

// Realtime: frames and samples against the wall clock the devices pace by; run few at a time for the CPU.
TEST(CaptureGraphTest, TestDevicesDeliverThreeSecondsInRealTime) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  ASSERT_EQ(RegisterSystemClasses(), S_OK);
  {
    // The inner block releases the graph, filters and sinks before CoUninitialize.
    ComPtr<IGraphBuilder> graph;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, graph.ppv()),
              S_OK);
    ComPtr<IBaseFilter> video, audio;
    ASSERT_EQ(TestPatternSource::CreateInstance(nullptr, IID_IBaseFilter, video.ppv(), VideoDeviceProfile::Webcam()),
              S_OK);
    ASSERT_EQ(TestToneSource::CreateInstance(nullptr, IID_IBaseFilter, audio.ppv(), AudioDeviceProfile::SoundCard()),
              S_OK);
    ComPtr<lvtest::RecordingSink> videoSink = lvtest::RecordingSink::Create(nullptr);
    ComPtr<lvtest::RecordingSink> audioSink = lvtest::RecordingSink::Create(nullptr);
    ASSERT_EQ(graph->AddFilter(video, u"SOURCE"), S_OK);
    ASSERT_EQ(graph->AddFilter(audio, u"AUDIO SOURCE"), S_OK);
    ASSERT_EQ(graph->AddFilter(videoSink.get(), u"Video Sink"), S_OK);
    ASSERT_EQ(graph->AddFilter(audioSink.get(), u"Audio Sink"), S_OK);

    ComPtr<IAMStreamConfig> videoConfig, audioConfig;
    PinOf(video, u"Capture")->QueryInterface(IID_IAMStreamConfig, videoConfig.ppv());
    PinOf(audio, u"Capture")->QueryInterface(IID_IAMStreamConfig, audioConfig.ppv());
    // 333333 units of 100 ns are one frame at 30 per second.
    ryxcommon::DS::MediaType picture(MEDIASUBTYPE_I420, 640, 480, 333333);
    ASSERT_EQ(videoConfig->SetFormat(&picture), S_OK);
    ryxcommon::DS::MediaType sound = ryxcommon::DS::PcmMediaType(2, 44100, 16);
    ASSERT_EQ(audioConfig->SetFormat(&sound), S_OK);

    ASSERT_EQ(graph->ConnectDirect(PinOf(video, u"Capture"), PinOf(videoSink.get(), u"Input"), nullptr), S_OK);
    ASSERT_EQ(graph->ConnectDirect(PinOf(audio, u"Capture"), PinOf(audioSink.get(), u"Input"), nullptr), S_OK);

    ComPtr<IMediaControl> control;
    graph->QueryInterface(IID_IMediaControl, control.ppv());
    ASSERT_EQ(control->Pause(), S_OK);
    OAFilterState state = 0;
    EXPECT_EQ(control->GetState(1000, &state), VFW_S_CANT_CUE);  // live sources cannot cue
    // Long enough for about six frames at 30 per second, so a source that delivered while paused
    // would be caught.
    Sleep(200);
    EXPECT_TRUE(videoSink->Received().empty()) << "a live source delivered while paused";
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    Sleep(3000);
    ASSERT_EQ(control->Stop(), S_OK);

    const std::vector<lvtest::ReceivedSample> frames = videoSink->Received();
    const std::vector<lvtest::ReceivedSample> blocks = audioSink->Received();
    // About 90 frames and 3 s of audio; a loaded machine may start or stop a little late.
    EXPECT_GE(frames.size(), 75u);
    // The bounds are the audio's below, in frames: 75 at 30 per second are 2.5 s and 96 are 3.2 s.
    EXPECT_LE(frames.size(), 96u);
    ASSERT_FALSE(frames.empty());
    // Stamps count from the start of the run; the 200 ms spent paused must not show in them.
    EXPECT_EQ(frames.front().start, 0);
    // I420 holds a full luma plane and two chroma planes of a quarter each: 307200 + 2 * 76800 =
    // 460800 bytes.
    EXPECT_EQ(frames.front().length, 640 * 480 * 3 / 2);
    ExpectGapFree(frames);
    ASSERT_FALSE(blocks.empty());
    EXPECT_EQ(blocks.front().start, 0);
    ExpectGapFree(blocks);
    LONGLONG bytes = 0;
    for (const lvtest::ReceivedSample& block : blocks) bytes += block.length;
    // Two channels of 2 bytes make 4 bytes per sample frame, so one second is 176400 bytes.
    const double seconds = double(bytes) / (44100 * 4);
    EXPECT_GT(seconds, 2.5);
    EXPECT_LT(seconds, 3.2);
    // The blocks start at 0 and have no gaps, so the last stop is the length by the stamps. It has
    // to agree within 1 ms with the length by the bytes, which shows that the stamps do not drift
    // from the data.
    EXPECT_NEAR(double(blocks.back().stop) / 1e7, seconds, 0.001);

    // The sources leave the graph while the test still holds its own references to them.
    graph->RemoveFilter(video);
    graph->RemoveFilter(audio);
  }
  CoUninitialize();
}

}  // namespace
