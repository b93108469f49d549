// The ALSA source: a device that is not there gives a clear error; ALSA's "null" device (which
// exists without hardware) runs the real filter in a graph.
#include "media/capture/AlsaSource.h"

#include <gtest/gtest.h>

#include "media/framework/PcmMediaType.h"
#include "media/framework/testsupport/RecordingSink.h"
#include "platform/com/Apartment.h"
#include "platform/com/ClassRegistry.h"
#include "platform/dshow/SystemClasses.h"
#include "platform/win32/Thread.h"

namespace {

TEST(AlsaSourceTest, MissingDeviceIsAClearError) {
  // Starts out non-null, so that the check below proves the failed call cleared it.
  void* filter = reinterpret_cast<void*>(1);
  EXPECT_EQ(AlsaSource::CreateInstance(nullptr, IID_IBaseFilter, &filter, "hw:99,0", "hw:99"),
            VFW_E_NO_CAPTURE_HARDWARE);
  EXPECT_EQ(filter, nullptr);
  // Which devices are listed depends on the machine, and a listed one may be busy. Success and
  // failure are both accepted; a failure must leave the pointer null.
  for (const CaptureDeviceEntry& device : ListAlsaDevices()) {
    ComPtr<IBaseFilter> bound;
    if (FAILED(device.create(IID_IBaseFilter, bound.ppv()))) {
      EXPECT_EQ(bound.get(), nullptr);
    }
  }
}

TEST(AlsaSourceTest, NullDeviceCapturesGapFreeBlocks) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  ASSERT_EQ(RegisterSystemClasses(), S_OK);
  {
    // The inner block releases the COM pointers before CoUninitialize runs.
    ComPtr<IBaseFilter> source;
    if (FAILED(AlsaSource::CreateInstance(nullptr, IID_IBaseFilter, source.ppv(), "null", "hw:99")))
      GTEST_SKIP() << "ALSA has no null device here";
    int pins = 0;
    ComPtr<IEnumPins> list;
    source->EnumPins(&list.p());
    // Next hands over a reference with each pin, which the loop drops after counting.
    IPin* pin = nullptr;
    while (list->Next(1, &pin, nullptr) == S_OK) ++pins, pin->Release();
    EXPECT_EQ(pins, 1) << "no mixer, no line pin";

    ComPtr<IPin> capture;
    ASSERT_EQ(source->FindPin(u"Capture", &capture.p()), S_OK);
    ComPtr<IAMStreamConfig> config;
    capture->QueryInterface(IID_IAMStreamConfig, config.ppv());
    int count = 0, size = 0;
    ASSERT_EQ(config->GetNumberOfCapabilities(&count, &size), S_OK);
    EXPECT_GT(count, 0);
    // The bytes of one audio capability structure: a 16-byte GUID and nine 4-byte fields.
    EXPECT_EQ(size, 52);
    ryxcommon::DS::MediaType mono = ryxcommon::DS::PcmMediaType(1, 16000, 16);
    // Set before connecting, so the connection is made with it; the block length checked below
    // follows from this format.
    ASSERT_EQ(config->SetFormat(&mono), S_OK);

    ComPtr<IGraphBuilder> graph;
    CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, graph.ppv());
    ComPtr<lvtest::RecordingSink> sink = lvtest::RecordingSink::Create(nullptr);
    graph->AddFilter(source, u"AUDIO SOURCE");
    graph->AddFilter(sink.get(), u"Sink");
    ComPtr<IPin> input;
    sink->FindPin(u"Input", &input.p());
    ASSERT_EQ(graph->ConnectDirect(capture, input, nullptr), S_OK);
    ComPtr<IMediaControl> control;
    graph->QueryInterface(IID_IMediaControl, control.ppv());
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    Sleep(300);
    control->Stop();
    const std::vector<lvtest::ReceivedSample> blocks = sink->Received();
    ASSERT_FALSE(blocks.empty());
    // Exact equality: stamps rounded separately for each block could leave gaps of one unit.
    for (std::size_t i = 1; i < blocks.size(); ++i) EXPECT_EQ(blocks[i - 1].stop, blocks[i].start);
    // 20 ms of mono 16-bit sound: 320 samples of 2 bytes, 640 bytes.
    EXPECT_EQ(blocks.front().length, 16000 * 2 / 50);
    graph->RemoveFilter(source);
  }
  CoUninitialize();
}

}  // namespace
