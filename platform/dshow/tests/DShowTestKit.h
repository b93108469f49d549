#pragma once
// What the graph-layer tests share: an apartment with the system classes registered, objects
// made by class id, pins by name, and the check that a released object is gone.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/com/Apartment.h"
#include "media/framework/MediaType.h"
#include "media/framework/MediaTypeFunctions.h"
#include "platform/com/ClassRegistry.h"
#include "platform/dshow/Guids.h"
#include "platform/dshow/GraphInterfaces.h"
#include "platform/dshow/PinWalk.h"
#include "platform/dshow/SystemClasses.h"

namespace lvtest {

template <class T>
ComPtr<T> CreateSystem(REFCLSID clsid) {
  ComPtr<T> object;
  EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, uuidof<T>(), object.ppv()), S_OK);
  return object;
}

template <class T>
bool ReleaseLast(ComPtr<T>& object) {
  return object.Detach()->Release() == 0;
}

inline ComPtr<IPin> Pin(IBaseFilter* filter, LPCWSTR id) {
  ComPtr<IPin> pin;
  filter->FindPin(id, &pin.p());
  return pin;
}

inline std::u16string NameOf(IBaseFilter* filter) {
  FILTER_INFO info{};
  filter->QueryFilterInfo(&info);
  if (info.pGraph) info.pGraph->Release();
  return info.achName;
}

// Generous: the CI machine is loaded.
template <class Predicate>
bool Within(Predicate done, std::chrono::seconds limit = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class DShowTest : public ::testing::Test {
 public:
  DShowTest() {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    EXPECT_EQ(RegisterSystemClasses(), S_OK);
    graph = CreateSystem<IFilterGraph2>(CLSID_FilterGraph);
    graph->QueryInterface(IID_IMediaControl, control.ppv());
    graph->QueryInterface(IID_IMediaEventEx, events.ppv());
  }
  ~DShowTest() override {
    ReleaseGraph();
    CoUninitialize();
  }

  // Stops the graph and drops it, which must destroy it (and let go of every filter in it).
  void ReleaseGraph() {
    if (control) control->Stop();
    control.Reset();
    events.Reset();
    if (graph) {
      EXPECT_TRUE(ReleaseLast(graph)) << "the graph manager was left alive";
    }
  }

  ComPtr<IBaseFilter> Add(ComPtr<IBaseFilter> filter, LPCWSTR name) {
    EXPECT_TRUE(SUCCEEDED(graph->AddFilter(filter, name)));
    return filter;
  }
  ComPtr<IBaseFilter> AddSystem(REFCLSID clsid, LPCWSTR name) { return Add(CreateSystem<IBaseFilter>(clsid), name); }
  int FilterCount() {
    ComPtr<IEnumFilters> list;
    graph->EnumFilters(&list.p());
    int count = 0;
    IBaseFilter* filter = nullptr;
    while (list->Next(1, &filter, nullptr) == S_OK) {
      filter->Release();
      ++count;
    }
    return count;
  }
  // Takes every queued event code, without waiting.
  std::vector<LONG> DrainEvents() {
    std::vector<LONG> codes;
    LONG code;
    LONG_PTR first, second;
    while (events->GetEvent(&code, &first, &second, 0) == S_OK) codes.push_back(code);
    return codes;
  }

  ComPtr<IFilterGraph2> graph;
  ComPtr<IMediaControl> control;
  ComPtr<IMediaEventEx> events;
};

}  // namespace lvtest
