/*
 * Connects filters in a DirectShow graph and takes them out again, singly or with everything they
 * feed. Connecting tries free pins in enumeration order and settles for the first pair that works.
 * Removal goes depth first, so that the links leading to a filter still exist when the walk needs
 * them.
 */
#include "media/framework/GraphFunctions.h"

#include "platform/dshow/PinWalk.h"

namespace {

bool IsFree(IPin* pin, PIN_DIRECTION direction) { return DirectionIs(pin, direction) && !PeerOf(pin); }

}  // namespace

HRESULT ConnectPinToFilter(IFilterGraph* graph, IPin* output, IBaseFilter* downstream) {
  if (!graph || !output || !downstream) return E_FAIL;
  // The null media type leaves the choice to the two pins. A refused input is no error as long as
  // a later one connects.
  for (const ComPtr<IPin>& input : PinsOf(downstream))
    if (IsFree(input, PINDIR_INPUT) && SUCCEEDED(graph->ConnectDirect(output, input, nullptr))) return S_OK;
  return E_FAIL;
}

HRESULT ConnectDirect(IFilterGraph* graph, IBaseFilter* upstream, IBaseFilter* downstream) {
  if (!graph || !upstream || !downstream) return E_FAIL;
  for (const ComPtr<IPin>& output : PinsOf(upstream))
    if (IsFree(output, PINDIR_OUTPUT) && ConnectPinToFilter(graph, output, downstream) == S_OK) return S_OK;
  return E_FAIL;
}

HRESULT ConnectWithCategory(ICaptureGraphBuilder2* builder, IBaseFilter* upstream, IBaseFilter* downstream,
                            const GUID* category, bool fallBack) {
  if (!builder) return E_POINTER;
  ComPtr<IGraphBuilder> graph;
  HRESULT hr = builder->GetFiltergraph(&graph.p());
  if (FAILED(hr)) return hr;
  hr = builder->RenderStream(category, nullptr, upstream, nullptr, downstream);
  // The fallback ignores the category: it takes whichever free output of the upstream filter
  // connects first.
  if (FAILED(hr) && fallBack) hr = ConnectDirect(graph, upstream, downstream);
  return hr;
}

HRESULT RemoveAndDisconnectFilter(IFilterGraph* graph, IBaseFilter* filter) {
  if (!graph || !filter) return E_POINTER;
  HRESULT result = S_OK;
  for (const ComPtr<IPin>& pin : PinsOf(filter)) {
    // Fetched before disconnecting, as the pin no longer knows its peer afterwards.
    // IFilterGraph::Disconnect breaks one side only, hence the two calls.
    ComPtr<IPin> peer = PeerOf(pin);
    if (!peer) continue;
    HRESULT hr = graph->Disconnect(peer);
    if (SUCCEEDED(hr)) hr = graph->Disconnect(pin);
    // Keeps the first failure but goes on, so the remaining pins are still freed. A failed
    // RemoveFilter takes precedence over it.
    if (FAILED(hr) && SUCCEEDED(result)) result = hr;
  }
  const HRESULT removed = graph->RemoveFilter(filter);
  return FAILED(removed) ? removed : result;
}

HRESULT RemoveFiltersDownstream(IFilterGraph* graph, IBaseFilter* filter) {
  if (!graph || !filter) return E_POINTER;
  ComPtr<IEnumPins> list;
  // Opened only to report an EnumPins failure; the walk below uses PinsOf.
  HRESULT result = filter->EnumPins(&list.p());
  if (FAILED(result)) return result;
  // The pins are taken before anything is removed: removing a branch may change the filter's
  // pin list (a tee drops its freed outputs), which would put a live enumerator out of sync and
  // leave the other branches behind.
  for (const ComPtr<IPin>& pin : PinsOf(filter)) {
    if (!DirectionIs(pin, PINDIR_OUTPUT)) continue;
    ComPtr<IPin> peer = PeerOf(pin);
    ComPtr<IBaseFilter> next = OwnerOf(peer);
    if (!next) continue;
    // For A feeding B feeding C, a call on A removes C, then B, and leaves A in the graph.
    const HRESULT nested = RemoveFiltersDownstream(graph, next);
    const HRESULT removed = graph->RemoveFilter(next);
    // Other branches are still removed after a failure, and the last one is what the caller sees.
    if (removed != S_OK)
      result = removed;
    else if (nested != S_OK)
      result = nested;
  }
  return result;
}

HRESULT RemoveFiltersDownstreamFromSources(IFilterGraph* graph, IBaseFilter* filter) {
  if (!filter) return E_FAIL;
  return RemoveFiltersDownstream(graph, filter);
}

HRESULT RemoveFilterAndDownstream(IFilterGraph* graph, IBaseFilter* filter) {
  if (!graph || !filter) return E_POINTER;
  // Removing the filter breaks its connections, so what it feeds is removed first.
  const HRESULT downstream = RemoveFiltersDownstream(graph, filter);
  const HRESULT removed = graph->RemoveFilter(filter);
  return removed != S_OK ? removed : downstream;
}
