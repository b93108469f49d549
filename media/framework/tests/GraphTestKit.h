#pragma once
// What the graph tests share: a COM apartment with the system classes registered, a graph
// manager and system filters made by class id, and the check that a released object is gone.
#include <gtest/gtest.h>

#include "FilterTestKit.h"
#include "platform/com/Apartment.h"
#include "platform/com/ClassRegistry.h"
#include "platform/dshow/GraphInterfaces.h"
#include "platform/dshow/SystemClasses.h"

namespace lvtest {

template <class T>
ComPtr<T> CreateSystem(REFCLSID clsid) {
  ComPtr<T> object;
  EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, uuidof<T>(), object.ppv()), S_OK);
  return object;
}

// Drops the last reference; true when that destroyed the object.
template <class T>
bool ReleaseLast(ComPtr<T>& object) {
  return object.Detach()->Release() == 0;
}

class GraphTest : public ::testing::Test {
 public:
  GraphTest() {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    EXPECT_EQ(RegisterSystemClasses(), S_OK);
    graph = CreateSystem<IGraphBuilder>(CLSID_FilterGraph);
    graph->QueryInterface(IID_IMediaControl, control.ppv());
    graph->QueryInterface(IID_IMediaEventEx, events.ppv());
  }
  ~GraphTest() override {
    if (control) control->Stop();
    control.Reset();
    events.Reset();
    if (graph) {
      EXPECT_TRUE(ReleaseLast(graph)) << "the graph manager was left alive";
    }
    EXPECT_EQ(alive, 0) << "a framework filter was left alive";
    CoUninitialize();
  }

  ComPtr<IBaseFilter> Find(LPCWSTR name) {
    ComPtr<IBaseFilter> filter;
    graph->FindFilterByName(name, &filter.p());
    return filter;
  }

  LONG alive = 0;  // the framework's test filters
  ComPtr<IGraphBuilder> graph;
  ComPtr<IMediaControl> control;
  ComPtr<IMediaEventEx> events;
};

}  // namespace lvtest
