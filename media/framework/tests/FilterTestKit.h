#pragma once
// What the framework's tests share: a small video type, waiting with generous patience, and a
// fixture with the three test filters counted by one object counter.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "CountingAllocator.h"
#include "media/framework/MediaType.h"
#include "media/framework/testsupport/PassThroughTransform.h"
#include "media/framework/testsupport/RecordingSink.h"
#include "media/framework/testsupport/TestGraph.h"
#include "media/framework/testsupport/TestSource.h"
#include "platform/dshow/DShow.h"

namespace lvtest {

// 32 x 16 RGB32: 2048-byte pictures.
inline ryxcommon::DS::MediaType SmallVideo(REFGUID subtype = MEDIASUBTYPE_RGB32) {
  return ryxcommon::DS::MediaType(subtype, 32, 16, 400000);
}

// Generous: the CI machine is loaded.
template <class Predicate>
bool Eventually(Predicate done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

inline ComPtr<IPin> PinOf(IBaseFilter* filter, LPCWSTR id) {
  ComPtr<IPin> pin;
  filter->FindPin(id, &pin.p());
  return pin;
}

// source -> transform -> sink, added to a graph in that order; nothing connected yet. At the end
// every filter must be gone.
class FilterChainTest : public ::testing::Test {
 public:
  explicit FilterChainTest(SourceSettings settings = {SmallVideo()}) {
    source = TestSource::Create(&alive, settings);
    transform = PassThroughTransform::Create(&alive);
    sink = RecordingSink::Create(&alive);
    graph.AddFilter(source.get(), u"Source");
    graph.AddFilter(transform.get(), u"Transform");
    graph.AddFilter(sink.get(), u"Sink");
  }
  ~FilterChainTest() override {
    graph.Stop();
    for (IBaseFilter* filter : {static_cast<IBaseFilter*>(source.get()), static_cast<IBaseFilter*>(transform.get()),
                                static_cast<IBaseFilter*>(sink.get())})
      if (filter) graph.RemoveFilter(filter);
    source.Reset();
    transform.Reset();
    sink.Reset();
    EXPECT_EQ(alive, 0) << "a filter was left alive";
    EXPECT_EQ(graph.References(), 0);
  }

  HRESULT ConnectSourceToTransform() { return graph.ConnectPins(source, u"Output", transform, u"Input"); }
  HRESULT ConnectTransformToSink() { return graph.ConnectPins(transform, u"Output", sink, u"Input"); }
  void ConnectAll() {
    ASSERT_EQ(ConnectSourceToTransform(), S_OK);
    ASSERT_EQ(ConnectTransformToSink(), S_OK);
  }

  LONG alive = 0;
  // Outlives the filters that may hold it.
  CountingAllocator countingAllocator;
  TestGraph graph;
  ComPtr<TestSource> source;
  ComPtr<PassThroughTransform> transform;
  ComPtr<RecordingSink> sink;
};

}  // namespace lvtest
