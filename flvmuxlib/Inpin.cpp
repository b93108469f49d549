/*
 * Implements the part of a multiplexer input that does not depend on the kind of media. Upstream
 * asks for an allocator and its requirements, reports its choice through NotifyAllocator and then
 * delivers samples, which end up in the derived pin's Receive. A derived pin finishes its
 * ReceiveConnection with CompleteConnection, as InpinAudio does, and undoes its own part in
 * ForgetConnection, which Disconnect calls. Connection state, buffer count and event codes are
 * used under the filter mutex, while the switches of the pin's own allocator go straight to that
 * allocator.
 */
#include "flvmuxlib/Inpin.h"

#include "flvmuxlib/Filter.h"
#include "flvmuxlib/FlvMuxInterfaces.h"
#include "platform/dshow/GraphInterfaces.h"

namespace RyxFlvMux {

using ryxcommon::DS::FilterLock;
using RyxFlvSDK::IAllocatorNotifySink;

Inpin::Inpin(Filter* filter, LPCWSTR id)
    : Pin(filter, id, PINDIR_INPUT, uuidof<IAllocatorNotifySink>(),
          {CLSID_FlvMuxInputPage, CLSID_FlvMuxInputAllocatorPage}) {}

HRESULT Inpin::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  // Each of these bases has its own vtable, so the cast has to select the matching one before the
  // pointer leaves as void*. Other interfaces are left to Pin.
  if (riid == IID_IMemInputPin) return GetInterface(static_cast<IMemInputPin*>(this), ppv);
  if (riid == uuidof<RyxFlvSDK::IAllocatorConfig>())
    return GetInterface(static_cast<RyxFlvSDK::IAllocatorConfig*>(this), ppv);
  return Pin::QueryInterface(riid, ppv);
}

// An input pin does not start a connection; the upstream output pin does, and calls
// ReceiveConnection here.
HRESULT Inpin::Connect(IPin*, const AM_MEDIA_TYPE*) { return E_UNEXPECTED; }

void Inpin::CompleteConnection(IPin* connector, const ryxcommon::DS::MediaType& type) {
  m_connected = connector;
  m_mediaType = type;
}

HRESULT Inpin::Disconnect() {
  FilterLock lock(m_owner);
  if (!IsConnected()) {
    // NotifyAllocator does not require a connection, so a reference may be held even now and is
    // dropped here as well.
    m_allocatorInUse.Reset();
    return S_FALSE;
  }
  // Refused before anything is changed, so a pin that is not stopped keeps its connection and
  // allocator.
  if (!Stopped()) return VFW_E_NOT_STOPPED;
  m_allocatorInUse.Reset();
  m_connected.Reset();
  m_mediaType = ryxcommon::DS::MediaType();
  ForgetConnection();
  return S_OK;
}

HRESULT Inpin::QueryInternalConnections(IPin** pins, ULONG* count) {
  if (!count) return E_POINTER;
  // This test precedes the one on pins, so a zero count gives S_FALSE even with a null array.
  if (*count == 0) return S_FALSE;
  if (!pins) return E_POINTER;
  pins[0] = &m_owner->Output();
  // The caller receives its own reference and has to release it.
  pins[0]->AddRef();
  *count = 1;
  return S_OK;
}

HRESULT Inpin::NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) { return S_OK; }

HRESULT Inpin::GetAllocator(IMemAllocator** allocator) {
  if (!allocator) return E_POINTER;
  *allocator = &m_allocator;
  m_allocator.AddRef();
  return S_OK;
}

HRESULT Inpin::NotifyAllocator(IMemAllocator* allocator, BOOL) {
  if (!allocator) return E_POINTER;
  FilterLock lock(m_owner);
  // Upstream may choose the pin's own allocator or a different one. NotifiedPrefix and
  // GetActualBufferCount question this one, not m_allocator.
  m_allocatorInUse = allocator;
  return S_OK;
}

