#pragma once
// The H.264 encoder filter in the graph manager's graph for its tests: the resize stand-in, the
// filter configured as the engine does, a recording renderer or an FLV multiplexer per stream,
// and a recording preview renderer.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "flvmuxlib/tests/MuxTestKit.h"
#include "media/encoders/FilterH264Compressor.h"
#include "media/encoders/testsupport/FakeResizeSource.h"
#include "media/framework/testsupport/RecordingSink.h"
#include "platform/dshow/tests/DShowTestKit.h"

namespace lvtest {

struct H264Stream {
  LONG width, height, kbps;
};

class H264FilterRig : public DShowTest {
 public:
  H264FilterRig() {
    EXPECT_EQ(FlvEncH264CreateInstance(nullptr, IID_IBaseFilter, filterBase.ppv()), S_OK);
    filter = static_cast<ryxds::FilterH264Compressor*>(filterBase.get());
    filterBase->QueryInterface(uuidof<ryxds::IH264Compressor>(), settings.ppv());
  }
  ~H264FilterRig() override {
    for (auto& config : configs) config->SetOutput(0, nullptr);
    settings.Reset();
    ReleaseGraph();
  }

  // The engine's order of settings; the source at the first stream's size.
  void Configure(const std::vector<H264Stream>& streams, LONG profile = 0, LONG keyInterval = 30) {
    const LONG n = LONG(streams.size());
    std::vector<LONG> rates, profiles(streams.size(), profile), levels(streams.size(), 31),
        keys(streams.size(), keyInterval);
    std::vector<double> fps(streams.size(), 30.0);
    std::vector<ryxds::H264VideoSize> sizes;
    for (const H264Stream& s : streams) {
      rates.push_back(s.kbps);
      sizes.push_back({s.width, s.height});
    }
    ASSERT_EQ(settings->set_NumberOfStreams(n), S_OK);
    ASSERT_EQ(settings->set_TargetBitRates(n, rates.data()), S_OK);
    ASSERT_EQ(settings->set_Profiles(n, profiles.data()), S_OK);
    ASSERT_EQ(settings->set_Levels(n, levels.data()), S_OK);
    ASSERT_EQ(settings->set_FrameRates(n, fps.data()), S_OK);
    ASSERT_EQ(settings->set_KeyFrameIntervals(n, keys.data()), S_OK);
    ASSERT_EQ(settings->set_OutputVideoSizes(n, sizes.data()), S_OK);
    resize.type = ryxcommon::DS::MediaType(MEDIASUBTYPE_I420, streams[0].width, streams[0].height, frameTime);
    resize.duration = frameTime;
    resize.sizes.clear();
    for (const H264Stream& s : streams) resize.sizes.push_back({int(s.width), int(s.height)});
  }

  // Source, filter, preview renderer and one output per stream: a multiplexer recording its
  // packets, or a recording renderer.
  void Build(bool muxes) {
    source = FakeResizeSource::Create(resize);
    Add(ComPtr<IBaseFilter>(source.get()), u"Resize");
    Add(filterBase, u"H264 Compressor");
    ASSERT_EQ(graph->ConnectDirect(Pin(source.get(), u"Output"), Pin(filterBase, u"Input"), nullptr), S_OK);
    for (std::size_t i = 0; i < resize.sizes.size(); ++i) {
      const std::u16string output = u"Output" + std::u16string(1, char16_t(u'1' + i));
      const std::u16string name = u"Out" + std::u16string(1, char16_t(u'0' + i));
      ComPtr<IBaseFilter> downstream;
      if (muxes) {
        recorders.push_back(std::make_unique<PacketRecorder>());
        downstream = Add(CreateMux(), name.c_str());
        configs.push_back(OutputInterface<RyxFlvSDK::IFlvMuxConfig>(downstream));
        configs.back()->SetOutput(int(i), recorders.back().get());
        ASSERT_EQ(graph->ConnectDirect(Pin(filterBase, output.c_str()), Pin(downstream, u"video"), nullptr), S_OK);
      } else {
        sinks.push_back(RecordingSink::Create(nullptr));
        downstream = Add(ComPtr<IBaseFilter>(sinks.back().get()), name.c_str());
        ASSERT_EQ(graph->ConnectDirect(Pin(filterBase, output.c_str()), Pin(downstream, u"Input"), nullptr), S_OK);
      }
    }
    previewSink = RecordingSink::Create(nullptr);
    previewSink->AcceptDynamicChanges(dynamicPreview);
    Add(ComPtr<IBaseFilter>(previewSink.get()), u"Preview");
    ASSERT_EQ(graph->ConnectDirect(Pin(filterBase, u"Preview"), Pin(previewSink.get(), u"Input"), nullptr), S_OK);
  }

  // Runs until the source has delivered every frame and the first output has `least` samples,
  // then stops the filter first, so that every output got the same count.
  void RunUntil(std::size_t least, std::chrono::seconds limit = std::chrono::seconds(120)) {
    ASSERT_EQ(control->Run(), S_OK);
    EXPECT_TRUE(Within([&] { return source->Delivered() == resize.limit && Count(0) >= least; }, limit))
        << Count(0) << " of " << least;
    Stop();
  }
  // The filter first, then the graph (which pauses it once more on the way: the statistics of
  // the run are read in between).
  void Stop() {
    filterBase->Stop();
    settings->get_DroppedFramesTotal(&dropped);
    control->Stop();
  }
  std::size_t Count(std::size_t output) {
    return sinks.empty() ? recorders[output]->OfKind(2).size() : sinks[output]->Received().size();
  }

  ComPtr<IBaseFilter> filterBase;
  ryxds::FilterH264Compressor* filter = nullptr;
  ComPtr<ryxds::IH264Compressor> settings;
  REFERENCE_TIME frameTime = 333333;
  ResizeSourceSettings resize;
  ComPtr<FakeResizeSource> source;
  std::vector<std::unique_ptr<PacketRecorder>> recorders;
  std::vector<ComPtr<RyxFlvSDK::IFlvMuxConfig>> configs;
  std::vector<ComPtr<RecordingSink>> sinks;
  ComPtr<RecordingSink> previewSink;
  bool dynamicPreview = false;
  double dropped = -1;  // at the end of the run
};

}  // namespace lvtest
