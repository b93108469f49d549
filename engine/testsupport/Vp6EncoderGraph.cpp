/*
 * Creates the encoder, adds it to a new graph and sets its stream count last; after a late failure
 * the caller's graph and encoder may already be filled in.
 */
#include "engine/testsupport/Vp6EncoderGraph.h"

#include "engine/testsupport/SourceTestGraph.h"
#include "media/encoders/FilterVP62Pyrel8E.h"

namespace lvtest {

HRESULT NewVp6EncoderGraph(ComPtr<IGraphBuilder>& graph, ComPtr<ryxds::IVP62Pyrel8E2>& encoder, LONG streams) {
  HRESULT hr = NewFilterGraph(graph);
  if (FAILED(hr)) return hr;
  ComPtr<IBaseFilter> filter;
  hr = ryxds::FilterVP62Pyrel8E::CreateInstance(nullptr, nullptr, IID_IBaseFilter, filter.ppv());
  if (FAILED(hr)) return hr;
  hr = graph->AddFilter(filter, u"VP62_PY8 Compressor");
  if (FAILED(hr)) return hr;
  hr = filter->QueryInterface(&encoder.p());
  return FAILED(hr) ? hr : encoder->SetStreamCount(streams);
}

}  // namespace lvtest
