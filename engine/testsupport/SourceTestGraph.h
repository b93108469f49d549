#pragma once
// A source graph of the built-in devices for the engine's tests, built on the real graph
// manager: "Test Pattern" as "SOURCE" into a video renderer whose frames a FrameRecorder keeps,
// "Test Tone" as "AUDIO SOURCE" into a counted recording sink. Handed to the engine through its
// graph seam.
#include "platform/com/ComPtr.h"
#include "platform/dshow/GraphInterfaces.h"
#include "platform/dshow/testsupport/FrameRecorder.h"

namespace lvtest {

// An empty graph of the real graph manager, the system classes registered first.
HRESULT NewFilterGraph(ComPtr<IGraphBuilder>& graph);

struct SourceTestGraph {
  // Registers the system classes and the capture devices; S_OK or the first failure.
  HRESULT Build();
  // Adds a filter under a graph name.
  HRESULT Add(IBaseFilter* filter, LPCWSTR name) { return graph->AddFilter(filter, name); }
  // Posts an event as a filter of the graph does.
  HRESULT Raise(LONG code, LONG_PTR param1, LONG_PTR param2);
  // The reference count of a filter beyond the one the test holds.
  static ULONG OtherReferences(IUnknown* object);

  LONG counted = 0;  // counted test filters alive
  ComPtr<IGraphBuilder> graph;
  ComPtr<ICaptureGraphBuilder2> builder;
  ComPtr<IBaseFilter> video;
  ComPtr<IBaseFilter> audio;
  ComPtr<IBaseFilter> renderer;
  ComPtr<FrameRecorder> frames = FrameRecorder::Create();
  ComPtr<IBaseFilter> sound;
};

}  // namespace lvtest