HRESULT Inpin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) {
  if (!properties) return E_POINTER;
  FilterLock lock(m_owner);
  properties->cBuffers = m_bufferCount;
  properties->cbBuffer = 0;
  properties->cbAlign = 1;
  properties->cbPrefix = 2;
  return S_OK;
}

LONG Inpin::NotifiedPrefix() {
  FilterLock lock(m_owner);
  ALLOCATOR_PROPERTIES properties{};
  // The prefix is read from the allocator in use, since the 2 bytes requested in
  // GetAllocatorRequirements are only a request that another allocator may not have met.
  if (!m_allocatorInUse || FAILED(m_allocatorInUse->GetProperties(&properties))) return 0;
  return properties.cbPrefix;
}

HRESULT Inpin::ReceiveMultiple(IMediaSample** samples, LONG count, LONG* processed) {
  if (!processed) return E_POINTER;
  *processed = 0;
  if (count > 0 && !samples) return E_POINTER;
  for (LONG i = 0; i < count; ++i) {
    const HRESULT hr = Receive(samples[i]);
    // Anything but S_OK ends the batch, S_FALSE included. If the third of five samples returns
    // S_FALSE, the caller gets S_FALSE and a processed count of 2.
    if (hr != S_OK) return hr;
    ++*processed;
  }
  return S_OK;
}

// S_OK tells upstream that Receive may block; S_FALSE would promise that it does not.
HRESULT Inpin::ReceiveCanBlock() { return S_OK; }

// Allocator settings.

HRESULT Inpin::SetBufferCount(LONG count) {
  FilterLock lock(m_owner);
  // Only recorded here; upstream sees it at its next GetAllocatorRequirements call, and an
  // allocator already agreed on is not changed.
  m_bufferCount = count;
  return S_OK;
}

HRESULT Inpin::GetBufferCount(LONG* count) {
  if (!count) return E_POINTER;
  FilterLock lock(m_owner);
  *count = m_bufferCount;
  return S_OK;
}

HRESULT Inpin::GetActualBufferCount(LONG* count) {
  if (!count) return E_POINTER;
  FilterLock lock(m_owner);
  ALLOCATOR_PROPERTIES properties{};
  // Fails until upstream has notified an allocator, whereas GetBufferCount can report the
  // configured number at any time.
  if (!m_allocatorInUse || FAILED(m_allocatorInUse->GetProperties(&properties))) return E_FAIL;
  *count = properties.cBuffers;
  return S_OK;
}

HRESULT Inpin::GetOwnAllocator(IMemAllocator** allocator) { return GetAllocator(allocator); }

HRESULT Inpin::GetNotifiedAllocator(IMemAllocator** allocator) {
  if (!allocator) return E_POINTER;
  FilterLock lock(m_owner);
  *allocator = m_allocatorInUse.get();
  if (*allocator) (*allocator)->AddRef();
  return S_OK;
}

// These four switches act on the pin's own allocator, so they have no bearing on the stream while
// upstream uses a different one.
HRESULT Inpin::SetFailWhenEmpty(BOOL fail) { return m_allocator.SetFailWhenEmpty(fail); }
HRESULT Inpin::GetFailWhenEmpty(BOOL* fail) { return m_allocator.GetFailWhenEmpty(fail); }
HRESULT Inpin::SetGrowOnDemand(BOOL grow) { return m_allocator.SetGrowOnDemand(grow); }
HRESULT Inpin::GetGrowOnDemand(BOOL* grow) { return m_allocator.GetGrowOnDemand(grow); }

HRESULT Inpin::SetEvent(Hook hook, LONG code) {
  FilterLock lock(m_owner);
  // Any code is stored without a check; RaiseGraphEvent decides whether it is sent.
  m_events[hook] = code;
  return S_OK;
}

HRESULT Inpin::GetEvent(Hook hook, LONG* code) {
  if (!code) return E_POINTER;
  FilterLock lock(m_owner);
  *code = m_events[hook];
  return S_OK;
}

