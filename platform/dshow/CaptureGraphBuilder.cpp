/*
 * Implements pin lookup, stream rendering and interface search over one filter graph held in
 * graph_. The graph comes from SetFiltergraph or is created by GetFiltergraph, and RenderStream
 * needs it to be there already. Finding and rendering share Matches, which tests a pin's
 * direction, connection, category and major type; RenderStream then hands the chosen outputs to
 * ConnectToFilter, directly or by way of a compressor. FindInterface needs no stored graph, since
 * it follows pin connections from filter to filter.
 */
#include "platform/dshow/CaptureGraphBuilder.h"

#include <functional>
#include <set>

#include "platform/com/ClassRegistry.h"
#include "platform/dshow/MediaTypeHelpers.h"
#include "platform/dshow/PinWalk.h"
#include "platform/dshow/SystemClasses.h"

namespace {

// The pin's category, or false when it reports none.
bool PinCategory(IPin* pin, GUID* category) {
  ComPtr<IKsPropertySet> properties;
  if (FAILED(pin->QueryInterface(IID_IKsPropertySet, properties.ppv()))) return false;
  DWORD returned = 0;
  // The returned size is checked too, so a property of another length isn't taken for a GUID.
  return SUCCEEDED(properties->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, category, sizeof(GUID),
                                   &returned)) &&
         returned == sizeof(GUID);
}

bool MatchesCategory(IPin* pin, const GUID* category) {
  if (!category) return true;
  GUID own;
  return !PinCategory(pin, &own) || own == *category;
}

// A connected pin matches by its connection type; a free one by any type it proposes.
bool MatchesType(IPin* pin, const GUID* type) {
  if (!type) return true;
  AM_MEDIA_TYPE connection{};
  // Only a connected pin has a connection type. This record is a local, so just its contents are
  // freed, whereas the enumerated candidates below are freed whole.
  if (SUCCEEDED(pin->ConnectionMediaType(&connection))) {
    const bool match = connection.majortype == *type;
    FreeMediaType(&connection);
    return match;
  }
  ComPtr<IEnumMediaTypes> types;
  if (FAILED(pin->EnumMediaTypes(&types.p()))) return false;
  AM_MEDIA_TYPE* candidate = nullptr;
  bool match = false;
  while (!match && types->Next(1, &candidate, nullptr) == S_OK) {
    match = candidate->majortype == *type;
    DeleteMediaType(&candidate);
  }
  return match;
}

bool Matches(IPin* pin, PIN_DIRECTION direction, const GUID* category, const GUID* type, bool unconnected) {
  return DirectionIs(pin, direction) && (!unconnected || !PeerOf(pin)) && MatchesCategory(pin, category) &&
         MatchesType(pin, type);
}

}  // namespace

HRESULT CaptureGraphBuilder::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_ICaptureGraphBuilder2) return GetInterface(static_cast<ICaptureGraphBuilder2*>(this), ppv);
  return ComObjectBase::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CaptureGraphBuilder::SetFiltergraph(IGraphBuilder* graph) {
  if (!graph) return E_POINTER;
  // A graph can be set once; this also refuses one after GetFiltergraph has created its own.
  if (graph_) return E_UNEXPECTED;
  graph_ = graph;
  return S_OK;
}

HRESULT CaptureGraphBuilder::GetFiltergraph(IGraphBuilder** graph) {
  if (!graph) return E_POINTER;
  *graph = nullptr;
  if (!graph_) {
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, graph_.ppv());
    if (FAILED(hr)) return hr;
  }
  *graph = graph_.get();
  (*graph)->AddRef();
  return S_OK;
}

HRESULT CaptureGraphBuilder::FindPin(IUnknown* source, PIN_DIRECTION direction, const GUID* category,
                                     const GUID* type, BOOL unconnected, int index, IPin** pin) {
  if (!source || !pin) return E_POINTER;
  *pin = nullptr;
  ComPtr<IPin> given;
  if (SUCCEEDED(source->QueryInterface(IID_IPin, given.ppv()))) {
    // A pin passed as source is its own single candidate, so index must be 0 and the other
    // criteria still apply.
    if (index != 0 || !Matches(given, direction, category, type, unconnected != FALSE)) return E_FAIL;
    *pin = given.Detach();
    return S_OK;
  }
  ComPtr<IBaseFilter> filter;
  if (FAILED(source->QueryInterface(IID_IBaseFilter, filter.ppv()))) return E_NOINTERFACE;
  int found = 0;
  for (const ComPtr<IPin>& candidate : PinsOf(filter)) {
    if (!Matches(candidate, direction, category, type, unconnected != FALSE)) continue;
    // Counts matching pins only: for index 1 the first match compares 0 and moves on, the second
    // compares 1 and is returned. An index past the last match ends in E_FAIL.
    if (found++ == index) {
      *pin = candidate.get();
      (*pin)->AddRef();
      return S_OK;
    }
  }
  return E_FAIL;
}

HRESULT CaptureGraphBuilder::ConnectToFilter(IPin* out, IBaseFilter* filter) {
  // Stays E_FAIL if the filter has no free input; otherwise a failure reports the last Connect
  // attempt.
  HRESULT result = E_FAIL;
  for (const ComPtr<IPin>& in : PinsOf(filter)) {
    if (!DirectionIs(in, PINDIR_INPUT) || PeerOf(in)) continue;
    result = graph_->Connect(out, in);
    if (SUCCEEDED(result)) return result;
  }
  return result;
}

