/*
 * Delivers preview samples on a separate thread, so the thread that hands them over does not wait
 * for the renderer. Connect starts that thread; HandOver fills the slot and signals it, and the
 * thread empties the slot before it delivers. The slot and the thread handle are guarded by
 * slotLock, connection changes by the filter lock. Disconnect and the destructor end the thread,
 * which may itself be the one running the destructor.
 */
#include "media/encoders/EncoderPreviewPin.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "media/encoders/EncoderFilter.h"
#include "media/framework/MediaTypeFunctions.h"
#include "platform/dshow/ConfigInterfaces.h"
#include "platform/dshow/Guids.h"
#include "platform/win32/Thread.h"

namespace ryxds {

using ryxcommon::DS::FilterLock;
using ryxcommon::DS::MediaType;

EncoderPreviewPin::EncoderPreviewPin(EncoderFilter* filter)
    : OutputPin(filter, u"Preview", &filter->Input(), true, false), m_owner(filter) {}

EncoderPreviewPin::~EncoderPreviewPin() { StopDelivery(); }

HRESULT EncoderPreviewPin::QueryInterface(REFIID riid, void** ppv) {
  if (ppv && riid == IID_IKsPropertySet) return GetInterface(static_cast<IKsPropertySet*>(this), ppv);
  return OutputPin::QueryInterface(riid, ppv);
}

HRESULT EncoderPreviewPin::CheckMediaType(const AM_MEDIA_TYPE* type) { return CheckEncoderMediaType(m_mediaTypes, type); }

void EncoderPreviewPin::RebuildMediaTypes() {
  if (IsConnected())
    m_mediaTypes.assign(1, m_mediaType);
  else
    m_mediaTypes = m_owner->PreviewMediaTypes();
}

HRESULT EncoderPreviewPin::Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) {
  if (!receivePin) return E_POINTER;
  FilterLock lock(m_owner);
  const HRESULT hr = OutputPin::Connect(receivePin, type);
  if (SUCCEEDED(hr)) StartDelivery();
  return hr;
}

HRESULT EncoderPreviewPin::ProposeMediaType(const AM_MEDIA_TYPE* requested, MediaType* proposal) {
  // Kept for OfferMediaType: without a caller's type the proposal stays untouched and the
  // downstream pin is offered none.
  m_typeGiven = requested != nullptr;
  if (!requested) return S_OK;
  if (!m_owner->AcceptsPreviewType(*requested, true)) return VFW_E_TYPE_NOT_ACCEPTED;
  ryxcommon::DS::CopyMediaType(requested, proposal, true);
  return S_OK;
}

HRESULT EncoderPreviewPin::OfferMediaType(IPin* receivePin, const MediaType& proposal) {
  return AgreeMediaType(receivePin, m_typeGiven ? &proposal : nullptr);
}

void EncoderPreviewPin::DecideAllocatorProperties(ALLOCATOR_PROPERTIES& properties) {
  OutputPin::DecideAllocatorProperties(properties);
  // One sample can be in delivery while another waits in the slot, which leaves a third buffer to
  // fill. A figure of 1 becomes 3; 5 stays 5.
  properties.cBuffers = std::max<LONG>(properties.cBuffers, 3);
}

HRESULT EncoderPreviewPin::Disconnect() {
  FilterLock lock(m_owner);
  // Tested before the thread is stopped, so a refused call leaves the preview running.
  if (m_owner->State() != State_Stopped) return VFW_E_NOT_STOPPED;
  StopDelivery();
  return OutputPin::Disconnect();
}

HRESULT EncoderPreviewPin::QueryAccept(const AM_MEDIA_TYPE* type) {
  if (!type) return E_POINTER;
  FilterLock lock(m_owner);
  if (CheckMediaType(type) != S_OK) return S_FALSE;
  if (!m_owner->Input().IsConnected()) return S_OK;
  // A type without a format block is turned away before its size is compared.
  return type->pbFormat && m_owner->AcceptsPreviewType(*type, false) ? S_OK : S_FALSE;
}

