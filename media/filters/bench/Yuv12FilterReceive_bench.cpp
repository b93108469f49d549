// The YV12 filters' own cost: Receive of one frame through each filter in a running graph
// (source -> filter -> Null Renderer, no clock), in frames per second, beside the kernel figures
// of the same run. The YV12 filter runs with the plain and the SIMD input kernels; the conversion
// filter with the converter set the registry took at program start (LV_SIMD=plain for the other).
#include <benchmark/benchmark.h>

#include <string>

#include "media/filters/CpuFeatures.h"
#include "media/framework/CreationEntries.h"
#include "media/framework/GraphFunctions.h"
#include "media/framework/VideoInfo.h"
#include "media/framework/testsupport/TestSource.h"
#include "platform/com/Apartment.h"
#include "platform/com/ClassRegistry.h"
#include "platform/dshow/GraphInterfaces.h"
#include "platform/dshow/Guids.h"
#include "platform/dshow/PinWalk.h"
#include "platform/dshow/SystemClasses.h"

namespace {

using ryxcommon::DS::MediaType;

// FindPin hands over a reference, which the returned ComPtr owns; a failed lookup leaves it null.
ComPtr<IPin> PinOf(IBaseFilter* filter, LPCWSTR id) {
  ComPtr<IPin> pin;
  filter->FindPin(id, &pin.p());
  return pin;
}

// Frames of `input` go straight into the filter's input pin of a running graph.
void Receive(benchmark::State& state, HRESULT (*create)(IUnknown*, REFIID, void**), GUID input, GUID output,
             ryxds::SimdMode mode, int width, int height) {
  // Must precede the filter's creation, because the Yuv12Filter constructor selects the conversion
  // kernels.
  ryxds::OverrideSimdSupport(mode);
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  RegisterSystemClasses();
  {
    // The inner block releases its COM pointers before CoUninitialize runs.
    ComPtr<IFilterGraph2> graph;
    CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterGraph2, graph.ppv());
    lvtest::SourceSettings settings;
    // The frame time is in units of 100 ns: 400000 is 40 ms, or 25 frames per second.
    settings.type = MediaType(input, width, height, 400000);
    settings.limit = 0;  // the benchmark delivers the frames itself
    ComPtr<lvtest::TestSource> source = lvtest::TestSource::Create(nullptr, settings);
    source->SetScript({}, false);
    ComPtr<IBaseFilter> filter, renderer;
    create(nullptr, IID_IBaseFilter, filter.ppv());
    CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, renderer.ppv());
    graph->AddFilter(ComPtr<IBaseFilter>(source.get()), u"Source");
    graph->AddFilter(filter, u"Filter");
    graph->AddFilter(renderer, u"Renderer");
    // The input side is connected first, since a Yuv12OutputPin compares a proposed type with its
    // input's width and height.
    ConnectDirect(graph, source.get(), filter);
    const MediaType outputType(output, width, height, 400000);
    graph->ConnectDirect(PinOf(filter, u"Output"), PinOf(renderer, u"In"), &outputType);
    ComPtr<IMediaFilter> timing;
    graph->QueryInterface(IID_IMediaFilter, timing.ppv());
    // Without a clock the graph has no presentation times to wait for, so the frame rate shows
    // processing cost.
    timing->SetSyncSource(nullptr);
    ComPtr<IMediaControl> control;
    graph->QueryInterface(IID_IMediaControl, control.ppv());
    // The graph must leave the stopped state before frames are sent, as Transform returns
    // VFW_E_WRONG_STATE while stopped.
    control->Run();

    ComPtr<IMemInputPin> in;
    PinOf(filter, u"Input")->QueryInterface(IID_IMemInputPin, in.ppv());
    ComPtr<IMemAllocator> allocator;
    in->GetAllocator(&allocator.p());
    ComPtr<IMediaSample> sample;
    // One sample is taken from the input pin's allocator and sent again in each iteration, so
    // neither fetching nor filling it is timed.
    if (FAILED(allocator->GetBuffer(&sample.p(), nullptr, nullptr, 0))) {
      state.SkipWithError("no input buffer");
    } else {
      BYTE* data = nullptr;
      sample->GetPointer(&data);
      // The pattern varies along a row and shifts from row to row: at width 640, byte 640 is 4480
      // + 1 = 4481, which is stored as 129.
      for (LONG i = 0; i < sample->GetSize(); ++i) data[i] = static_cast<BYTE>(i * 7 + i / width);
      // The length must be set, since a filter that doesn't convert empty samples returns early
      // when it is below 1.
      sample->SetActualDataLength(static_cast<LONG>(ryxcommon::DS::GetImageSize(&settings.type)));
      for (auto _ : state) {
        // Comparing with S_OK also catches S_FALSE, which is a success code but is what
        // ReceiveSample returns without a downstream input.
        if (in->Receive(sample) != S_OK) state.SkipWithError("Receive failed");
      }
      state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    }
    // The sample goes back to its allocator before the graph stops, so no buffer is still held at
    // that point.
    sample.Reset();
    control->Stop();
  }
  CoUninitialize();
  // Puts the mode back to Environment so that this entry's choice doesn't carry over to the next.
  ryxds::OverrideSimdSupport(ryxds::SimdMode::Environment);
}

const bool g_registered = [] {
  struct Format {
    const char* name;
    GUID subtype;
  };
  const Format captures[] = {{"RGB24", MEDIASUBTYPE_RGB24}, {"RGB32", MEDIASUBTYPE_RGB32},
                             {"YUY2", MEDIASUBTYPE_YUY2},   {"UYVY", MEDIASUBTYPE_UYVY},
                             {"YVYU", MEDIASUBTYPE_YVYU}};
  const Format previews[] = {{"RGB24", MEDIASUBTYPE_RGB24}, {"RGB32", MEDIASUBTYPE_RGB32},
                             {"YUY2", MEDIASUBTYPE_YUY2}};
  // Each size registers five input formats in two modes and three output formats in one, which
  // makes 13 entries per size and 26 in all.
  for (const auto& size : {std::pair{640, 480}, std::pair{1280, 720}}) {
    const std::string dims = std::to_string(size.first) + "x" + std::to_string(size.second);
    for (const Format& f : captures) {
      for (const auto& [mode, set] : {std::pair{ryxds::SimdMode::Plain, "plain"}, std::pair{ryxds::SimdMode::Auto, "simd"}})
        benchmark::RegisterBenchmark(("FilterYUV12/" + std::string(f.name) + "/" + dims + "/" + set).c_str(), Receive,
                                     CreateInstance_YUV12, f.subtype, MEDIASUBTYPE_YV12, mode, size.first,
                                     size.second);
    }
    for (const Format& f : previews)
      benchmark::RegisterBenchmark(("FilterYUV12Conversion/I420to" + std::string(f.name) + "/" + dims).c_str(),
                                   Receive, CreateInstance_YUV12Conversion, MEDIASUBTYPE_I420, f.subtype,
                                   ryxds::SimdMode::Environment, size.first, size.second);
  }
  return true;
}();

}  // namespace
