/*
 * Runs the sending side of a connection: negotiation of type and allocator, delivery of samples,
 * and relaying of seeking calls to the upstream pin. Connect needs a stopped filter and by default
 * a connected input, since the input's connection type is what gets proposed. It then settles the
 * type first and the allocator second, because the buffer size depends on the type. Connection
 * state is guarded by the filter lock; the downstream pointer used by Deliver has a separate
 * delivery lock. AgreeMediaType offers a fuller negotiation that walks the type lists of both
 * pins.
 */
#include "media/framework/OutputPin.h"

#include <algorithm>
#include <limits>

#include "media/framework/BaseFilter.h"
#include "media/framework/InputPin.h"
#include "media/framework/MediaTypeFunctions.h"
#include "media/framework/VideoInfo.h"
#include "platform/dshow/SystemClasses.h"

namespace ryxcommon::DS {

namespace {

// Refusals that let negotiation go on to the next type without being reported.
bool IsPlainRefusal(HRESULT hr) { return hr == E_FAIL || hr == VFW_E_TYPE_NOT_ACCEPTED || hr == E_INVALIDARG; }

// Recognises the peer by the class id of its filter; any failed query counts as not a null
// renderer.
bool IsNullRendererPin(IPin* pin) {
  PIN_INFO info{};
  if (FAILED(pin->QueryPinInfo(&info)) || !info.pFilter) return false;
  CLSID classId{};
  const bool discards = SUCCEEDED(info.pFilter->GetClassID(&classId)) && classId == CLSID_NullRenderer;
  // QueryPinInfo returned a counted reference to the filter.
  info.pFilter->Release();
  return discards;
}

}  // namespace

OutputPin::OutputPin(BaseFilter* filter, LPCWSTR id, InputPin* input, bool offersSeeking, bool linksInput)
    : BasePin(filter, id, PINDIR_OUTPUT), m_input(input), m_offersSeeking(offersSeeking) {
  // The input holds a single output pointer, so the last pin to link itself wins. An output that
  // does not link gets no forwarded notifications and is not taken down with the input.
  if (m_input && linksInput) m_input->m_output = this;
}

BasePin* OutputPin::OtherPin() const { return m_input; }

HRESULT OutputPin::QueryInterface(REFIID riid, void** ppv) {
  // Exposed by configuration, not by what upstream offers: a caller may get the interface and
  // still receive VFW_E_WRONG_STATE from its methods.
  if (ppv && m_offersSeeking && riid == IID_IMediaSeeking)
    return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
  return BasePin::QueryInterface(riid, ppv);
}

HRESULT OutputPin::Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) {
  if (!receivePin) return E_POINTER;
  FilterLock lock(m_filter);
  if (m_connected) return VFW_E_ALREADY_CONNECTED;
  if (m_filter->State() != State_Stopped) return VFW_E_NOT_STOPPED;
  if (!ReadyToConnect()) return E_UNEXPECTED;

  ComPtr<IMemInputPin> input;
  // Samples travel through this interface, so its absence ends the attempt before any state has
  // changed.
  HRESULT hr = receivePin->QueryInterface(IID_IMemInputPin, input.ppv());
  if (FAILED(hr)) return hr;
  MediaType proposal;
  hr = ProposeMediaType(type, &proposal);
  if (FAILED(hr)) return hr;
  hr = OfferMediaType(receivePin, proposal);
  if (FAILED(hr)) {
    // Negotiation may have stored a peer or a type already; a failed attempt must leave the pin
    // unconnected.
    m_connected.Reset();
    m_mediaType = MediaType();
    return hr;
  }
  {
    // Deliver reads this pointer without the filter lock, so it changes only under the delivery
    // lock.
    ryxcommon::OS::Lock delivery(&m_deliveryLock);
    m_downstream = input;
  }
  m_downstreamDiscards = IsNullRendererPin(receivePin);

  ComPtr<IMemAllocator> allocator;
  // The receiver's allocator is preferred; this pin's own is the fallback.
  if (FAILED(input->GetAllocator(&allocator.p())) || !allocator) allocator = &m_allocator;
  m_allocatorInUse = allocator;
  // The receiver may leave these untouched; -1 then loses against each minimum applied by
  // DecideAllocatorProperties.
  ALLOCATOR_PROPERTIES properties{-1, -1, -1, -1};
  input->GetAllocatorRequirements(&properties);
  DecideAllocatorProperties(properties);
  ALLOCATOR_PROPERTIES actual{};
  allocator->SetProperties(&properties, &actual);
  input->NotifyAllocator(allocator, FALSE);

  // OfferMediaType records only the type, so the peer is stored here.
  m_connected = receivePin;
  RebuildMediaTypes();
  return S_OK;
}