HRESULT EncoderPreviewPin::ChangeFormat(const MediaType& type) {
  FilterLock lock(m_owner);
  IPin* peer = ConnectedPin();
  IMemInputPin* input = DownstreamInput();
  if (!peer || !input) return VFW_E_NOT_CONNECTED;
  HRESULT hr = peer->QueryAccept(&type);
  if (FAILED(hr)) return hr;
  ComPtr<IPinConnection> dynamic;
  hr = peer->QueryInterface(IID_IPinConnection, dynamic.ppv());
  if (FAILED(hr)) return hr;
  hr = dynamic->DynamicQueryAccept(&type);
  if (FAILED(hr)) return hr;
  AdoptConnectionType(type);
  hr = peer->ReceiveConnection(this, &type);
  if (FAILED(hr)) return hr;
  IMemAllocator* allocator = AllocatorInUse();
  if (!allocator) return E_FAIL;
  // An allocator takes no new properties while it is committed, so this must come before
  // SetProperties.
  allocator->Decommit();
  // The -1 values stand for no preference and remain if the peer fills in nothing, which is why
  // the result of the next call can be ignored.
  ALLOCATOR_PROPERTIES properties{-1, -1, -1, -1};
  input->GetAllocatorRequirements(&properties);
  DecideAllocatorProperties(properties);
  ALLOCATOR_PROPERTIES actual{};
  hr = allocator->SetProperties(&properties, &actual);
  if (FAILED(hr)) return hr;
  // The peer is told of the allocator before it is committed; FALSE says that the samples are not
  // read-only.
  if (FAILED(input->NotifyAllocator(allocator, FALSE)) || FAILED(allocator->Commit())) return E_FAIL;
  return S_OK;
}

HRESULT EncoderPreviewPin::Set(REFGUID, DWORD, LPVOID, DWORD, LPVOID, DWORD) { return E_NOTIMPL; }

HRESULT EncoderPreviewPin::Get(REFGUID propSet, DWORD id, LPVOID, DWORD, LPVOID propertyData, DWORD dataLength,
                               DWORD* returned) {
  if (returned) *returned = 0;
  if (propSet != AMPROPSETID_Pin) return E_PROP_SET_UNSUPPORTED;
  if (id != AMPROPERTY_PIN_CATEGORY) return E_PROP_ID_UNSUPPORTED;
  if (propertyData) {
    // A GUID takes 16 bytes, so a length of 8 gives E_INVALIDARG and the returned size stays 0.
    if (dataLength < sizeof(GUID)) return E_INVALIDARG;
    if (!returned) return E_POINTER;
    std::memcpy(propertyData, &PIN_CATEGORY_PREVIEW, sizeof(GUID));
    *returned = sizeof(GUID);
    return S_OK;
  }
  // Without a buffer the caller asks for the size.
  if (dataLength == 0 && returned) {
    *returned = sizeof(GUID);
    return S_OK;
  }
  return E_POINTER;
}

HRESULT EncoderPreviewPin::QuerySupported(REFGUID propSet, DWORD id, DWORD* typeSupport) {
  if (typeSupport) *typeSupport = 0;
  if (propSet != AMPROPSETID_Pin) return E_PROP_SET_UNSUPPORTED;
  if (id != AMPROPERTY_PIN_CATEGORY) return E_PROP_ID_UNSUPPORTED;
  // Checked last, so a wrong set or id gets its own code even without a result pointer.
  if (!typeSupport) return E_POINTER;
  *typeSupport = KSPROPERTY_SUPPORT_GET;
  return S_OK;
}

