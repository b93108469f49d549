/*
 * Receives the upstream connection of a filter and keeps the filter's output pin in step with it.
 * A connection stores the type, the peer and its seeking interface, then refreshes the output's
 * type list; disconnecting clears them and may take the output's connection down as well. Stream
 * notifications pass straight to the pin connected beyond the output. Connection state changes
 * only while the filter is stopped, under the filter lock that both pins share.
 */
#include "media/framework/InputPin.h"

#include "media/framework/BaseFilter.h"
#include "media/framework/MediaTypeFunctions.h"
#include "media/framework/OutputPin.h"

namespace ryxcommon::DS {

namespace {

// COM identity: two interface pointers name one object when their IUnknowns are equal.
bool IsSameObject(IUnknown* first, IUnknown* second) {
  // Equal pointers settle it at once; different ones may still be two interfaces of one object.
  if (first == second) return true;
  ComPtr<IUnknown> a, b;
  if (FAILED(first->QueryInterface(IID_IUnknown, a.ppv())) || FAILED(second->QueryInterface(IID_IUnknown, b.ppv())))
    return false;
  return a.get() == b.get();
}

}  // namespace

InputPin::InputPin(BaseFilter* filter, LPCWSTR id) : BasePin(filter, id, PINDIR_INPUT) {}

BasePin* InputPin::OtherPin() const { return m_output; }

HRESULT InputPin::QueryInterface(REFIID riid, void** ppv) {
  if (ppv && riid == IID_IMemInputPin) return GetInterface(static_cast<IMemInputPin*>(this), ppv);
  return BasePin::QueryInterface(riid, ppv);
}

// While connected, the new list is only stored; the offered list stays the single connection type
// until Disconnect rebuilds it.
void InputPin::SetPreferredMediaTypes(std::vector<MediaType> types) {
  FilterLock lock(m_filter);
  m_preferred = std::move(types);
  RebuildMediaTypes();
}

void InputPin::RebuildMediaTypes() {
  if (m_connected)
    m_mediaTypes.assign(1, m_mediaType);
  else
    m_mediaTypes = m_preferred;
}

// Connections are started by output pins; this side only answers through ReceiveConnection.
HRESULT InputPin::Connect(IPin*, const AM_MEDIA_TYPE*) { return E_UNEXPECTED; }

HRESULT InputPin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) {
  if (!connector || !type) return E_POINTER;
  FilterLock lock(m_filter);
  // The current peer asking again gets E_NOTIMPL, another pin VFW_E_ALREADY_CONNECTED; the
  // existing connection stays untouched either way.
  if (m_connected) return IsSameObject(m_connected.get(), connector) ? E_NOTIMPL : VFW_E_ALREADY_CONNECTED;
  if (m_filter->State() != State_Stopped) return VFW_E_NOT_STOPPED;
  // A two-pin filter of the newer family is connected input first.
  if (m_output && m_output->IsConnected() && !m_filter->OlderFamily()) return E_UNEXPECTED;
  if (CheckMediaType(type) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;

  CopyMediaType(type, &m_mediaType, true);
  m_connected = connector;
  // Seeking is optional upstream. Without it the pointer stays null and the output pin's seeking
  // calls return VFW_E_WRONG_STATE.
  if (FAILED(connector->QueryInterface(IID_IMediaSeeking, m_upstreamSeeking.ppv()))) m_upstreamSeeking.Reset();
  RebuildMediaTypes();
  // The output derives its list from this pin's connection, so this must follow the stores above.
  if (m_output && !m_output->IsConnected()) m_output->RebuildMediaTypes();
  return S_OK;
}

HRESULT InputPin::Disconnect() {
  FilterLock lock(m_filter);
  if (m_filter->State() != State_Stopped) return VFW_E_NOT_STOPPED;
  if (!m_connected) return S_FALSE;
  // Clear this side first: the output's rebuild below must find the input unconnected to end up
  // with an empty list.
  m_connected.Reset();
  m_upstreamSeeking.Reset();
  m_allocatorInUse.Reset();
  m_mediaType = MediaType();
  RebuildMediaTypes();

  if (!m_output) return S_OK;
  if (!m_output->IsConnected()) {
    // Nothing is left to derive the output's types from.
    m_output->RebuildMediaTypes();
  } else if (DisconnectsOutput()) {
    // Keep the peer alive across its own disconnection.
    ComPtr<IPin> peer = m_output->ConnectedPin();
    // Disconnecting a pin affects only its own end, so both ends are taken down, the peer first.
    if (IFilterGraph* graph = m_filter->Graph()) {
      graph->Disconnect(peer);
      graph->Disconnect(m_output);
    } else {
      // Not in a graph: nobody else can take the connection down.
      peer->Disconnect();
      m_output->Disconnect();
    }
  }
  return S_OK;
}

HRESULT InputPin::QueryAccept(const AM_MEDIA_TYPE* type) {
  if (!type) return E_POINTER;
  FilterLock lock(m_filter);
  // Every refusal, whatever its code, is reported as S_FALSE.
  return CheckMediaType(type) == S_OK ? S_OK : S_FALSE;
}

template <class Call>
HRESULT InputPin::ForwardDownstream(Call call) {
  // Held through the downstream call, so the output cannot be disconnected while its peer is in
  // use.
  FilterLock lock(m_filter);
  IPin* downstream = m_output ? m_output->ConnectedPin() : nullptr;
  if (!downstream) return VFW_E_NOT_CONNECTED;
  return call(downstream);
}

HRESULT InputPin::EndOfStream() {
  return ForwardDownstream([](IPin* pin) { return pin->EndOfStream(); });
}

HRESULT InputPin::BeginFlush() {
  return ForwardDownstream([](IPin* pin) { return pin->BeginFlush(); });
}

HRESULT InputPin::EndFlush() {
  return ForwardDownstream([](IPin* pin) { return pin->EndFlush(); });
}

HRESULT InputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  return ForwardDownstream([&](IPin* pin) { return pin->NewSegment(start, stop, rate); });
}