bool OutputPin::ReadyToConnect() { return m_input && m_input->IsConnected(); }

// A requested type must pass AcceptsOutputType. Without a request the input's connection type is
// proposed, or the default empty type when there is no input.
HRESULT OutputPin::ProposeMediaType(const AM_MEDIA_TYPE* requested, MediaType* proposal) {
  if (requested) {
    if (!AcceptsOutputType(*requested)) return VFW_E_TYPE_NOT_ACCEPTED;
    CopyMediaType(requested, proposal, true);
    return S_OK;
  }
  if (m_input) *proposal = m_input->ConnectionType();
  return S_OK;
}

bool OutputPin::AcceptsOutputType(const AM_MEDIA_TYPE& type) {
  // Only the subtype is compared with the input's, so other dimensions pass, but a type without a
  // format block does not.
  return type.pbFormat && type.cbFormat > 0 && m_input && type.subtype == m_input->ConnectionType().subtype;
}

HRESULT OutputPin::OfferMediaType(IPin* receivePin, const MediaType& proposal) {
  const HRESULT hr = receivePin->ReceiveConnection(this, &proposal);
  if (SUCCEEDED(hr)) m_mediaType = proposal;
  return hr;
}

// Raises the receiver's wishes to workable minimums and never lowers them. Starting from -1 in all
// four fields and an image size of 460800, the result is 1 buffer of 460800 bytes, alignment 1 and
// prefix 0.
void OutputPin::DecideAllocatorProperties(ALLOCATOR_PROPERTIES& properties) {
  properties.cBuffers = std::max<LONG>(properties.cBuffers, 1);
  if (const BITMAPINFOHEADER* bitmap = GetBitmapInfoHeader(&m_mediaType)) {
    // Capped before the cast: an image size of 2147483648 would otherwise turn negative as a LONG.
    const DWORD image = std::min<DWORD>(bitmap->biSizeImage, std::numeric_limits<LONG>::max());
    properties.cbBuffer = std::max(properties.cbBuffer, static_cast<LONG>(image));
  }
  properties.cbAlign = std::max<LONG>(properties.cbAlign, 1);
  properties.cbPrefix = std::max<LONG>(properties.cbPrefix, 0);
}

HRESULT OutputPin::AgreeMediaType(IPin* receivePin, const AM_MEDIA_TYPE* type) {
  // A complete type gets exactly one attempt, with no search for alternatives.
  if (type && !IsPartiallySpecified(type)) {
    MediaType copy;
    CopyMediaType(type, &copy, true);
    return AttemptConnection(receivePin, &copy);
  }
  HRESULT result = VFW_E_NO_ACCEPTABLE_TYPES;
  // The receiver's types are tried before this pin's own.
  for (IPin* pin : {receivePin, static_cast<IPin*>(this)}) {
    ComPtr<IEnumMediaTypes> types;
    if (FAILED(pin->EnumMediaTypes(&types.p())) || !types) continue;
    const HRESULT hr = TryMediaTypes(receivePin, type, types);
    if (SUCCEEDED(hr)) return S_OK;
    if (!IsPlainRefusal(hr)) result = hr;
  }
  return result;
}

