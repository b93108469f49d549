/*
 * Builds a ready-connected graph with a video and an audio branch, and gives tests small helpers
 * to act on it. Build creates every object first, then adds the filters, then connects them, since
 * the graph joins only pins of filters it holds. The struct's members keep the references, so a
 * test can reach each filter directly.
 */
#include "engine/testsupport/SourceTestGraph.h"

#include "media/capture/CaptureDevices.h"
#include "media/framework/DeviceFunctions.h"
#include "media/framework/testsupport/RecordingSink.h"
#include "platform/com/ClassRegistry.h"
#include "platform/dshow/CaptureInterfaces.h"
#include "platform/dshow/RendererInterfaces.h"
#include "platform/dshow/SystemClasses.h"

namespace lvtest {

namespace {

// The result of FindPin is dropped; an unknown id shows as a null pin.
ComPtr<IPin> PinOf(IBaseFilter* filter, LPCWSTR id) {
  ComPtr<IPin> pin;
  filter->FindPin(id, &pin.p());
  return pin;
}

}  // namespace

HRESULT NewFilterGraph(ComPtr<IGraphBuilder>& graph) {
  const HRESULT hr = RegisterSystemClasses();
  // CoCreateInstance finds the class only once it is registered.
  return FAILED(hr) ? hr : CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, graph.ppv());
}

HRESULT SourceTestGraph::Build() {
  // Each step runs only while hr is a success, so the first failure is the one returned.
  HRESULT hr = NewFilterGraph(graph);
  if (SUCCEEDED(hr)) hr = RegisterCaptureDevices();
  if (SUCCEEDED(hr))
    hr = CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER, uuidof<ICaptureGraphBuilder2>(),
                          builder.ppv());
  if (SUCCEEDED(hr)) hr = builder->SetFiltergraph(graph);
  if (SUCCEEDED(hr)) hr = FilterInstance(CLSID_VideoInputDeviceCategory, u"Test Pattern", &video.p());
  if (SUCCEEDED(hr)) hr = FilterInstance(CLSID_AudioInputDeviceCategory, u"Test Tone", &audio.p());
  if (SUCCEEDED(hr)) hr = CoCreateInstance(CLSID_VideoRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, renderer.ppv());
  // The renderer is dereferenced next, so a failure must leave here.
  if (FAILED(hr)) return hr;
  ComPtr<IVideoFrameSource> frameSource;
  hr = renderer->QueryInterface(&frameSource.p());
  if (SUCCEEDED(hr)) hr = frameSource->SetFrameSink(frames.get());
  // The sink keeps its count in counted, which is declared before sound and so outlives the
  // reference held there.
  ComPtr<RecordingSink> sink = RecordingSink::Create(&counted);
  sound = static_cast<IBaseFilter*>(sink.get());
  if (SUCCEEDED(hr)) hr = Add(video, u"SOURCE");
  if (SUCCEEDED(hr)) hr = Add(audio, u"AUDIO SOURCE");
  if (SUCCEEDED(hr)) hr = Add(renderer, u"Video Renderer");
  if (SUCCEEDED(hr)) hr = Add(sound, u"Audio Sink");
  if (SUCCEEDED(hr)) hr = graph->Connect(PinOf(video, u"Capture"), PinOf(renderer, u"Input"));
  if (SUCCEEDED(hr)) hr = graph->Connect(PinOf(audio, u"Capture"), PinOf(sound, u"Input"));
  return hr;
}

HRESULT SourceTestGraph::Raise(LONG code, LONG_PTR param1, LONG_PTR param2) {
  ComPtr<IMediaEventSink> events;
  const HRESULT hr = graph->QueryInterface(&events.p());
  return FAILED(hr) ? hr : events->Notify(code, param1, param2);
}

ULONG SourceTestGraph::OtherReferences(IUnknown* object) {
  // Release returns the count that remains, so the pair reads it without changing it. With three
  // references it goes to 4, back to 3, and the answer is 2.
  object->AddRef();
  return object->Release() - 1;
}

}  // namespace lvtest
