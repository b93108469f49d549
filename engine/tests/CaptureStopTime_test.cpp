// The first step of the graph stop on the real graph manager with the built-in devices: both
// capture pins stop at one time, the microphone's half-second buffer cut there, so the sound
// reaches the end of the last picture; a graph that does not run is left alone.
#include "engine/CaptureStopTime.h"

#include <gtest/gtest.h>

#include "media/capture/TestPatternSource.h"
#include "media/capture/TestToneSource.h"
#include "media/framework/testsupport/RecordingSink.h"
#include "platform/com/Apartment.h"
#include "platform/com/ClassRegistry.h"
#include "platform/dshow/CaptureInterfaces.h"
#include "platform/dshow/ConfigInterfaces.h"
#include "platform/dshow/SystemClasses.h"
#include "platform/win32/Thread.h"

namespace {

// Wires the camera to pictures and the microphone to sound in one graph, which is left stopped;
// the test starts it.
class CaptureStopTimeTest : public ::testing::Test {
 protected:
  CaptureStopTimeTest() {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    EXPECT_EQ(RegisterSystemClasses(), S_OK);
    TestPatternSource::CreateInstance(nullptr, IID_IBaseFilter, camera.ppv(), VideoDeviceProfile::Webcam());
    TestToneSource::CreateInstance(nullptr, IID_IBaseFilter, microphone.ppv(), AudioDeviceProfile::SoundCard());
    EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, graph.ppv()),
              S_OK);
    graph->AddFilter(camera, u"SOURCE");
    graph->AddFilter(pictures.get(), u"Pictures");
    graph->AddFilter(microphone, u"AUDIO SOURCE");
    graph->AddFilter(sound.get(), u"Sound");
    ComPtr<IPin> pin;
    microphone->FindPin(u"Capture", &pin.p());
    // 44100 samples a second of 4 bytes each, halved: 88200 bytes, half a second of sound. A -1
    // leaves that value to the pin.
    const ALLOCATOR_PROPERTIES half{-1, 44100 * 4 / 2, -1, -1};
    ComPtr<IAMBufferNegotiation> negotiation;
    pin->QueryInterface(IID_IAMBufferNegotiation, negotiation.ppv());
    // Has to come before Connect, because the buffers are agreed on when the pins connect.
    EXPECT_EQ(negotiation->SuggestAllocatorProperties(&half), S_OK);
    Connect(camera, pictures.get());
    Connect(microphone, sound.get());
    graph->QueryInterface(IID_IMediaControl, control.ppv());
  }
  // Stops the graph before taking filters out, and lets go of the graph and the devices while COM
  // is still initialized.
  ~CaptureStopTimeTest() override {
    control->Stop();
    graph->RemoveFilter(camera);
    graph->RemoveFilter(microphone);
    control.Reset();
    graph.Reset();
    camera.Reset();
    microphone.Reset();
    CoUninitialize();
  }
  void Connect(IBaseFilter* source, IBaseFilter* sink) {
    ComPtr<IPin> output, input;
    source->FindPin(u"Capture", &output.p());
    sink->FindPin(u"Input", &input.p());
    EXPECT_EQ(graph->ConnectDirect(output, input, nullptr), S_OK);
  }

  ComPtr<IBaseFilter> camera, microphone;
  // Made by the member initializers, so both sinks exist when the constructor body adds them to
  // the graph.
  ComPtr<lvtest::RecordingSink> pictures = lvtest::RecordingSink::Create(nullptr);
  ComPtr<lvtest::RecordingSink> sound = lvtest::RecordingSink::Create(nullptr);
  ComPtr<IGraphBuilder> graph;
  ComPtr<IMediaControl> control;
};

TEST_F(CaptureStopTimeTest, EveryCapturePinEndsAtOneTime) {
  EXPECT_EQ(VDCore::StopCaptureAtOneTime(graph, 2000), 0) << "a stopped graph";
  ASSERT_TRUE(SUCCEEDED(control->Run()));
  // The first sound buffer is full after about 500 ms, so at 700 ms the second is partly filled
  // and there is something to cut.
  Sleep(700);
  // The 2 counts the capture pins, camera and microphone; the stopped graph above gave 0.
  ASSERT_EQ(VDCore::StopCaptureAtOneTime(graph, 2000), 2);
  const std::vector<lvtest::ReceivedSample> blocks = sound->Received(), frames = pictures->Received();
  // Leaves time for late samples: both counts have to stay as they were in the copies just taken.
  Sleep(100);
  EXPECT_EQ(sound->Received().size(), blocks.size()) << "nothing after the stop time";
  EXPECT_EQ(pictures->Received().size(), frames.size()) << "nothing after the stop time";
  ASSERT_GE(blocks.size(), 2u);
  ASSERT_FALSE(frames.empty());
  EXPECT_LT(blocks.back().length, 44100 * 4 / 2) << "the buffer being filled is cut at the stop time";
  const REFERENCE_TIME interval = frames.back().stop - frames.back().start;
  EXPECT_GE(blocks.back().stop, frames.back().stop) << "the sound reaches the last picture's end";
  // Together with the check above, the sound ends from 0 up to just under one frame after the last
  // picture; for a frame of 333333 units that is 333332 at most.
  EXPECT_LT(blocks.back().stop - frames.back().stop, interval) << "the stop time is the last picture's";
}

}  // namespace