HRESULT Inpin::SetNoBufferEvent(LONG code) { return SetEvent(kNoBuffer, code); }
HRESULT Inpin::GetNoBufferEvent(LONG* code) { return GetEvent(kNoBuffer, code); }
HRESULT Inpin::SetNewMaximumEvent(LONG code) { return SetEvent(kNewMaximum, code); }
HRESULT Inpin::GetNewMaximumEvent(LONG* code) { return GetEvent(kNewMaximum, code); }
HRESULT Inpin::SetWaitBeginEvent(LONG code) { return SetEvent(kWaitBegin, code); }
HRESULT Inpin::GetWaitBeginEvent(LONG* code) { return GetEvent(kWaitBegin, code); }
HRESULT Inpin::SetWaitEndEvent(LONG code) { return SetEvent(kWaitEnd, code); }
HRESULT Inpin::GetWaitEndEvent(LONG* code) { return GetEvent(kWaitEnd, code); }
HRESULT Inpin::SetGrowEvent(LONG code) { return SetEvent(kGrow, code); }
HRESULT Inpin::GetGrowEvent(LONG* code) { return GetEvent(kGrow, code); }

// Allocator hooks.

namespace {
// The digit is the number of arguments the sink method takes, so a hook has to pass the text that
// matches its call: OnWaitEnd uses kApply0, OnNewMaximum kApply2.
constexpr char kApply0[] = "Exception Caught.[void Inpin::AllocatorNotify::apply(func_t f)]";
constexpr char kApply1[] = "Exception Caught.[void Inpin::AllocatorNotify::apply(func1_t f, long arg1)]";
constexpr char kApply2[] = "Exception Caught.[void Inpin::AllocatorNotify::apply(func2_t f, long arg1, long arg2)]";
}  // namespace

void Inpin::RaiseGraphEvent(Hook hook, LONG first, LONG second) {
  FilterLock lock(m_owner);
  // Codes start at 0, which is below EC_USER, so a hook stays silent towards the graph until a
  // code is set. The bound also keeps a setting from raising one of the system's own event codes.
  if (m_events[hook] >= EC_USER) m_owner->NotifyGraph(m_events[hook], first, second);
}

void Inpin::OnNoBuffer() {
  // The sinks are called before RaiseGraphEvent takes the filter lock, so this hook does not
  // itself hold that lock during the callbacks. The other hooks keep the same order.
  m_point.Apply<IAllocatorNotifySink>([](IAllocatorNotifySink* sink) { sink->OnNoBuffer(); }, kApply0);
  RaiseGraphEvent(kNoBuffer, 0, 0);
}

void Inpin::OnNewMaximum(LONG maximumInUse, LONG bufferCount) {
  m_point.Apply<IAllocatorNotifySink>(
      [&](IAllocatorNotifySink* sink) { sink->OnNewMaximum(maximumInUse, bufferCount); }, kApply2);
  RaiseGraphEvent(kNewMaximum, maximumInUse, bufferCount);
}

void Inpin::OnWaitBegin(LONG buffersInUse) {
  m_point.Apply<IAllocatorNotifySink>([&](IAllocatorNotifySink* sink) { sink->OnWaitBegin(buffersInUse); },
                                      kApply1);
  RaiseGraphEvent(kWaitBegin, buffersInUse, 0);
}

void Inpin::OnWaitEnd() {
  m_point.Apply<IAllocatorNotifySink>([](IAllocatorNotifySink* sink) { sink->OnWaitEnd(); }, kApply0);
  RaiseGraphEvent(kWaitEnd, 0, 0);
}

void Inpin::OnGrow(LONG bufferCount) {
  m_point.Apply<IAllocatorNotifySink>([&](IAllocatorNotifySink* sink) { sink->OnGrow(bufferCount); }, kApply1);
  RaiseGraphEvent(kGrow, bufferCount, 0);
}

}  // namespace RyxFlvMux