HRESULT CaptureGraphBuilder::RenderStream(const GUID* category, const GUID* type, IUnknown* source,
                                          IBaseFilter* compressor, IBaseFilter* renderer) {
  if (!source) return E_POINTER;
  if (!graph_) return E_UNEXPECTED;
  if (!renderer) return E_INVALIDARG;  // rendering to a default renderer is not built
  // The output pins to try: the given pin, or the filter's free pins of that category and type.
  std::vector<ComPtr<IPin>> outputs;
  ComPtr<IPin> pin;
  if (SUCCEEDED(source->QueryInterface(IID_IPin, pin.ppv()))) {
    // A given pin is taken as it is, without testing category, type or connection.
    outputs.push_back(pin);
  } else {
    ComPtr<IBaseFilter> filter;
    if (FAILED(source->QueryInterface(IID_IBaseFilter, filter.ppv()))) return E_NOINTERFACE;
    for (const ComPtr<IPin>& candidate : PinsOf(filter))
      if (Matches(candidate, PINDIR_OUTPUT, category, type, true)) outputs.push_back(candidate);
  }
  HRESULT result = E_FAIL;
  for (const ComPtr<IPin>& out : outputs) {
    if (!compressor) {
      result = ConnectToFilter(out, renderer);
      if (SUCCEEDED(result)) return result;
      continue;
    }
    result = ConnectToFilter(out, compressor);
    // An output the compressor refuses is passed over; the first one it accepts settles the
    // choice, and no later output is tried.
    if (FAILED(result)) continue;
    for (const ComPtr<IPin>& next : PinsOf(compressor)) {
      if (!DirectionIs(next, PINDIR_OUTPUT) || PeerOf(next)) continue;
      result = ConnectToFilter(next, renderer);
      if (SUCCEEDED(result)) return result;
    }
    return result;
  }
  return result;
}

HRESULT CaptureGraphBuilder::FindInterface(const GUID* category, const GUID* type, IBaseFilter* filter,
                                           REFIID riid, void** ppv) {
  if (!filter || !ppv) return E_POINTER;
  *ppv = nullptr;
  // These two values choose a search direction and aren't pin categories, so pinCategory becomes
  // null and doesn't restrict the pins.
  const bool upOnly = category && *category == LOOK_UPSTREAM_ONLY;
  const bool downOnly = category && *category == LOOK_DOWNSTREAM_ONLY;
  const GUID* pinCategory = upOnly || downOnly ? nullptr : category;

  // Both walks share this set. It holds the start filter from the outset, so loops and rejoining
  // branches end instead of recursing without limit.
  std::set<IBaseFilter*> seen{filter};
  // Searches the pins of one direction, each peer pin, and the peer filters beyond them.
  std::function<bool(IBaseFilter*, PIN_DIRECTION)> walk = [&](IBaseFilter* from, PIN_DIRECTION direction) -> bool {
    for (const ComPtr<IPin>& pin : PinsOf(from)) {
      if (!DirectionIs(pin, direction)) continue;
      // Category and type narrow just the start filter's outputs; on later filters, and on the
      // upstream walk, pins are screened by direction alone.
      if (from == filter && direction == PINDIR_OUTPUT && !Matches(pin, PINDIR_OUTPUT, pinCategory, type, false))
        continue;
      if (SUCCEEDED(pin->QueryInterface(riid, ppv))) return true;
      ComPtr<IPin> peer = PeerOf(pin);
      if (!peer) continue;
      if (SUCCEEDED(peer->QueryInterface(riid, ppv))) return true;
      ComPtr<IBaseFilter> next = OwnerOf(peer);
      if (!next || !seen.insert(next.get()).second) continue;
      if (SUCCEEDED(next->QueryInterface(riid, ppv))) return true;
      if (walk(next, direction)) return true;
    }
    return false;
  };

  // The order decides which object answers when several offer riid: the filter itself, then
  // upstream, then downstream. A direction-only search doesn't ask the start filter itself, though
  // it does ask its pins.
  if (!upOnly && !downOnly && SUCCEEDED(filter->QueryInterface(riid, ppv))) return S_OK;
  if (!downOnly && walk(filter, PINDIR_INPUT)) return S_OK;
  if (!upOnly && walk(filter, PINDIR_OUTPUT)) return S_OK;
  return E_NOINTERFACE;
}

HRESULT CaptureGraphBuilder::SetOutputFileName(const GUID*, LPCOLESTR, IBaseFilter** mux, IFileSinkFilter** sink) {
  // Clears whichever outputs were passed, so no stale pointer survives the refusal.
  if (mux) *mux = nullptr;
  if (sink) *sink = nullptr;
  return E_NOTIMPL;
}
HRESULT CaptureGraphBuilder::ControlStream(const GUID*, const GUID*, IBaseFilter*, REFERENCE_TIME*, REFERENCE_TIME*,
                                           WORD, WORD) {
  return E_NOTIMPL;
}
HRESULT CaptureGraphBuilder::AllocCapFile(LPCOLESTR, ULONGLONG) { return E_NOTIMPL; }
HRESULT CaptureGraphBuilder::CopyCaptureFile(LPOLESTR, LPOLESTR, int, IAMCopyCaptureFileProgress*) {
  return E_NOTIMPL;
}
