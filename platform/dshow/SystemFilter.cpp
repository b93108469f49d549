/*
 * Gives the system filters their shared filter and pin behaviour, leaving media types, samples and
 * allocators to virtual hooks. A connection starts at the output pin's Connect, which tries types
 * through TryType; that calls the peer's ReceiveConnection, and both ends record the peer and type
 * before their CompleteConnect hooks run. Samples then enter through the input pin's Receive,
 * which checks connection, state, flushing and end of stream before OnReceive. Connections, the
 * pin list and graph membership change under the filter's recursive lock, so hooks may call back
 * into locking methods. The state and stream flags are atomics, which streaming calls read without
 * that lock.
 */
#include "platform/dshow/SystemFilter.h"

#include <algorithm>
#include <cstring>

#include "platform/com/TaskMemory.h"
#include "platform/dshow/Enumerators.h"
#include "platform/dshow/MediaTypeHelpers.h"


namespace {

// Copies text into a fixed WCHAR array, cut to fit with its terminator.
template <std::size_t N>
void CopyName(const std::u16string& name, WCHAR (&out)[N]) {
  // A 128-element array takes at most 127 characters, so a longer name loses its tail but keeps
  // its terminator.
  const std::size_t n = std::min(name.size(), N - 1);
  std::copy_n(name.data(), n, out);
  out[n] = 0;
}

}  // namespace

// ---- SystemFilter ----

SystemFilter::SystemFilter(IUnknown* outer, REFCLSID clsid) : ComObjectBase(outer), clsid_(clsid) {}

// Defined here because deleting the pins in owned_ needs the full SystemPin type, which is only
// forward-declared ahead of the class.
SystemFilter::~SystemFilter() = default;

HRESULT SystemFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IBaseFilter || riid == IID_IMediaFilter || riid == IID_IPersist)
    return GetInterface(static_cast<IBaseFilter*>(this), ppv);
  return ComObjectBase::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT SystemFilter::GetClassID(CLSID* classId) {
  if (!classId) return E_POINTER;
  *classId = clsid_;
  return S_OK;
}

// The new state is stored before the hook runs, so OnStateChanged sees it in CurrentState() and
// gets the old one as its argument. Repeating the current state succeeds without calling the hook.
// Run on a stopped filter goes straight to running, with no paused step in between.
HRESULT SystemFilter::ChangeState(FILTER_STATE state) {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  const FILTER_STATE previous = state_.exchange(state);
  if (previous != state) OnStateChanged(previous);
  return S_OK;
}

HRESULT SystemFilter::Stop() { return ChangeState(State_Stopped); }
HRESULT SystemFilter::Pause() { return ChangeState(State_Paused); }
// The system filters render at once, so the start time is not kept.
HRESULT SystemFilter::Run(REFERENCE_TIME) { return ChangeState(State_Running); }

// The timeout is ignored: ChangeState finishes before it returns, so there is no pending
// transition to wait for.
HRESULT SystemFilter::GetState(DWORD, FILTER_STATE* state) {
  if (!state) return E_POINTER;
  *state = state_.load();
  return S_OK;
}

HRESULT SystemFilter::SetSyncSource(IReferenceClock* clock) {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  clock_ = clock;
  return S_OK;
}

// The caller gets its own reference. Having no clock is still S_OK, with a null pointer.
HRESULT SystemFilter::GetSyncSource(IReferenceClock** clock) {
  if (!clock) return E_POINTER;
  std::lock_guard<std::recursive_mutex> lock(lock_);
  *clock = clock_.get();
  if (*clock) (*clock)->AddRef();
  return S_OK;
}

HRESULT SystemFilter::EnumPins(IEnumPins** pins) {
  if (!pins) return E_POINTER;
  *pins = VersionedEnumerator<IEnumPins, IPin>::Create(
      ComPtr<IUnknown>(GetOwner()),
      [this](LONG* version) {
        // Version and list are read under one lock so that they describe the same moment. AddPin
        // and RetirePin both raise the version, which is how an enumerator can tell that its list
        // is out of date.
        std::lock_guard<std::recursive_mutex> lock(lock_);
        *version = version_.load();
        std::vector<ComPtr<IPin>> list(pins_.begin(), pins_.end());
        return list;
      },
      [this] { return version_.load(); });
  return S_OK;
}