HRESULT OutputPin::TryMediaTypes(IPin* receivePin, const AM_MEDIA_TYPE* partialType, IEnumMediaTypes* types) {
  HRESULT hr = types->Reset();
  if (FAILED(hr)) return hr;
  MediaType pattern;
  // The copy also replaces the default FORMAT_None, which would restrict the match to that format.
  if (partialType) CopyMediaType(partialType, &pattern, true);
  HRESULT remembered = S_OK;
  for (;;) {
    AM_MEDIA_TYPE* candidate = nullptr;
    ULONG fetched = 0;
    // Anything but exactly one type ends the walk, errors included.
    if (types->Next(1, &candidate, &fetched) != S_OK || fetched != 1 || !candidate) {
      DeleteMediaType(&candidate);
      break;
    }
    // A candidate outside the pattern is skipped without asking the receiver.
    if (!partialType || pattern.MatchesPartial(*candidate)) {
      hr = AttemptConnection(receivePin, candidate);
      // Any success leaves the pin connected: no further type may be tried over it.
      if (SUCCEEDED(hr)) {
        DeleteMediaType(&candidate);
        return S_OK;
      }
      // Keeps the first failure worth reporting. After E_FAIL, E_OUTOFMEMORY and
      // VFW_E_TYPE_NOT_ACCEPTED the result is E_OUTOFMEMORY; with plain refusals alone it is
      // VFW_E_NO_ACCEPTABLE_TYPES.
      if (remembered == S_OK && !IsPlainRefusal(hr)) remembered = hr;
    }
    DeleteMediaType(&candidate);
  }
  return FAILED(remembered) ? remembered : VFW_E_NO_ACCEPTABLE_TYPES;
}

HRESULT OutputPin::AttemptConnection(IPin* receivePin, const AM_MEDIA_TYPE* type) {
  HRESULT hr = CheckMediaType(type) == S_OK ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  if (SUCCEEDED(hr)) {
    // Peer and type are stored before the call, so a receiver that queries this pin from inside
    // ReceiveConnection sees the connection being made.
    m_connected = receivePin;
    CopyMediaType(type, &m_mediaType, true);
    hr = receivePin->ReceiveConnection(this, type);
    if (SUCCEEDED(hr)) return hr;
  }
  // Undo the tentative state, so that the next candidate starts from an unconnected pin.
  m_mediaType = MediaType();
  m_connected.Reset();
  return hr;
}

// Takes down this end only; the peer needs its own Disconnect, as InputPin::Disconnect shows.
HRESULT OutputPin::Disconnect() {
  FilterLock lock(m_filter);
  if (m_filter->State() != State_Stopped) return VFW_E_NOT_STOPPED;
  if (!m_connected) return S_FALSE;
  {
    ryxcommon::OS::Lock delivery(&m_deliveryLock);
    m_downstream.Reset();
  }
  m_downstreamDiscards = false;
  m_allocatorInUse.Reset();
  m_connected.Reset();
  m_mediaType = MediaType();
  RebuildMediaTypes();
  return S_OK;
}

HRESULT OutputPin::QueryAccept(const AM_MEDIA_TYPE* type) {
  if (!type) return E_POINTER;
  FilterLock lock(m_filter);
  if (CheckMediaType(type) != S_OK) return S_FALSE;
  // With no connected input there is no subtype to compare yet, so passing CheckMediaType is
  // enough.
  if (!m_input || !m_input->IsConnected()) return S_OK;
  return AcceptsOutputType(*type) ? S_OK : S_FALSE;
}

// Offers the input's connection type alone, or nothing while the input is unconnected. InputPin
// calls this when its own connection changes.
void OutputPin::RebuildMediaTypes() {
  m_mediaTypes.clear();
  if (m_input && m_input->IsConnected()) m_mediaTypes.push_back(m_input->ConnectionType());
}

HRESULT OutputPin::Deliver(IMediaSample* sample) {
  if (!sample) return E_POINTER;
  ComPtr<IMemInputPin> downstream;
  {
    ryxcommon::OS::Lock delivery(&m_deliveryLock);
    // Takes a reference under the lock and calls Receive outside it: the peer stays alive for the
    // call, and a blocking Receive does not hold up Connect or Disconnect on this lock.
    downstream = m_downstream;
  }
  if (!downstream) return VFW_E_NOT_CONNECTED;
  return downstream->Receive(sample);
}