HRESULT InputPin::GetAllocator(IMemAllocator** allocator) {
  if (!allocator) return E_POINTER;
  FilterLock lock(m_filter);
  *allocator = &m_allocator;
  // The allocator is a member of this pin; the caller gets a counted reference to release.
  m_allocator.AddRef();
  return S_OK;
}

HRESULT InputPin::NotifyAllocator(IMemAllocator* allocator, BOOL) {
  if (!allocator) return E_POINTER;
  FilterLock lock(m_filter);
  if (allocator != m_allocatorInUse.get()) m_allocatorInUse = allocator;
  return S_OK;
}

HRESULT InputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) {
  // No requirements of its own: OutputPin::Connect then keeps its starting values and raises them
  // to its minimums.
  return properties ? E_NOTIMPL : E_POINTER;
}

HRESULT InputPin::ReceiveMultiple(IMediaSample** samples, LONG count, LONG* processed) {
  if (!processed) return E_POINTER;
  *processed = 0;
  if (count > 0 && !samples) return E_POINTER;
  HRESULT hr = S_OK;
  for (LONG i = 0; i < count; ++i) {
    hr = Receive(samples[i]);
    // Stops at S_FALSE as well as at errors. With three samples and S_FALSE for the second,
    // processed is 1 and S_FALSE is returned.
    if (hr != S_OK) break;
    ++*processed;
  }
  return hr;
}

HRESULT InputPin::ReceiveCanBlock() {
  FilterLock lock(m_filter);
  IMemInputPin* downstream = m_output ? m_output->DownstreamInput() : nullptr;
  // S_OK means that Receive may block, which is also the cautious answer when nothing is connected
  // downstream.
  return downstream ? downstream->ReceiveCanBlock() : S_OK;
}

}  // namespace ryxcommon::DS
