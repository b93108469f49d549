#pragma once
// The filter graph manager for the tests of the capture-path filters: an apartment, the system
// classes registered, one graph, connections by pin id. Release stops the graph and drops it,
// which must destroy it.
#include <gtest/gtest.h>

#include "platform/dshow/tests/DShowTestKit.h"

namespace lvtest {

class CaptureGraph {
 public:
  CaptureGraph() {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    EXPECT_EQ(RegisterSystemClasses(), S_OK);
    graph = CreateSystem<IFilterGraph2>(CLSID_FilterGraph);
    graph->QueryInterface(IID_IMediaControl, control.ppv());
  }
  ~CaptureGraph() {
    Release();
    CoUninitialize();
  }
  CaptureGraph(const CaptureGraph&) = delete;
  CaptureGraph& operator=(const CaptureGraph&) = delete;

  void Add(IBaseFilter* filter, LPCWSTR name) { EXPECT_EQ(graph->AddFilter(filter, name), S_OK); }
  HRESULT ConnectPins(IBaseFilter* upstream, LPCWSTR outputId, IBaseFilter* downstream, LPCWSTR inputId,
                      const AM_MEDIA_TYPE* type = nullptr) {
    ComPtr<IPin> out = Pin(upstream, outputId), in = Pin(downstream, inputId);
    if (!out || !in) return VFW_E_NOT_FOUND;
    return graph->ConnectDirect(out, in, type);
  }
  HRESULT Run() { return control->Run(); }
  HRESULT Pause() { return control->Pause(); }
  HRESULT Stop() { return control->Stop(); }
  void Release() {
    if (control) control->Stop();
    control.Reset();
    if (graph) {
      EXPECT_TRUE(ReleaseLast(graph)) << "the graph manager was left alive";
    }
  }

  ComPtr<IFilterGraph2> graph;
  ComPtr<IMediaControl> control;
};

}  // namespace lvtest