HRESULT SystemFilter::FindPin(LPCWSTR id, IPin** pin) {
  if (!id || !pin) return E_POINTER;
  std::lock_guard<std::recursive_mutex> lock(lock_);
  for (SystemPin* candidate : pins_) {
    // The id is the pin's name, the same text QueryId hands out, so an id from there finds its pin
    // again while the pin is listed.
    if (candidate->Name() == id) {
      *pin = candidate;
      candidate->AddRef();
      return S_OK;
    }
  }
  *pin = nullptr;
  return VFW_E_NOT_FOUND;
}

HRESULT SystemFilter::QueryFilterInfo(FILTER_INFO* info) {
  if (!info) return E_POINTER;
  std::lock_guard<std::recursive_mutex> lock(lock_);
  CopyName(name_, info->achName);
  info->pGraph = graph_;
  if (graph_) graph_->AddRef();
  return S_OK;
}

// The graph pointer is stored without AddRef, so it must be replaced or set to null through this
// call before the graph goes away. A null name is stored as an empty one.
HRESULT SystemFilter::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  graph_ = graph;
  name_ = name ? std::u16string(name) : std::u16string();
  return S_OK;
}

HRESULT SystemFilter::QueryVendorInfo(LPWSTR* vendorInfo) {
  if (!vendorInfo) return E_POINTER;
  *vendorInfo = nullptr;
  return E_NOTIMPL;
}

// The sink is queried under the lock, since graph_ may change. The reference taken there keeps the
// sink alive for the Notify call after this scope's lock is released.
void SystemFilter::NotifyEvent(LONG code, LONG_PTR param1, LONG_PTR param2) {
  ComPtr<IMediaEventSink> sink;
  {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    if (graph_) graph_->QueryInterface(IID_IMediaEventSink, sink.ppv());
  }
  if (sink) sink->Notify(code, param1, param2);
}

// Only pins_ loses the entry; owned_ keeps the object until the filter is destroyed. A pin that is
// not listed is ignored and leaves the version unchanged.
void SystemFilter::RetirePin(SystemPin* pin) {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  auto it = std::find(pins_.begin(), pins_.end(), pin);
  if (it == pins_.end()) return;
  pins_.erase(it);
  ++version_;
}

// ---- SystemPin ----

SystemPin::SystemPin(SystemFilter& filter, std::u16string name, PIN_DIRECTION direction)
    : filter_(filter), name_(std::move(name)), direction_(direction) {}

SystemPin::~SystemPin() { FreeMediaType(&type_); }

// A pin answers for its own identity and is not a way to reach the filter's interfaces, although
// both share one reference count.
HRESULT SystemPin::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IPin) return GetInterface(static_cast<IPin*>(this), ppv);
  *ppv = nullptr;
  return E_NOINTERFACE;
}

// Callers hold the filter lock, so the answer still holds when they go on to connect. A pin must
// be disconnected first; an existing connection is not replaced.
HRESULT SystemPin::CheckConnectable(IPin* other, PIN_DIRECTION otherDirection) {
  if (!other) return E_POINTER;
  if (peer_) return VFW_E_ALREADY_CONNECTED;
  if (filter_.CurrentState() != State_Stopped) return VFW_E_NOT_STOPPED;
  PIN_DIRECTION direction;
  if (FAILED(other->QueryDirection(&direction)) || direction != otherDirection) return VFW_E_INVALID_DIRECTION;
  return S_OK;
}

void SystemPin::SetConnection(IPin* peer, const AM_MEDIA_TYPE& type) {
  peer_ = peer;
  CopyMediaType(&type, &type_, true);
}

void SystemPin::ClearConnection() {
  peer_.Reset();
  FreeMediaType(&type_);
}

// Takes down this end only; the peer needs its own Disconnect. BreakConnect runs before
// ClearConnection so that the hook can still use the peer and type. A pin without a connection
// returns S_FALSE.
HRESULT SystemPin::Disconnect() {
  std::lock_guard<std::recursive_mutex> lock(filter_.Lock());
  if (filter_.CurrentState() != State_Stopped) return VFW_E_NOT_STOPPED;
  if (!peer_) return S_FALSE;
  BreakConnect();
  ClearConnection();
  return S_OK;
}

HRESULT SystemPin::ConnectedTo(IPin** pin) {
  if (!pin) return E_POINTER;
  std::lock_guard<std::recursive_mutex> lock(filter_.Lock());
  *pin = peer_.get();
  if (!*pin) return VFW_E_NOT_CONNECTED;
  (*pin)->AddRef();
  return S_OK;
}

HRESULT SystemPin::ConnectionMediaType(AM_MEDIA_TYPE* type) {
  if (!type) return E_POINTER;
  std::lock_guard<std::recursive_mutex> lock(filter_.Lock());
  if (!peer_) {
    std::memset(type, 0, sizeof(*type));
    return VFW_E_NOT_CONNECTED;
  }
  CopyMediaType(&type_, type, false);
  return S_OK;
}