// With auto-reset the waiting thread consumes the stop signal as it ends, so the next connection
// can use the same events. Either handle may be null; StartDelivery checks for that.
EncoderPreviewPin::Delivery::Delivery()
    : stop(CreateEventW(nullptr, FALSE, FALSE, nullptr)), sampleReady(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

EncoderPreviewPin::Delivery::~Delivery() {
  if (stop) CloseHandle(stop);
  if (sampleReady) CloseHandle(sampleReady);
}

bool EncoderPreviewPin::WantsSample() {
  if (!m_delivery) return false;
  // The answer can go stale if the preview is disconnected meanwhile, so HandOver tests again
  // under the lock.
  ryxcommon::OS::Lock slot(&m_delivery->slotLock);
  return m_delivery->thread && !m_delivery->pending;
}

bool EncoderPreviewPin::HandOver(IMediaSample* sample) {
  if (!sample || !m_delivery) return false;
  {
    ryxcommon::OS::Lock slot(&m_delivery->slotLock);
    if (!m_delivery->thread || m_delivery->pending) return false;
    m_delivery->pending = sample;
  }
  // Signalled after the lock is released, so the woken thread need not wait for this one to leave
  // it.
  SetEvent(m_delivery->sampleReady);
  return true;
}

namespace {

// Handed to the new thread, which deletes it. The pin pointer holds no reference; keep is a
// shared_ptr<void> because Delivery is private to the pin class and cannot be named here.
struct ThreadStart {
  EncoderPreviewPin* pin;
  std::shared_ptr<void> keep;
};

}  // namespace

void EncoderPreviewPin::StartDelivery() {
  if (!m_delivery) m_delivery = std::make_shared<Delivery>();
  // Without its events or its thread the preview stays connected but shows nothing.
  if (!m_delivery->stop || !m_delivery->sampleReady) return;
  // Held across CreateThread so that the handle and the id are stored before HandOver or
  // StopDelivery can look at them.
  ryxcommon::OS::Lock slot(&m_delivery->slotLock);
  if (m_delivery->thread) return;
  auto* start = new ThreadStart{this, m_delivery};
  m_delivery->thread = CreateThread(nullptr, 0, &EncoderPreviewPin::DeliveryThread, start, 0, &m_delivery->threadId);
  if (!m_delivery->thread) delete start;
}

void EncoderPreviewPin::StopDelivery() {
  if (!m_delivery) return;
  HANDLE thread;
  {
    ryxcommon::OS::Lock slot(&m_delivery->slotLock);
    // Clearing the handle makes HandOver refuse samples from here on, and a second call finds no
    // thread to stop.
    thread = std::exchange(m_delivery->thread, nullptr);
  }
  if (thread) {
    // A thread waiting for itself would never return, so here the flag ends its loop after the
    // current sample.
    if (m_delivery->threadId == GetCurrentThreadId()) {
      m_delivery->orphaned = true;
    } else {
      SetEvent(m_delivery->stop);
      WaitForSingleObject(thread, INFINITE);
    }
    CloseHandle(thread);
  }
  // Declared before the lock and so destroyed after it: the dropped sample is released with
  // slotLock free.
  ComPtr<IMediaSample> dropped;
  ryxcommon::OS::Lock slot(&m_delivery->slotLock);
  dropped = std::move(m_delivery->pending);
}

DWORD EncoderPreviewPin::DeliveryThread(LPVOID parameter) {
  auto* start = static_cast<ThreadStart*>(parameter);
  EncoderPreviewPin* pin = start->pin;
  const std::shared_ptr<Delivery> delivery = std::static_pointer_cast<Delivery>(start->keep);
  delete start;
  // The stop event comes first because the wait reports the lowest signalled index: with both set
  // the result is WAIT_OBJECT_0 and the loop ends.
  const HANDLE events[2] = {delivery->stop, delivery->sampleReady};
  while (WaitForMultipleObjects(2, events, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
    ComPtr<IMediaSample> sample;
    {
      ryxcommon::OS::Lock slot(&delivery->slotLock);
      sample = std::move(delivery->pending);
    }
    // A signal left over from an earlier connection can wake the thread while the slot is empty.
    if (!sample) continue;
    pin->Deliver(sample);
    sample.Reset();  // may destroy the filter and this pin with it
    // Read through the thread's own shared_ptr, since the pin may no longer exist.
    if (delivery->orphaned) break;
  }
  return 0;
}

}  // namespace ryxds
