#pragma once
// Graph-building by filter rather than by pin: connect the first pair of free pins that agree,
// and remove filters with everything downstream of them.
#include "platform/dshow/FilterInterfaces.h"
#include "platform/dshow/GraphInterfaces.h"

// Tries each free output of `upstream`, in pin order, with each free input of `downstream`
// (IFilterGraph::ConnectDirect without a media type); S_OK at the first that connects, E_FAIL
// when none does. Repeated calls thus use the free outputs of a filter in order.
HRESULT ConnectDirect(IFilterGraph* graph, IBaseFilter* upstream, IBaseFilter* downstream);

// The same for one given output pin.
HRESULT ConnectPinToFilter(IFilterGraph* graph, IPin* output, IBaseFilter* downstream);
inline HRESULT EnumerateFilterPins(IFilterGraph* graph, IPin* output, IBaseFilter* downstream) {
  return ConnectPinToFilter(graph, output, downstream);
}

// RenderStream(category, no type, upstream, no intermediate filter, downstream) on the builder's
// graph; after a failure, with `fallBack`, ConnectDirect's result instead. GetFiltergraph's
// error when the builder has no graph to give.
HRESULT ConnectWithCategory(ICaptureGraphBuilder2* builder, IBaseFilter* upstream, IBaseFilter* downstream,
                            const GUID* category, bool fallBack = false);

// Disconnects both ends of every connection of the filter, then removes it; the removal's
// failure wins over a disconnection's.
HRESULT RemoveAndDisconnectFilter(IFilterGraph* graph, IBaseFilter* filter);

// Removes every filter downstream of `filter` (depth first), leaving the filter itself. The
// result starts as EnumPins'; a failed removal becomes the result, else a nested failure does.
HRESULT RemoveFiltersDownstream(IFilterGraph* graph, IBaseFilter* filter);
// E_FAIL for a null filter, else RemoveFiltersDownstream.
HRESULT RemoveFiltersDownstreamFromSources(IFilterGraph* graph, IBaseFilter* filter);
// Removes the filter and what is downstream of it; RemoveFilter's result when that is not S_OK,
// else RemoveFiltersDownstream's.
HRESULT RemoveFilterAndDownstream(IFilterGraph* graph, IBaseFilter* filter);
