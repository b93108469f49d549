// Device control over a graph the engine was handed: the source filters by graph name and the
// recording level through the first enabled mixer line of the audio source.
#include <gtest/gtest.h>

#include "engine/VendaroCore.h"
#include "engine/tests/RecordingCoreSink.h"
#include "engine/testsupport/MixerCaptureFilter.h"
#include "engine/testsupport/SourceTestGraph.h"
#include "platform/com/Apartment.h"

namespace {

// The audio and video device names differ here, which makes the engine look for the audio source
// as "AUDIO SOURCE". The test that makes them equal uses "SOURCE" instead.
struct EngineDevices : ::testing::Test {
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    ASSERT_EQ(lvtest::NewFilterGraph(graph), S_OK);
    engine.GetDefaultSettings(settings);
    settings.audiodevice = u"Line In";
    settings.videoinfo.videodevice = u"Camera";
  }
  void TearDown() override { CoUninitialize(); }

  // The mixer filter under a graph name, handed to the engine with the settings.
  ComPtr<lvtest::MixerCaptureFilter> Use(std::vector<bool> lines, LPCWSTR name) {
    // One flag per mixer line, telling whether that line is enabled.
    ComPtr<lvtest::MixerCaptureFilter> mixer = lvtest::MixerCaptureFilter::Create(nullptr, std::move(lines));
    EXPECT_EQ(graph->AddFilter(mixer.get(), name), S_OK);
    // The settings are handed over here, so a test has to change them before it calls Use.
    engine.SetSettings(settings);
    engine.SetGraph(graph, nullptr, 1);
    return mixer;
  }

  lvtest::RecordingCoreSink sink;
  VDCore::VendaroCore engine{&sink};
  CaptureSettings settings;
  ComPtr<IGraphBuilder> graph;
};

TEST_F(EngineDevices, TheVolumeGoesToTheFirstEnabledLine) {
  ComPtr<lvtest::MixerCaptureFilter> mixer = Use({false, true, true}, u"AUDIO SOURCE");
  ASSERT_EQ(engine.SetAudioVolume(75), S_OK);
  EXPECT_DOUBLE_EQ(mixer->MixLevel(1), 0.75);
  EXPECT_DOUBLE_EQ(mixer->MixLevel(2), 0.5);
  int volume = 0;
  ASSERT_EQ(engine.GetAudioVolume(&volume), S_OK);
  EXPECT_EQ(volume, 75);
}

// With a source but no enabled line, setting fails outright, while reading answers S_FALSE, which
// the SUCCEEDED macro accepts. A caller must compare with S_OK before using the volume, as it is
// not written.
TEST_F(EngineDevices, NoEnabledLine) {
  ComPtr<lvtest::MixerCaptureFilter> mixer = Use({false, false}, u"AUDIO SOURCE");
  EXPECT_EQ(engine.SetAudioVolume(75), E_FAIL);
  int volume = 12;
  EXPECT_EQ(engine.GetAudioVolume(&volume), S_FALSE);
  EXPECT_EQ(volume, 12);
  EXPECT_DOUBLE_EQ(mixer->MixLevel(0), 0.5);
}

// The filter is in the graph and its line is enabled; the audio switch in the settings alone makes
// the source unavailable.
TEST_F(EngineDevices, AudioOffHasNoSource) {
  settings.audioEnabled = false;
  ComPtr<lvtest::MixerCaptureFilter> mixer = Use({true}, u"AUDIO SOURCE");
  EXPECT_EQ(engine.SetAudioVolume(75), E_FAIL);
  int volume = 12;
  EXPECT_EQ(engine.GetAudioVolume(&volume), E_FAIL);
  EXPECT_EQ(volume, 12);
  IBaseFilter* filter = nullptr;
  EXPECT_EQ(engine.GetAudioSourceFilter(&filter), E_FAIL);
}

// Equal device names mean one filter serves both roles, so both getters and the search by name
// must give the same pointer.
TEST_F(EngineDevices, OneDeviceForBothServesThroughTheVideoSource) {
  settings.audiodevice = settings.videoinfo.videodevice;
  ComPtr<lvtest::MixerCaptureFilter> mixer = Use({true}, u"SOURCE");
  ComPtr<IBaseFilter> audio, video, found;
  ASSERT_EQ(engine.GetAudioSourceFilter(&audio.p()), S_OK);
  ASSERT_EQ(engine.GetVideoSourceFilter(&video.p()), S_OK);
  ASSERT_EQ(engine.FindFilter(u"SOURCE", &found.p()), S_OK);
  EXPECT_EQ(audio.get(), static_cast<IBaseFilter*>(mixer.get()));
  EXPECT_EQ(video.get(), audio.get());
  EXPECT_EQ(found.get(), audio.get());
  ASSERT_EQ(engine.SetAudioVolume(40), S_OK);
  EXPECT_DOUBLE_EQ(mixer->MixLevel(0), 0.4);

  IGraphBuilder* builder = nullptr;
  ASSERT_EQ(engine.GetGraphBuilder(&builder), S_OK);
  EXPECT_EQ(builder, graph.get());
  // SetGraph was given a null capture builder, so there is none to return even though the graph
  // itself is available.
  ICaptureGraphBuilder2* capture = nullptr;
  EXPECT_EQ(engine.GetCaptureGraphBuilder(&capture), E_FAIL);
}

}  // namespace