HRESULT SystemPin::QueryPinInfo(PIN_INFO* info) {
  if (!info) return E_POINTER;
  // The reference taken on the filter belongs to the caller, who has to release it.
  info->pFilter = &filter_;
  filter_.AddRef();
  info->dir = direction_;
  CopyName(name_, info->achName);
  return S_OK;
}

HRESULT SystemPin::QueryDirection(PIN_DIRECTION* direction) {
  if (!direction) return E_POINTER;
  *direction = direction_;
  return S_OK;
}

HRESULT SystemPin::QueryId(LPWSTR* id) {
  if (!id) return E_POINTER;
  *id = CoTaskMemText(name_);
  return *id ? S_OK : E_OUTOFMEMORY;
}

// Any result other than S_OK becomes S_FALSE, so an error code from CheckMediaType also reads as a
// plain refusal.
HRESULT SystemPin::QueryAccept(const AM_MEDIA_TYPE* type) {
  if (!type) return E_POINTER;
  std::lock_guard<std::recursive_mutex> lock(filter_.Lock());
  return CheckMediaType(*type) == S_OK ? S_OK : S_FALSE;
}

HRESULT SystemPin::EnumMediaTypes(IEnumMediaTypes** types) {
  if (!types) return E_POINTER;
  std::lock_guard<std::recursive_mutex> lock(filter_.Lock());
  *types = MediaTypeEnumerator::Create(ProposedTypes());
  return S_OK;
}

HRESULT SystemPin::QueryInternalConnections(IPin**, ULONG*) { return E_NOTIMPL; }

// ---- SystemInputPin ----

SystemInputPin::SystemInputPin(SystemFilter& filter, std::u16string name)
    : SystemPin(filter, std::move(name), PINDIR_INPUT) {}

// A null ppv falls through to the base, which returns E_POINTER.
HRESULT SystemInputPin::QueryInterface(REFIID riid, void** ppv) {
  if (ppv && riid == IID_IMemInputPin) return GetInterface(static_cast<IMemInputPin*>(this), ppv);
  return SystemPin::QueryInterface(riid, ppv);
}

// Connections are started from the output side; an input pin only accepts them in
// ReceiveConnection.
HRESULT SystemInputPin::Connect(IPin*, const AM_MEDIA_TYPE*) { return E_UNEXPECTED; }

HRESULT SystemInputPin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) {
  if (!connector || !type) return E_POINTER;
  std::lock_guard<std::recursive_mutex> lock(filter_.Lock());
  HRESULT hr = CheckConnectable(connector, PINDIR_OUTPUT);
  if (FAILED(hr)) return hr;
  if (CheckMediaType(*type) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
  // The connection is recorded before CompleteConnect because the hook may read the media type, as
  // the video renderer does for its default rectangles. If the hook fails, the pin is put back to
  // unconnected.
  SetConnection(connector, *type);
  hr = CompleteConnect(connector);
  if (FAILED(hr)) {
    BreakConnect();
    ClearConnection();
  }
  return hr;
}

void SystemInputPin::BreakConnect() {
  allocator_.Reset();
  readOnly_ = false;
}

HRESULT SystemInputPin::EndOfStream() {
  if (flushing_) return S_FALSE;
  if (filter_.CurrentState() == State_Stopped) return VFW_E_WRONG_STATE;
  // Set before the hook, which may look at AtEndOfStream() to decide whether the whole filter has
  // finished.
  endOfStream_ = true;
  return OnEndOfStream();
}

HRESULT SystemInputPin::BeginFlush() {
  // The flag goes up before the hook, so new samples are already turned away while the filter
  // flushes. An end of stream from before the flush no longer counts.
  flushing_ = true;
  endOfStream_ = false;
  return OnBeginFlush();
}

HRESULT SystemInputPin::EndFlush() {
  flushing_ = false;
  return OnEndFlush();
}

HRESULT SystemInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  return OnNewSegment(start, stop, rate);
}

HRESULT SystemInputPin::GetAllocator(IMemAllocator** allocator) {
  if (!allocator) return E_POINTER;
  *allocator = nullptr;
  return VFW_E_NO_ALLOCATOR;
}

HRESULT SystemInputPin::NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) {
  if (!allocator) return E_POINTER;
  std::lock_guard<std::recursive_mutex> lock(filter_.Lock());
  allocator_ = allocator;
  readOnly_ = readOnly != FALSE;
  return S_OK;
}