// Connection offers and stream notifications arrive at input pins; an output pin refuses them.
HRESULT OutputPin::ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) { return E_UNEXPECTED; }
HRESULT OutputPin::EndOfStream() { return E_UNEXPECTED; }
HRESULT OutputPin::BeginFlush() { return E_UNEXPECTED; }
HRESULT OutputPin::EndFlush() { return E_UNEXPECTED; }
HRESULT OutputPin::NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) { return E_UNEXPECTED; }

template <class Call>
HRESULT OutputPin::PassSeeking(Call call) {
  // Null without an input, or when the upstream pin gave no IMediaSeeking on connection.
  IMediaSeeking* upstream = m_input ? m_input->UpstreamSeeking() : nullptr;
  return upstream ? call(upstream) : VFW_E_WRONG_STATE;
}

// This and the methods below relay their arguments unchanged, and upstream writes directly into
// the caller's variables. Capturing by reference works because PassSeeking runs the lambda before
// it returns.
HRESULT OutputPin::GetCapabilities(DWORD* capabilities) {
  return PassSeeking([&](IMediaSeeking* s) { return s->GetCapabilities(capabilities); });
}
HRESULT OutputPin::CheckCapabilities(DWORD* capabilities) {
  return PassSeeking([&](IMediaSeeking* s) { return s->CheckCapabilities(capabilities); });
}
HRESULT OutputPin::IsFormatSupported(const GUID* format) {
  return PassSeeking([&](IMediaSeeking* s) { return s->IsFormatSupported(format); });
}
HRESULT OutputPin::QueryPreferredFormat(GUID* format) {
  return PassSeeking([&](IMediaSeeking* s) { return s->QueryPreferredFormat(format); });
}
HRESULT OutputPin::GetTimeFormat(GUID* format) {
  return PassSeeking([&](IMediaSeeking* s) { return s->GetTimeFormat(format); });
}
HRESULT OutputPin::IsUsingTimeFormat(const GUID* format) {
  return PassSeeking([&](IMediaSeeking* s) { return s->IsUsingTimeFormat(format); });
}
HRESULT OutputPin::SetTimeFormat(const GUID* format) {
  return PassSeeking([&](IMediaSeeking* s) { return s->SetTimeFormat(format); });
}
HRESULT OutputPin::GetDuration(LONGLONG* duration) {
  return PassSeeking([&](IMediaSeeking* s) { return s->GetDuration(duration); });
}
HRESULT OutputPin::GetStopPosition(LONGLONG* stop) {
  return PassSeeking([&](IMediaSeeking* s) { return s->GetStopPosition(stop); });
}
HRESULT OutputPin::GetCurrentPosition(LONGLONG* current) {
  return PassSeeking([&](IMediaSeeking* s) { return s->GetCurrentPosition(current); });
}
HRESULT OutputPin::ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                     const GUID* sourceFormat) {
  return PassSeeking([&](IMediaSeeking* s) { return s->ConvertTimeFormat(target, targetFormat, source, sourceFormat); });
}
// Positions are not converted on the way; they are in whatever time format upstream is using.
HRESULT OutputPin::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) {
  return PassSeeking([&](IMediaSeeking* s) { return s->SetPositions(current, currentFlags, stop, stopFlags); });
}
HRESULT OutputPin::GetPositions(LONGLONG* current, LONGLONG* stop) {
  return PassSeeking([&](IMediaSeeking* s) { return s->GetPositions(current, stop); });
}
HRESULT OutputPin::GetAvailable(LONGLONG* earliest, LONGLONG* latest) {
  return PassSeeking([&](IMediaSeeking* s) { return s->GetAvailable(earliest, latest); });
}
HRESULT OutputPin::SetRate(double rate) {
  return PassSeeking([&](IMediaSeeking* s) { return s->SetRate(rate); });
}
HRESULT OutputPin::GetRate(double* rate) {
  return PassSeeking([&](IMediaSeeking* s) { return s->GetRate(rate); });
}
HRESULT OutputPin::GetPreroll(LONGLONG* preroll) {
  return PassSeeking([&](IMediaSeeking* s) { return s->GetPreroll(preroll); });
}

}  // namespace ryxcommon::DS
