/*
 * Holds filters in the order they were added and passes state changes to them in reverse, so a
 * source has to be added before the filters it feeds. Run from the stopped state and Stop from the
 * running state both go through Pause first. Pins are joined directly, with no filter put between
 * them. The destructor stops the filters, then removes them from the last added to the first,
 * which also breaks their pin connections.
 */
#include "media/framework/testsupport/TestGraph.h"

#include <algorithm>
#include <string_view>

namespace lvtest {

TestGraph::~TestGraph() {
  Stop();
  while (!m_filters.empty()) RemoveFilter(m_filters.back());
}

HRESULT TestGraph::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IFilterGraph) {
    *ppv = static_cast<IFilterGraph*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

HRESULT TestGraph::AddFilter(IBaseFilter* filter, LPCWSTR name) {
  if (!filter) return E_POINTER;
  const HRESULT hr = filter->JoinFilterGraph(this, name);
  // A filter that refuses to join is not kept in the list.
  if (FAILED(hr)) return hr;
  m_filters.emplace_back(filter);
  return S_OK;
}

HRESULT TestGraph::RemoveFilter(IBaseFilter* filter) {
  const auto found = std::find_if(m_filters.begin(), m_filters.end(),
                                  [&](const ComPtr<IBaseFilter>& held) { return held.get() == filter; });
  if (found == m_filters.end()) return E_INVALIDARG;
  // The list may hold the last reference, and the filter is still needed after the erase.
  ComPtr<IBaseFilter> keep = filter;
  m_filters.erase(found);
  keep->Stop();
  ComPtr<IEnumPins> pins;
  if (SUCCEEDED(keep->EnumPins(&pins.p()))) {
    ComPtr<IPin> pin;
    while (pins->Next(1, &pin.p(), nullptr) == S_OK) {
      ComPtr<IPin> peer;
      if (SUCCEEDED(pin->ConnectedTo(&peer.p()))) {
        // Disconnect works on one end, so both ends are disconnected here; one connection adds 2
        // to m_disconnectCalls.
        Disconnect(peer);
        Disconnect(pin);
      }
    }
  }
  return keep->JoinFilterGraph(nullptr, nullptr);
}

HRESULT TestGraph::EnumFilters(IEnumFilters**) { return E_NOTIMPL; }

HRESULT TestGraph::FindFilterByName(LPCWSTR name, IBaseFilter** filter) {
  if (!name || !filter) return E_POINTER;
  for (const ComPtr<IBaseFilter>& held : m_filters) {
    FILTER_INFO info{};
    if (FAILED(held->QueryFilterInfo(&info))) continue;
    // QueryFilterInfo returns the graph with a reference added, which the caller has to drop.
    if (info.pGraph) info.pGraph->Release();
    if (std::u16string_view(info.achName) == name) {
      *filter = held.get();
      held->AddRef();
      return S_OK;
    }
  }
  *filter = nullptr;
  return VFW_E_NOT_FOUND;
}

HRESULT TestGraph::ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* type) {
  if (!out || !in) return E_POINTER;
  return out->Connect(in, type);
}

HRESULT TestGraph::Reconnect(IPin*) { return E_NOTIMPL; }

HRESULT TestGraph::Disconnect(IPin* pin) {
  if (!pin) return E_POINTER;
  ++m_disconnectCalls;
  return pin->Disconnect();
}

HRESULT TestGraph::SetDefaultSyncSource() { return E_NOTIMPL; }

HRESULT TestGraph::ConnectPins(IBaseFilter* upstream, LPCWSTR outputId, IBaseFilter* downstream, LPCWSTR inputId,
                               const AM_MEDIA_TYPE* type) {
  ComPtr<IPin> out, in;
  HRESULT hr = upstream->FindPin(outputId, &out.p());
  if (SUCCEEDED(hr)) hr = downstream->FindPin(inputId, &in.p());
  if (SUCCEEDED(hr)) hr = ConnectDirect(out, in, type);
  return hr;
}

// Goes on after a failure, so one failing filter does not keep the others from changing. Success
// codes are not passed on: answers of S_FALSE, E_FAIL and S_OK give E_FAIL, and S_FALSE alone
// gives S_OK.
template <class Change>
HRESULT TestGraph::ChangeState(Change change) {
  HRESULT result = S_OK;
  for (auto filter = m_filters.rbegin(); filter != m_filters.rend(); ++filter) {
    const HRESULT hr = change(filter->get());
    if (FAILED(hr) && SUCCEEDED(result)) result = hr;
  }
  return result;
}

HRESULT TestGraph::Pause() {
  const HRESULT hr = ChangeState([](IBaseFilter* filter) { return filter->Pause(); });
  m_state = State_Paused;
  return hr;
}

HRESULT TestGraph::Run() {
  if (m_state == State_Stopped) {
    const HRESULT hr = Pause();
    if (FAILED(hr)) return hr;
  }
  m_state = State_Running;
  return ChangeState([](IBaseFilter* filter) { return filter->Run(0); });
}

HRESULT TestGraph::Stop() {
  // The result of this pause is dropped, as the filters are stopped whatever it was.
  if (m_state == State_Running) Pause();
  m_state = State_Stopped;
  return ChangeState([](IBaseFilter* filter) { return filter->Stop(); });
}

}  // namespace lvtest