HRESULT SystemInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) { return E_NOTIMPL; }

// The order decides the answer: a flushing pin returns S_FALSE even if the stream had ended, and
// only then are samples after the end rejected.
HRESULT SystemInputPin::Receive(IMediaSample* sample) {
  if (!sample) return E_POINTER;
  if (!IsConnected()) return VFW_E_NOT_CONNECTED;
  if (filter_.CurrentState() == State_Stopped) return VFW_E_WRONG_STATE;
  if (flushing_) return S_FALSE;
  if (endOfStream_) return VFW_E_SAMPLE_REJECTED_EOS;
  return OnReceive(sample);
}

// Stops at the first result that is not S_OK, including S_FALSE. With five samples and S_FALSE on
// the third, processed is 2 and S_FALSE is returned. A count of zero or less gives S_OK.
HRESULT SystemInputPin::ReceiveMultiple(IMediaSample** samples, LONG count, LONG* processed) {
  if (!samples || !processed) return E_POINTER;
  *processed = 0;
  HRESULT hr = S_OK;
  while (*processed < count) {
    hr = Receive(samples[*processed]);
    if (hr != S_OK) break;
    ++*processed;
  }
  return hr;
}

HRESULT SystemInputPin::ReceiveCanBlock() { return CanBlock() ? S_OK : S_FALSE; }

// ---- SystemOutputPin ----

SystemOutputPin::SystemOutputPin(SystemFilter& filter, std::u16string name)
    : SystemPin(filter, std::move(name), PINDIR_OUTPUT) {}

HRESULT SystemOutputPin::ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) { return E_UNEXPECTED; }

HRESULT SystemOutputPin::Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) {
  if (!receivePin) return E_POINTER;
  std::lock_guard<std::recursive_mutex> lock(filter_.Lock());
  HRESULT hr = CheckConnectable(receivePin, PINDIR_INPUT);
  if (FAILED(hr)) return hr;
  hr = CanConnect();
  if (FAILED(hr)) return hr;
  // A complete type is the caller's only choice: if it fails, no other type is tried.
  if (type && !IsPartiallySpecified(type)) return TryType(receivePin, *type);

  // Our own types first, then the peer's; a partial type given by the caller filters both.
  auto fits = [type](const AM_MEDIA_TYPE& candidate) {
    if (!type) return true;
    // GUID_NULL is a wildcard. A request with only the major type set to video accepts any video
    // subtype and format.
    return (type->majortype == GUID_NULL || type->majortype == candidate.majortype) &&
           (type->subtype == GUID_NULL || type->subtype == candidate.subtype) &&
           (type->formattype == GUID_NULL || type->formattype == candidate.formattype);
  };
  for (const AM_MEDIA_TYPE* candidate : ProposedTypes())
    if (fits(*candidate) && SUCCEEDED(TryType(receivePin, *candidate))) return S_OK;
  ComPtr<IEnumMediaTypes> types;
  if (SUCCEEDED(receivePin->EnumMediaTypes(&types.p()))) {
    AM_MEDIA_TYPE* candidate = nullptr;
    while (types->Next(1, &candidate, nullptr) == S_OK) {
      const bool connected = fits(*candidate) && SUCCEEDED(TryType(receivePin, *candidate));
      // Each enumerated type is ours to free, whether it connected or not.
      DeleteMediaType(&candidate);
      if (connected) return S_OK;
    }
  }
  return VFW_E_NO_ACCEPTABLE_TYPES;
}

// The peer connects first, then this pin records the connection, agrees on an allocator and
// completes. A failure after the peer accepted undoes both ends, so Connect can try its next
// candidate from a clean start.
HRESULT SystemOutputPin::TryType(IPin* receivePin, const AM_MEDIA_TYPE& type) {
  if (CheckMediaType(type) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
  HRESULT hr = receivePin->ReceiveConnection(this, &type);
  if (FAILED(hr)) return hr;
  ComPtr<IMemInputPin> transport;
  hr = receivePin->QueryInterface(IID_IMemInputPin, transport.ppv());
  if (SUCCEEDED(hr)) {
    SetConnection(receivePin, type);
    transport_ = transport;
    hr = DecideAllocator(transport);
    if (SUCCEEDED(hr)) hr = CompleteConnect(receivePin);
    if (SUCCEEDED(hr)) return S_OK;
    BreakConnect();
    ClearConnection();
  }
  receivePin->Disconnect();
  return hr;
}

void SystemOutputPin::BreakConnect() { transport_.Reset(); }
